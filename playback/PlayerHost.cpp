/*
 * Lends the player link its callbacks and stores a connection's outcome in Global. The host is
 * built once, yet a question set later still counts, since the host holds a wrapper that looks it
 * up at each call.
 */
#include "playback/PlayerHost.h"

#include "playback/PlayState.h"
#include "state/GlobalState.h"
#include "state/Settings.h"

namespace {

std::function<bool()>& PathQuestion() {
  static std::function<bool()> question;
  return question;
}

// While no question is set this gives false; calling an empty std::function would throw.
bool AskThroughTheWindow() { return PathQuestion() && PathQuestion()(); }

// In use for this run also where the settings cannot be stored: the launch starts what is in use.
void StorePlayerPath(const std::string& path) {
  SettingsValues settings = CurrentSettings();
  settings.PlayerPath = path;
  KeepFoundSettings(settings);
}

}  // namespace

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskThroughTheWindow,
                                     [] { return Global.Settings.PlayerPath; }, {},
                                     StorePlayerPath};
  return host;
}

void SetPlayerPathQuestion(std::function<bool()> question) { PathQuestion() = std::move(question); }

bool KeepPlayerConnection(const PlayerConnection& connection) {
  Global.PlayerInUse = connection.window;
  Global.PlayerMissing = connection.outcome == PlayerOutcome::Missing ? 1 : 0;
  // A connection that tells no version leaves the one kept before in place.
  if (connection.version) Global.PlayerVersion = *connection.version;
  return connection.outcome == PlayerOutcome::Connected;
}
