/*
 * Loads a given list file or the kept list into the main window, refreshing the row counter only
 * after success; without a window both do nothing.
 */
#include "app/OpenAtStart.h"

#include "app/MainWindow.h"
#include "app/KeptList.h"
#include "playlist/ListFile.h"

void OpenListFileAtStart(const QByteArray& path) {
  if (TheMainWindow == nullptr || path.isEmpty()) return;
  if (OpenListFileAt(TheMainWindow->List(), path)) TheMainWindow->LedShowCurrentRow();
}

void BringBackListAtStart() {
  if (TheMainWindow == nullptr || !BringBackKeptList(TheMainWindow->List())) return;
  TheMainWindow->GridSetup();
  TheMainWindow->LedShowCurrentRow();
}
