#include "playback/PlayerHost.h"

#include "dialogs/PlayerPathQuestion.h"
#include "playback/PlayState.h"

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskForPlayerPath};
  return host;
}
