/*
 * Opens a list file into Form1's grid and, only on success, passes Tablo the current row and entry
 * count.
 */
#include "playlist/OpenAtStart.h"

#include "app/Unit1.h"
#include "playlist/ListFile.h"
#include "playlist/StringGrid.h"

void OpenListFileAtStart(const QString& path) {
  if (Form1 == nullptr || path.isEmpty()) return;
  StringGrid& grid = *Form1->Grid();
  if (OpenListFile(grid, path)) Form1->Tablo(grid.Row(), grid.RowCount() - 1, 1);
}
