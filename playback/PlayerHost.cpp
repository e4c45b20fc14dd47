#include "playback/PlayerHost.h"

#include "app/GlobalState.h"
#include "dialogs/PlayerPathQuestion.h"
#include "playback/PlayState.h"

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskForPlayerPath, [] { return Global.WinAmpPath; }};
  return host;
}

bool KeepPlayerConnection(const PlayerConnection& connection) {
  Global.WinAmpWnd = connection.window;
  Global.WinAmpMissing = connection.outcome == PlayerOutcome::Missing ? 1 : 0;
  if (connection.version) Global.WinAmpVersion = *connection.version;
  return connection.outcome == PlayerOutcome::Connected;
}
