#include "app/Startup.h"

#include <new>

#include "app/GlobalState.h"
#include "app/Settings.h"
#include "app/Unit1.h"
#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "catalogue/Unit2.h"
#include "catalogue/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "dialogs/Unit6.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

void CreateForms() {
  Form1 = new TForm1;
  Form4 = new TForm4(Form1);
  Form2 = new TForm2(Form1);
  Form3 = new TForm3(Form1);
  Form5 = new TForm5(Form1);
  Form6 = new TForm6(Form1);
}

namespace {

bool AllocateAvtDirs() {
  try {
    Global.AvtDirs.assign(Global.AvtDirCount, std::string());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Stands in for the player connection until the player link lands.
int ConnectWinAmpPlaceholder() {
  Global.WinAmpMissing = 1;
  return 0;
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
  ConnectWinAmpPlaceholder();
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
