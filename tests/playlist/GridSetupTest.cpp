// Column widths laid out from the settings and the texts, measured with the window's font.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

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
    Global.ShowAll = c.showAll;
    Global.ShowName = c.own[0];
    Global.ShowType = c.own[1];
    Global.ShowPath = c.own[2];
    Global.ShowCarry = c.own[3];
    Global.ShowSize = c.own[4];
    Global.ShowReady = c.own[5];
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
    EXPECT_EQ(widths[0], grid->width() - 4 - others);
  } else {
    EXPECT_GE(widths[0], WidestText(0));
  }
  // Column 0 takes what the others leave, so together they fill the grid less 4 pixels.
  EXPECT_EQ(widths[0] + others, grid->width() - 4);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GridSetupTest,
    ::testing::Values(WidthCase{"AllOff", 0, {0, 0, 0, 0, 0, 0}},
                      WidthCase{"ShowAll", 1, {0, 0, 0, 0, 0, 0}},
                      WidthCase{"NameOffOthersOn", 0, {0, 1, 1, 1, 1, 1}},
                      WidthCase{"OnlyPathAndReady", 0, {1, 0, 1, 0, 0, 1}}),
    CaseName());

TEST_F(MainWindowFixture, AllColumnsOffLeaveNameWithTheGridWidthLessFour) {
  Global.ShowAll = 0;
  form->GridSetup();
  Global.ShowAll = 1;
  EXPECT_EQ(grid->ColWidth(0), grid->width() - 4);
  for (int column = 1; column < kShownFields; ++column) EXPECT_EQ(grid->ColWidth(column), 0);
}

// Widths follow the first text that is wider than the running width plus the margin, so a text
// only a little wider than an earlier one leaves the width as it was.
TEST_F(MainWindowFixture, ATextWithinTheMarginKeepsTheRunningWidth) {
  const QFontMetrics metrics(form->font());
  QString narrow = "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii";
  QString wider = narrow + "i";
  ASSERT_LT(metrics.horizontalAdvance(wider) - metrics.horizontalAdvance(narrow), 6);
  FillGrid(*list, {MakeRow("x", narrow, "Disk", "+"), MakeRow("x", wider, "Disk", "+")});
  form->GridSetup();
  EXPECT_EQ(grid->ColWidth(FieldType), metrics.horizontalAdvance(narrow) + 6);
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
