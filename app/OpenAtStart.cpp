#include "app/OpenAtStart.h"

#include "app/MainWindow.h"
#include "playlist/ListFile.h"

void OpenListFileAtStart(const QString& path) {
  if (TheMainWindow == nullptr || path.isEmpty()) return;
  if (OpenListFile(TheMainWindow->List(), path)) TheMainWindow->LedShowCurrentRow();
}
