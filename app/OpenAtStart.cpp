/*
 * Loads a list file into Form1's list, provided Form1 already exists.
 */
#include "app/OpenAtStart.h"

#include "app/Unit1.h"
#include "playlist/ListFile.h"

void OpenListFileAtStart(const QString& path) {
  if (Form1 == nullptr || path.isEmpty()) return;
  if (OpenListFile(Form1->List(), path)) Form1->TabloCurrentRow();
}
