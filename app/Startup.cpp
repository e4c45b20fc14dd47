#include "app/Startup.h"

#include <new>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "dialogs/PlayerPathQuestion.h"
#include "platform/MadeFiles.h"
#include "platform/MessageBox.h"
#include "playback/PlayerHost.h"
#include "state/GlobalState.h"
#include "state/Settings.h"
#include "player/PlayerDiscovery.h"
#include "player/PlayerSocket.h"

namespace {

bool AllocateAvtDirs() {
  try {
    Global.Arvid.AvtDirs.assign(Global.Arvid.AvtDirCount, std::string());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Before the first copy of this run: what a Lumbra that was killed made and wrote down goes, and
// nothing else, whatever its name looks like.
void KeepARecordOfMadeFiles() {
  const std::string folder = PrivateRuntimeFolder();
  if (folder.empty()) return;
  platform::MadeFiles::ClearLeft(folder);
  platform::KeepMadeFilesRecord(platform::MadeFiles::Open(folder));
}

}  // namespace

bool StartupInit() {
  if (!AllocateAvtDirs()) {
    platform::ShowMessageBox("Мало памяти.", "Ошибка");
    // Without its folder list the tape side cannot work; say so through the flag the rest reads.
    Global.ArvidMissing = 1;
    return false;
  }
  const bool arvidFound = ReadArvidConfig(RegistryRoot(), Global.Arvid) &&
                          BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries);
  if (!arvidFound) Global.ArvidMissing = 1;
  LoadSettings();
  SetPlayerPathQuestion(AskForPlayerPath);
  KeepARecordOfMadeFiles();
  KeepPlayerConnection(ConnectPlayer(PlayerHost()));
  return true;
}

void Shutdown() {
  if (Global.ArvidMissing != 0) return;
  platform::FreeModule(Global.Libraries.llModule);
  platform::FreeModule(Global.Libraries.hlModule);
  Global.Libraries.llModule = nullptr;
  Global.Libraries.hlModule = nullptr;
  Global.Arvid.AvtDirs.clear();
  Global.Arvid.AvtDirs.shrink_to_fit();
}
