#include "playback/PlayerHost.h"

#include "app/Settings.h"
#include "dialogs/PlayerPathQuestion.h"
#include "playback/PlayState.h"

namespace {

void StoreSettingsInUse() { SaveSettings(CurrentSettings()); }

}  // namespace

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskForPlayerPath, {}, StoreSettingsInUse};
  return host;
}
