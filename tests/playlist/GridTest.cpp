// The play list addressed like a string grid: the header row inside the row count, growing and
// shrinking, the hidden seventh field; its cursor, with and without a grid showing it.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

namespace {

// The two counts differ by the header: RowCount includes row 0 and the view's rowCount leaves it
// out, so SetRowCount(5) gives four entries. A new list already has the header and one blank
// entry.
TEST(PlaylistRows, GrowAndShrinkFromTheEndAndNeverBelowTwo) {
  PlaylistModel grid;
  EXPECT_EQ(grid.RowCount(), 2);
  grid.SetCells(FieldName, 1, "first");
  grid.SetRowCount(5);
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.Cells(FieldName, 1), "first");
  EXPECT_EQ(grid.RowFields(4), PlaylistRow{});
  grid.SetCells(FieldName, 4, "last");
  // Shrinking to 4 drops row 4, and growing back must bring a blank one; if "last" came back, the
  // row would only have been hidden.
  grid.SetRowCount(4);
  grid.SetRowCount(5);
  EXPECT_TRUE(grid.Cells(FieldName, 4).isEmpty());
  grid.SetRowCount(0);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cells(FieldName, 1), "first");
}

TEST(PlaylistRows, TheTapeNameTravelsAsTheLastColumn) {
  PlaylistModel grid;
  grid.SetCells(FieldTapeName, 1, "Tape-1");
  EXPECT_EQ(grid.Cells(FieldTapeName, 1), "Tape-1");
  EXPECT_EQ(grid.columnCount(), kGridColumns);
  // Model indexes leave the header out, so index row 0 is the list's row 1. The field answers here
  // although columnCount stays at kGridColumns.
  EXPECT_EQ(grid.data(grid.index(0, FieldTapeName), Qt::DisplayRole).toString(), "Tape-1");
  grid.SetRowCount(3);
  grid.SwapRows(1, 2);
  EXPECT_EQ(grid.Cells(FieldTapeName, 2), "Tape-1");
  EXPECT_TRUE(grid.Cells(FieldTapeName, 1).isEmpty());
}

TEST(PlaylistRows, CellsOutsideTheGridReadEmptyAndIgnoreWrites) {
  PlaylistModel grid;
  // Neither write may add a row or column: the count is still 2 at the end.
  grid.SetCells(FieldName, 7, "nowhere");
  grid.SetCells(9, 1, "nowhere");
  EXPECT_TRUE(grid.Cells(FieldName, 7).isEmpty());
  EXPECT_TRUE(grid.Cells(-1, 1).isEmpty());
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(PlaylistRows, HeaderRowIsRowZeroAndTheViewsHeader) {
  PlaylistModel grid;
  grid.SetCells(FieldPath, 0, "Путь");
  EXPECT_EQ(grid.headerData(FieldPath, Qt::Horizontal, Qt::DisplayRole).toString(), "Путь");
  EXPECT_EQ(grid.rowCount(), 1);
}

TEST_F(MainWindowFixture, SelectionIsTheRangeOfWholeRowsAndSettingTheRowCollapsesIt) {
  std::vector<PlaylistRow> rows(6);
  FillGrid(*list, rows);
  SelectRows(*grid, 2, 5);
  EXPECT_EQ(list->Selection().Top, 2);
  EXPECT_EQ(list->Selection().Bottom, 5);
  EXPECT_EQ(list->Row(), 2);
  list->SetRow(4);
  EXPECT_EQ(list->Selection().Top, 4);
  EXPECT_EQ(list->Selection().Bottom, 4);
  EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1) << "the grid shows the model's cursor";
  // List row 4 is view row 3, one less for the header.
  EXPECT_EQ(grid->currentIndex().row(), 3);
  // The header cannot become current; the call leaves the cursor on row 4.
  list->SetRow(0);
  EXPECT_EQ(list->Row(), 4);
}

// Rows count from 1 in a list of six entries; removeFirst is the first row taken out.
struct CursorCase {
  const char* what;
  int current;
  int removeFirst;
  int removeCount;
  int currentAfter;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.what; }

// With row 5 current, removing rows 1 and 2 moves it up to 3. With row 3 current, removing 2 to 4
// brings old row 5 up to 2, where the cursor lands. With row 6 current, removing 5 and 6 leaves
// four rows, so it falls back to 4.
const CursorCase kCursorCases[] = {
    {"rows_below_go", 2, 4, 2, 2},
    {"rows_above_go", 5, 1, 2, 3},
    {"the_current_row_goes", 3, 2, 3, 2},
    {"the_last_rows_go_with_the_current_one", 6, 5, 2, 4},
};

class CursorAfterRemoval : public ::testing::TestWithParam<CursorCase> {};

// Without any view: the list keeps a cursor that names a row it still has.
TEST_P(CursorAfterRemoval, StaysOnTheSameRowOrTheNearestLeft) {
  const CursorCase& c = GetParam();
  PlaylistModel list;
  list.ReplaceEntries(std::vector<PlaylistRow>(6));
  list.SetRow(c.current);
  // Selecting all six rows first makes the collapse to one row visible.
  list.SetSelection({1, 6});
  list.RemoveRows(c.removeFirst, c.removeCount);
  EXPECT_EQ(list.Row(), c.currentAfter);
  EXPECT_EQ(list.Selection(), (PlaylistModel::Range{c.currentAfter, c.currentAfter}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorAfterRemoval, ::testing::ValuesIn(kCursorCases), CaseName());

TEST(PlaylistCursor, SelectionIsClampedToTheEntriesAndKeepsTheCurrentRow) {
  PlaylistModel list;
  list.ReplaceEntries(std::vector<PlaylistRow>(4));
  list.SetRow(2);
  list.SetSelection({0, 9});
  EXPECT_EQ(list.Selection(), (PlaylistModel::Range{1, 4}));
  EXPECT_EQ(list.Row(), 2);
  // Replacing the entries sends the cursor to row 1, even though the new list also has a row 2.
  list.ReplaceEntries(std::vector<PlaylistRow>(3));
  EXPECT_EQ(list.Row(), 1);
  EXPECT_EQ(list.Selection(), (PlaylistModel::Range{1, 1}));
}

// The grid is only a view: a range the user extends there is the model's, and so is a row the
// model makes current while a second grid shows the same list.
TEST_F(MainWindowFixture, TwoGridsOverOneListShowTheSameCursor) {
  FillGrid(*list, std::vector<PlaylistRow>(6));
  StringGrid second;
  second.SetList(list);
  SelectRows(*grid, 2, 5);
  EXPECT_EQ(list->Selection(), (PlaylistModel::Range{2, 5}));
  EXPECT_EQ(second.selectionModel()->selectedRows().size(), 4);
  list->SetRow(6);
  EXPECT_EQ(grid->currentIndex().row(), 5);
  EXPECT_EQ(second.currentIndex().row(), 5);
  EXPECT_EQ(second.selectionModel()->selectedRows().size(), 1);
}

}  // namespace
