// The grid addressed like a string grid: the header row inside the row count, growing and
// shrinking, the hidden seventh field, the selected range.
#include "tests/playlist/PlaylistFixture.h"

namespace {

TEST(StringGridRows, GrowAndShrinkFromTheEndAndNeverBelowTwo) {
  StringGrid grid;
  EXPECT_EQ(grid.RowCount(), 2);
  grid.SetCells(FieldName, 1, "first");
  grid.SetRowCount(5);
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(grid.Cells(FieldName, 1), "first");
  EXPECT_EQ(grid.RowFields(4), PlaylistRow{});
  grid.SetCells(FieldName, 4, "last");
  grid.SetRowCount(4);
  grid.SetRowCount(5);
  EXPECT_TRUE(grid.Cells(FieldName, 4).isEmpty());
  grid.SetRowCount(0);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cells(FieldName, 1), "first");
}

TEST(StringGridRows, TheTapeNameTravelsButIsNotAColumn) {
  StringGrid grid;
  grid.SetCells(FieldTapeName, 1, "Tape-1");
  EXPECT_EQ(grid.Cells(FieldTapeName, 1), "Tape-1");
  EXPECT_EQ(grid.model()->columnCount(), 6);
  grid.SetRowCount(3);
  grid.CopyRow(1, 2);
  EXPECT_EQ(grid.Cells(FieldTapeName, 2), "Tape-1");
}

TEST(StringGridRows, CellsOutsideTheGridReadEmptyAndIgnoreWrites) {
  StringGrid grid;
  grid.SetCells(FieldName, 7, "nowhere");
  grid.SetCells(9, 1, "nowhere");
  EXPECT_TRUE(grid.Cells(FieldName, 7).isEmpty());
  EXPECT_TRUE(grid.Cells(-1, 1).isEmpty());
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(StringGridRows, HeaderRowIsRowZeroAndTheViewsHeader) {
  StringGrid grid;
  grid.SetCells(FieldPath, 0, "Путь");
  EXPECT_EQ(grid.model()->headerData(FieldPath, Qt::Horizontal).toString(), "Путь");
  EXPECT_EQ(grid.model()->rowCount(), 1);
}

TEST_F(MainWindowFixture, SelectionIsTheRangeOfWholeRowsAndSettingTheRowCollapsesIt) {
  std::vector<PlaylistRow> rows(6);
  FillGrid(*grid, rows);
  SelectRows(*grid, 2, 5);
  EXPECT_EQ(grid->Selection().Top, 2);
  EXPECT_EQ(grid->Selection().Bottom, 5);
  EXPECT_EQ(grid->Row(), 2);
  grid->SetRow(4);
  EXPECT_EQ(grid->Selection().Top, 4);
  EXPECT_EQ(grid->Selection().Bottom, 4);
  grid->SetRow(0);
  EXPECT_EQ(grid->Row(), 4);
}

}  // namespace
