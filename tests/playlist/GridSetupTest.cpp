// Column widths laid out from the settings and the texts, measured with the window's font.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

#include <QScrollBar>

#include <numeric>

namespace {

struct WidthCase {
  const char* label;
  int showAll;
  std::array<int, kShownFields> own;  // ShowName .. ShowReady
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.label; }

class GridSetupTest : public MainWindowFixture, public ::testing::WithParamInterface<WidthCase> {
 protected:
  void ApplySettings(const WidthCase& c) {
    Global.Settings.ShowAll = c.showAll;
    Global.Settings.ShowName = c.own[0];
    Global.Settings.ShowType = c.own[1];
    Global.Settings.ShowPath = c.own[2];
    Global.Settings.ShowCarry = c.own[3];
    Global.Settings.ShowSize = c.own[4];
    Global.Settings.ShowReady = c.own[5];
  }
  void TearDown() override {
    ApplySettings({"", 1, {0, 0, 0, 0, 0, 0}});
    MainWindowFixture::TearDown();
  }

  // The widest text of a column, header included, in the window's font.
  int WidestText(int column) const {
    const QFontMetrics metrics(form->font());
    int widest = 0;
    for (int row = 0; row < list->RowCount(); ++row)
      widest = std::max(widest, metrics.horizontalAdvance(list->Cells(column, row)));
    return widest;
  }
};

TEST_P(GridSetupTest, ShownColumnsFitTheirTextsAndNameTakesTheSpareWidth) {
  const WidthCase& c = GetParam();
  ApplySettings(c);
  FillGrid(*list, {MakeRow("A fairly long song name", "mp3", "Disk", "+"),
                   MakeRow("B", "flac", "Tape", "-", "T")});

  form->GridSetup();

  std::array<int, kShownFields> widths{};
  for (int column = 0; column < kShownFields; ++column) widths[column] = grid->ColWidth(column);
  const int others = std::accumulate(widths.begin() + 1, widths.end(), 0);
  for (int column = 1; column < kShownFields; ++column) {
    if (c.showAll == 0 && c.own[column] == 0) {
      EXPECT_EQ(widths[column], 0) << column;
    } else {
      EXPECT_GE(widths[column], WidestText(column)) << column;
      EXPECT_LE(widths[column], WidestText(column) + 6) << column;
    }
  }
  if (c.showAll == 0 && c.own[0] == 0) {
    EXPECT_EQ(widths[0], grid->viewport()->width() - others);
  } else {
    EXPECT_GE(widths[0], WidestText(0));
  }
  // Column 0 takes what the others leave, so together they fill the viewport.
  EXPECT_EQ(widths[0] + others, grid->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GridSetupTest,
    ::testing::Values(WidthCase{"AllOff", 0, {0, 0, 0, 0, 0, 0}},
                      WidthCase{"ShowAll", 1, {0, 0, 0, 0, 0, 0}},
                      WidthCase{"NameOffOthersOn", 0, {0, 1, 1, 1, 1, 1}},
                      WidthCase{"OnlyPathAndReady", 0, {1, 0, 1, 0, 0, 1}}),
    CaseName());

TEST_F(MainWindowFixture, AllColumnsOffLeaveNameWithTheViewportWidth) {
  Global.Settings.ShowAll = 0;
  form->GridSetup();
  Global.Settings.ShowAll = 1;
  EXPECT_EQ(grid->ColWidth(0), grid->viewport()->width());
  for (int column = 1; column < kShownFields; ++column) EXPECT_EQ(grid->ColWidth(column), 0);
}

// Widths follow the first text that is wider than the running width plus the margin, so a text
// only a little wider than an earlier one leaves the width as it was.
struct ListLengthCase {
  const char* label;
  int (*rows)(int rowsInTheViewport);
};

void PrintTo(const ListLengthCase& c, std::ostream* out) { *out << c.label; }

class ListLengthTest : public MainWindowFixture,
                       public ::testing::WithParamInterface<ListLengthCase> {
 protected:
  // Lays the view out at once, as the event loop would: painting in the event loop would make
  // Qt's raster engine start threads of its own inside Qt, which the thread sanitizer cannot see.
  void LayOutTheView() { grid->doItemsLayout(); }

  // Rows that fit under the header while no scroll bar shows.
  int RowsInTheViewport() {
    form->GridSetup();
    LayOutTheView();
    return grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
  }
};

// A list taller than the viewport brings the vertical scroll bar; the columns make room for it
// instead of pushing the last one under it.
TEST_P(ListLengthTest, ColumnsFillTheViewportWithoutAHorizontalScrollBar) {
  const int fit = RowsInTheViewport();
  const int rows = GetParam().rows(fit);
  FillGrid(*list, std::vector<PlaylistRow>(rows, MakeRow("Song", "mp3", "Disk", "+")));

  form->GridSetup();
  LayOutTheView();

  EXPECT_EQ(grid->verticalScrollBar()->isVisible(), rows > fit);
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  const int last = kShownFields - 1;
  EXPECT_EQ(grid->columnViewportPosition(last) + grid->ColWidth(last), grid->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListLengthTest,
    ::testing::Values(ListLengthCase{"One", [](int) { return 1; }},
                      ListLengthCase{"FillingTheViewport", [](int fit) { return fit; }},
                      ListLengthCase{"OneBeyondTheViewport", [](int fit) { return fit + 1; }},
                      ListLengthCase{"Thousands", [](int) { return 5000; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainWindowFixture, ATextWithinTheMarginKeepsTheRunningWidth) {
  const QFontMetrics metrics(form->font());
  QString narrow = "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii";
  QString wider = narrow + "i";
  ASSERT_LT(metrics.horizontalAdvance(wider) - metrics.horizontalAdvance(narrow), 6);
  FillGrid(*list, {MakeRow("x", narrow, "Disk", "+"), MakeRow("x", wider, "Disk", "+")});
  form->GridSetup();
  EXPECT_EQ(grid->ColWidth(FieldType), metrics.horizontalAdvance(narrow) + 6);
}

// A long list is measured in parts side by side; its widths are still those of its texts taken
// one after the other from the header down. The types grow by one narrow letter, less than the
// margin, every 500 rows all down the list; the widest folders lie at scattered rows and the
// widest sizes near the end.
TEST_F(MainWindowFixture, ALongListGetsTheWidthsOfItsTextsTakenInOrder) {
  std::vector<PlaylistRow> rows;
  for (int row = 0; row < 12'000; ++row) {
    PlaylistRow fields = MakeRow("x", QString(row / 500, 'i'), "Disk", "+");
    fields.Path = QString(row * 37 % 97, 'W') + QString(row % 5, 'i');
    fields.Size = QString::number(row % 3 == 0 ? row : row % 1000);
    rows.push_back(fields);
  }
  FillGrid(*list, rows);

  form->GridSetup();

  const QFontMetrics metrics(form->font());
  for (int column = 1; column < kShownFields; ++column) {
    int width = 0;
    for (int row = 0; row < list->RowCount(); ++row) {
      const int text = metrics.horizontalAdvance(list->Cells(column, row));
      if (text > width) width = text + 6;
    }
    EXPECT_EQ(grid->ColWidth(column), width) << column;
  }
}

TEST_F(MainWindowFixture, UserWidenedColumnsStayUntilTheNextLayout) {
  form->GridSetup();
  const int laidOut = grid->ColWidth(FieldType);
  grid->SetColWidth(FieldType, laidOut + 40);
  form->DeleteButtonClick();
  FillGrid(*list, {MakeRow("A", "mp3", "Disk", "+")});
  EXPECT_EQ(grid->ColWidth(FieldType), laidOut + 40);
  form->GridSetup();
  EXPECT_EQ(grid->ColWidth(FieldType), laidOut);
}

}  // namespace

