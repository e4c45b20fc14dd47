/*
 * Connects the player link to the program's global state: a table of callbacks lets the link read
 * and store settings, and the result of its search is written back to the globals.
 */
#include "playback/PlayerHost.h"

#include "state/Settings.h"
#include "playback/PlayState.h"
#include "state/GlobalState.h"

namespace {

std::function<bool()>& PathQuestion() {
  static std::function<bool()> question;
  return question;
}

// The empty test comes first because calling an unset std::function throws; with no question set,
// the answer is false.
bool AskThroughTheWindow() { return PathQuestion() && PathQuestion()(); }

void StorePlayerPath(const std::string& path) {
  SettingsValues settings = CurrentSettings();
  settings.WinAmpPath = path;
  SaveSettings(settings);
}

}  // namespace

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskThroughTheWindow,
                                     [] { return Global.Settings.WinAmpPath; }, {},
                                     StorePlayerPath};
  return host;
}

void SetPlayerPathQuestion(std::function<bool()> question) { PathQuestion() = std::move(question); }

bool KeepPlayerConnection(const PlayerConnection& connection) {
  Global.WinAmpWnd = connection.window;
  Global.WinAmpMissing = connection.outcome == PlayerOutcome::Missing ? 1 : 0;
  // A search that yields no version leaves the earlier one in place.
  if (connection.version) Global.WinAmpVersion = *connection.version;
  return connection.outcome == PlayerOutcome::Connected;
}
