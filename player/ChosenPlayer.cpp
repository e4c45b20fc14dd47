#include "player/ChosenPlayer.h"

#include "player/MprisPlayer.h"
#include "player/MpvPlayer.h"
#include "player/PlayerProgram.h"
#include "player/StartedPlayers.h"

ChosenPlayer::ChosenPlayer(std::function<std::string()> configuredProgram, QDBusConnection bus)
    : configuredProgram_(std::move(configuredProgram)),
      started_(std::make_shared<StartedPlayers>()),
      mpv_(std::make_unique<MpvPlayer>(started_)),
      mpris_(std::make_unique<MprisPlayer>(std::move(bus), started_)) {}

ChosenPlayer::~ChosenPlayer() = default;

// With no path set yet, a player to be found can only be mpv: only Lumbra starts one at its
// socket.
PlayerLink& ChosenPlayer::BackendFor(const std::string& program) {
  if (program.empty() || IsMpvProgram(program)) return *mpv_;
  return *mpris_;
}

PlayerLink& ChosenPlayer::ForSearch() {
  current_ = &BackendFor(configuredProgram_());
  return *current_;
}

PlayerLink& ChosenPlayer::Current() { return current_ ? *current_ : BackendFor(configuredProgram_()); }
