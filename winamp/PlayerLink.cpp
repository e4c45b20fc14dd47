/*
 * Holds the one player link the program shares, created on first use.
 */
#include "winamp/PlayerLink.h"

#include "winamp/MpvPlayer.h"

namespace {

std::unique_ptr<PlayerLink>& InstalledPlayer() {
  static std::unique_ptr<PlayerLink> link;
  return link;
}

}  // namespace

PlayerLink& Player() {
  std::unique_ptr<PlayerLink>& link = InstalledPlayer();
  if (!link) link = std::make_unique<MpvPlayer>();  // the program's player unless told otherwise
  return *link;
}

// The earlier link is destroyed here, so references from Player() must not outlive this call.
void SetPlayer(std::unique_ptr<PlayerLink> link) { InstalledPlayer() = std::move(link); }
