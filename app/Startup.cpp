#include "app/Startup.h"

#include <new>

#include "app/GlobalState.h"
#include "app/Settings.h"
#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "playback/PlayerHost.h"
#include "playlist/LeftCopies.h"
#include "winamp/WinAmpLink.h"

namespace {

bool AllocateAvtDirs() {
  try {
    Global.AvtDirs.assign(Global.AvtDirCount, std::string());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int StartupInit() {
  if (!AllocateAvtDirs()) {
    platform::ShowMessageBox("Мало памяти.", "Ошибка");
    // Without its folder list the tape side cannot work; say so through the flag the rest reads.
    Global.ArvidMissing = 1;
    return 1;
  }
  Global.TempDir = platform::TempPath();
  if (ReadArvidConfig() == 0)
    BindArvidLibraries();
  else
    Global.ArvidMissing = 1;
  LoadSettings();
  // Before the first copy of this run: a Lumbra that was killed left its copies there.
  DeleteLeftCopies(Global.TempDir);
  ConnectWinAmp(PlayerHost());
  return 0;
}

void Shutdown() {
  if (Global.ArvidMissing != 0) return;
  platform::FreeModule(Global.llModule);
  platform::FreeModule(Global.hlModule);
  Global.llModule = nullptr;
  Global.hlModule = nullptr;
  Global.AvtDirs.clear();
  Global.AvtDirs.shrink_to_fit();
}
