#include "playlist/ListEditing.h"

#include "playlist/StringGrid.h"

#include <algorithm>

namespace {

void SwapRows(StringGrid& grid, int a, int b) {
  const PlaylistRow kept = grid.RowFields(a);
  grid.CopyRow(b, a);
  grid.SetRowFields(b, kept);
}

}  // namespace

bool MoveRowUp(StringGrid& grid) {
  const int row = grid.Row();
  if (row < 2) return false;
  SwapRows(grid, row - 1, row);
  grid.SetRow(row - 1);
  return true;
}

bool MoveRowDown(StringGrid& grid) {
  const int row = grid.Row();
  if (row >= grid.RowCount() - 1) return false;
  SwapRows(grid, row, row + 1);
  grid.SetRow(row + 1);
  return true;
}

bool MoveRowToTop(StringGrid& grid) {
  const int row = grid.Row();
  if (row < 2) return false;
  grid.MoveRow(row, 1);
  return true;
}

bool MoveRowToBottom(StringGrid& grid) {
  const int row = grid.Row();
  const int last = grid.RowCount() - 1;
  if (row >= last) return false;
  grid.MoveRow(row, last);
  return true;
}

ListAfterDelete DeleteSelectedRows(StringGrid& grid, const std::string& tempDir) {
  const StringGrid::Range selected = grid.Selection();
  const int count = grid.RowCount();
  const int removed = selected.Bottom - selected.Top + 1;
  for (int row = selected.Top; row <= selected.Bottom; ++row)
    DeleteTempCopy(grid.RowFields(row), tempDir);
  if (count - removed < 2) {
    grid.SetRowCount(2);
    grid.SetRowFields(1, PlaylistRow{});
    grid.SetRow(1);
    return ListAfterDelete::Empty;
  }
  const int current = grid.Row();
  grid.RemoveRows(selected.Top, removed);
  grid.SetRow(std::min(current, count - removed - 1));
  return ListAfterDelete::HasRows;
}
