#pragma once
// The program's players: mpv over its own socket when the configured player program is mpv, any
// other player over the desktop's media-player bus protocol. A search for a player goes to the
// backend for the path as it is then, so a path changed in the parameters takes effect at the
// next search; until then every call goes on to the backend that found the window. The two
// backends share one record of the players started, so that none outlives the program.
#include <QDBusConnection>

#include <functional>
#include <memory>
#include <string>

class MpvPlayer;
class MprisPlayer;
class PlayerLink;
class StartedPlayers;

class ChosenPlayer {
 public:
  // configuredProgram tells the player path as it is now; bus is where other players are found.
  ChosenPlayer(std::function<std::string()> configuredProgram, QDBusConnection bus);
  ~ChosenPlayer();

  // The backend a search for a player goes to; it takes every call from then on.
  PlayerLink& ForSearch();
  // The backend the window in use came from (before any search, the one for the path).
  PlayerLink& Current();

 private:
  PlayerLink& BackendFor(const std::string& program);

  std::function<std::string()> configuredProgram_;
  std::shared_ptr<StartedPlayers> started_;
  std::unique_ptr<MpvPlayer> mpv_;
  std::unique_ptr<MprisPlayer> mpris_;
  PlayerLink* current_ = nullptr;
};
