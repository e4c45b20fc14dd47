/*
 * Builds the main window before the other five because each of their constructors is handed
 * TheMainWindow, which must already point to the new window by then.
 */
#include "app/ProgramWindows.h"

#include "app/MainWindow.h"
#include "catalogue/TapeBrowser.h"
#include "catalogue/TapeListDialog.h"
#include "dialogs/AboutBox.h"
#include "dialogs/ParametersDialog.h"
#include "dialogs/TempFolderDialog.h"

void CreateWindows() {
  TheMainWindow = new MainWindow;
  TheAboutBox = new AboutBox(TheMainWindow);
  TheTapeBrowser = new TapeBrowser(TheMainWindow);
  TheTapeList = new TapeListDialog(TheMainWindow);
  TheParameters = new ParametersDialog(TheMainWindow);
  TheTempFolderDialog = new TempFolderDialog(TheMainWindow);
}
