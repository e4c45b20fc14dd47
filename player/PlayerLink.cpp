/*
 * Keeps the one player link of the program and decides which backend a call reaches. Installing a
 * fixed link drops the choice of backends and the other way round; with neither, the first call
 * makes an mpv link.
 */
#include "player/PlayerLink.h"

#include "player/ChosenPlayer.h"
#include "player/MpvPlayer.h"

namespace {

struct InstalledPlayer {
  std::unique_ptr<PlayerLink> link;
  std::unique_ptr<ChosenPlayer> choice;
};

InstalledPlayer& Installed() {
  static InstalledPlayer installed;
  return installed;
}

}  // namespace

PlayerLink& Player() {
  InstalledPlayer& installed = Installed();
  if (installed.choice) return installed.choice->Current();
  if (!installed.link) installed.link = std::make_unique<MpvPlayer>();  // unless told otherwise
  return *installed.link;
}

PlayerLink& PlayerForSearch() {
  InstalledPlayer& installed = Installed();
  return installed.choice ? installed.choice->ForSearch() : Player();
}

// Destroys what was installed before, so a reference got earlier from Player() or
// PlayerForSearch() must not be used afterwards.
void SetPlayer(std::unique_ptr<PlayerLink> link) {
  Installed().choice.reset();
  Installed().link = std::move(link);
}

void SetPlayerChoice(std::unique_ptr<ChosenPlayer> choice) {
  Installed().link.reset();
  Installed().choice = std::move(choice);
}

PlayerHandle NewPlayerHandle() {
  static PlayerHandle last = 0;
  return ++last;
}
