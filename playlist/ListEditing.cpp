/*
 * Turns list commands into calls on the model, which keeps the header in row 0 and entries from
 * row 1. Swapping moves take the cursor along with SetRow; the longer moves leave its index alone.
 */
#include "playlist/ListEditing.h"

#include "playlist/PlaylistModel.h"

#include <algorithm>

bool MoveRowUp(PlaylistModel& list) {
  const int row = list.Row();
  if (row < 2) return false;
  list.SwapRows(row - 1, row);
  list.SetRow(row - 1);
  return true;
}

bool MoveRowDown(PlaylistModel& list) {
  const int row = list.Row();
  if (row >= list.RowCount() - 1) return false;
  list.SwapRows(row, row + 1);
  list.SetRow(row + 1);
  return true;
}

bool MoveRowToTop(PlaylistModel& list) {
  const int row = list.Row();
  if (row < 2) return false;
  list.MoveRow(row, 1);
  return true;
}

bool MoveRowToBottom(PlaylistModel& list) {
  const int row = list.Row();
  const int last = list.RowCount() - 1;
  if (row >= last) return false;
  list.MoveRow(row, last);
  return true;
}

ListAfterDelete DeleteSelectedRows(PlaylistModel& list, const std::string& tempDir) {
  // Temporary copies go first, while the rows still hold the fields that name them.
  const PlaylistModel::Range selected = list.Selection();
  const int count = list.RowCount();
  const int removed = selected.Bottom - selected.Top + 1;
  for (int row = selected.Top; row <= selected.Bottom; ++row)
    DeleteTempCopy(list.RowFields(row), tempDir);
  if (count - removed < 2) {
    list.SetRowCount(2);
    list.SetRowFields(1, PlaylistRow{});
    list.SetRow(1);
    return ListAfterDelete::Empty;
  }
  // Read before RemoveRows moves the cursor itself: with rows 1..9, current 5 and 3..5 deleted,
  // RemoveRows leaves 3 and SetRow brings back 5.
  const int current = list.Row();
  list.RemoveRows(selected.Top, removed);
  list.SetRow(std::min(current, count - removed - 1));
  return ListAfterDelete::HasRows;
}
