// Column widths laid out from the settings and the texts, in the fonts the grid and its header draw
// with, when a list is opened, rows come or go and the window changes its size.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

#include <QHeaderView>
#include <QScrollBar>

#include <numeric>

#include "playlist/DiskFiles.h"
#include "playlist/ListFile.h"

namespace {

struct WidthCase {
  const char* label;
  int showAll;
  std::array<int, kGridColumns> own;  // ShowName .. ShowReady, ShowTapeName, ShowArtist, ShowTagTitle, ShowLength
};

// "All" shows the list file's own columns; the tags' columns follow their own settings only.
bool Hidden(const WidthCase& c, int column) {
  return c.own[column] == 0 && (c.showAll == 0 || column >= kShownFields);
}

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.label; }

class GridSetupTest : public MainWindowFixture, public ::testing::WithParamInterface<WidthCase> {
 protected:
  void ApplySettings(const WidthCase& c) {
    Global.Settings.ShowAll = c.showAll;
    Global.Settings.ShowName = c.own[0];
    Global.Settings.ShowType = c.own[1];
    Global.Settings.ShowPath = c.own[2];
    Global.Settings.ShowMedium = c.own[3];
    Global.Settings.ShowSize = c.own[4];
    Global.Settings.ShowReady = c.own[5];
    Global.Settings.ShowTapeName = c.own[6];
    Global.Settings.ShowArtist = c.own[7];
    Global.Settings.ShowTagTitle = c.own[8];
    Global.Settings.ShowLength = c.own[9];
    // Room for every column at once, the tags' among them.
    form->resize(form->width() + 400, form->height());
  }
  void TearDown() override {
    ApplySettings({"", 1, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1}});
    MainWindowFixture::TearDown();
  }

  // The widest text of a column, header included, in the window's font.
  int WidestText(int column) const {
    const QFontMetrics metrics(form->font());
    int widest = 0;
    const QString header = list->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    widest = metrics.horizontalAdvance(header);
    for (int row = 1; row < list->RowCount(); ++row)
      widest = std::max(widest, metrics.horizontalAdvance(GridText(list->RowFields(row), column)));
    return widest;
  }
  // The most a column may take: its widest text and the margin, or what its header section needs
  // in the header's style.
  int MostWidth(int column) const {
    return std::max(WidestText(column) + 6, grid->horizontalHeader()->sectionSizeHint(column));
  }
};

TEST_P(GridSetupTest, ShownColumnsFitTheirTextsAndNameTakesTheSpareWidth) {
  const WidthCase& c = GetParam();
  ApplySettings(c);
  FillGrid(*list, {MakeRow("A fairly long song name", "mp3", "Disk", "+"),
                   MakeRow("B", "flac", "Tape", "-", "T")});
  list->LearnTags(1, {"A title from the tags", "Some artist", "", 0, 61'000});

  form->GridSetup();

  std::array<int, kGridColumns> widths{};
  for (int column = 0; column < kGridColumns; ++column) widths[column] = grid->ColWidth(column);
  const int others = std::accumulate(widths.begin() + 1, widths.end(), 0);
  for (int column = 1; column < kGridColumns; ++column) {
    if (Hidden(c, column)) {
      EXPECT_EQ(widths[column], 0) << column;
    } else {
      EXPECT_GE(widths[column], WidestText(column)) << column;
      EXPECT_LE(widths[column], MostWidth(column)) << column;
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
    ::testing::Values(WidthCase{"AllOff", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      WidthCase{"ShowAll", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      WidthCase{"ShowAllAndLength", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      WidthCase{"NameOffOthersOn", 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                      WidthCase{"OnlyPathAndReady", 0, {1, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
                      WidthCase{"OnlyTapeName", 0, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
                      WidthCase{"OnlyTheTags", 0, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}}),
    CaseName());

TEST_F(MainWindowFixture, AllColumnsOffLeaveNameWithTheViewportWidth) {
  Global.Settings.ShowAll = 0;
  Global.Settings.ShowLength = 0;
  Global.Settings.ShowTapeName = 0;
  form->GridSetup();
  Global.Settings.ShowAll = 1;
  Global.Settings.ShowLength = 1;
  Global.Settings.ShowTapeName = 1;
  EXPECT_EQ(grid->ColWidth(0), grid->viewport()->width());
  for (int column = 1; column < kGridColumns; ++column) EXPECT_EQ(grid->ColWidth(column), 0);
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
  // The list file's own columns just fit the window's first width; the length beside them would
  // not, and a grid too narrow for its texts scrolls by design.
  void SetUp() override {
    Global.Settings.ShowLength = 0;
    MainWindowFixture::SetUp();
  }
  void TearDown() override {
    Global.Settings.ShowLength = 1;
    MainWindowFixture::TearDown();
  }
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
  const int last = kGridColumns - 1;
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

// A text that reaches the running width's edge exactly still shows whole: the column keeps it.
TEST_F(MainWindowFixture, ATextThatFillsTheMarginExactlyKeepsTheRunningWidth) {
  const QFontMetrics metrics(form->font());
  const QString narrow(40, QChar(u'i'));  // wider than the header
  const int room = kTextMargin - kCellTextLeft;  // what the running width leaves beside narrow
  QString exact;
  for (const QString& more : {QString("i"), QString("l"), QString("t"), QString("r"), QString("ii"),
                              QString("il"), QString("it"), QString("f"), QString("j")})
    if (metrics.horizontalAdvance(narrow + more) - metrics.horizontalAdvance(narrow) == room) exact = narrow + more;
  if (exact.isEmpty()) GTEST_SKIP() << "no text of this font is wider by exactly " << room << " px";
  FillGrid(*list, {MakeRow("x", narrow, "Disk", "+"), MakeRow("x", exact, "Disk", "+")});
  form->GridSetup();
  EXPECT_EQ(grid->ColWidth(FieldType), metrics.horizontalAdvance(narrow) + kTextMargin);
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
    int width = std::max(metrics.horizontalAdvance(list->Cells(column, 0)) + 6,
                         grid->horizontalHeader()->sectionSizeHint(column));
    for (int row = 1; row < list->RowCount(); ++row) {
      const int text = metrics.horizontalAdvance(list->Cells(column, row));
      if (text + 2 > width) width = text + 6;
    }
    EXPECT_EQ(grid->ColWidth(column), width) << column;
  }
}

// A width the user dragged stays while rows only move or the window changes its size; rows that
// come or go lay the columns out anew.
TEST_F(MainWindowFixture, UserWidenedColumnsStayUntilRowsComeOrGo) {
  FillGrid(*list, {MakeRow("A", "mp3", "Disk", "+"), MakeRow("B", "mp3", "Disk", "+")});
  form->GridSetup();
  const int laidOut = grid->ColWidth(FieldType);
  grid->SetColWidth(FieldType, laidOut + 40);
  list->SetRow(2);
  form->UpButtonClick();
  form->resize(form->size() + QSize(30, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->ColWidth(FieldType), laidOut + 40);
  form->DeleteButtonClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->ColWidth(FieldType), laidOut);
}

// Rows deleted from a long list: a column's width follows only when the rows take the last of
// its widest texts, and is then what a whole layout gives.
struct DeleteCase {
  const char* label;
  int first, count;
  bool pathShrinks, sizeShrinks;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.label; }

class DeleteWidthsTest : public MainWindowFixture, public ::testing::WithParamInterface<DeleteCase> {
 protected:
  ColumnWidths Widths() const {
    ColumnWidths widths{};
    for (int column = 0; column < kShownFields; ++column) widths[column] = grid->ColWidth(column);
    return widths;
  }
};

TEST_P(DeleteWidthsTest, ColumnsShrinkOnlyWhenTheirWidestRowsGo) {
  // Rows 1000 and 3000 hold the widest path, row 2000 the widest size.
  std::vector<PlaylistRow> rows;
  for (int row = 1; row <= 5'000; ++row) {
    PlaylistRow fields = MakeRow(QStringLiteral("song %1").arg(row), "mp3", "Disk", "+");
    fields.Path = QStringLiteral("/music/") + QString(row % 7, 'a');
    fields.Size = QString::number(row % 100);
    if (row == 1'000 || row == 3'000) fields.Path = QStringLiteral("/music/a very much longer folder/");
    if (row == 2'000) fields.Size = QStringLiteral("123456789012");
    rows.push_back(fields);
  }
  FillGrid(*list, rows);
  form->GridSetup();
  const ColumnWidths before = Widths();

  const DeleteCase& c = GetParam();
  list->RemoveRows(c.first, c.count);
  QCoreApplication::processEvents();
  const ColumnWidths after = Widths();
  EXPECT_EQ(after[FieldPath] < before[FieldPath], c.pathShrinks);
  EXPECT_EQ(after[FieldSize] < before[FieldSize], c.sizeShrinks);
  form->GridSetup();
  EXPECT_EQ(after, Widths());  // what a whole layout gives
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, DeleteWidthsTest,
    ::testing::Values(DeleteCase{"OneRowOfNoWidestText", 10, 1, false, false},
                      DeleteCase{"AThousandRowsOfNoWidestText", 3'500, 1'000, false, false},
                      DeleteCase{"OneOfTheTwoWidestPaths", 1'000, 1, false, false},
                      DeleteCase{"BothWidestPaths", 900, 2'200, true, true},
                      DeleteCase{"TheOnlyWidestSize", 2'000, 1, false, true},
                      DeleteCase{"TheLastRow", 5'000, 1, false, false}),
    CaseName());

// The grid and its header are given fonts of their own, unlike the window's and each other's, so
// that a layout measured in any other font shows here as clipped or loose columns.
class GridFontsFixture : public MainWindowFixture {
 protected:
  // The fonts are what is tried here: the list file's own columns, which fit the window's width.
  void SetUp() override {
    Global.Settings.ShowLength = 0;
    MainWindowFixture::SetUp();
    QFont cells = grid->font();
    cells.setPixelSize(17);
    grid->setFont(cells);
    QFont header = grid->horizontalHeader()->font();
    header.setPixelSize(14);
    header.setBold(true);
    grid->horizontalHeader()->setFont(header);
    form->GridSetup();
  }
  void TearDown() override {
    Global.Settings.ShowLength = 1;
    MainWindowFixture::TearDown();
  }

  // Every entry's text is drawn whole: from 2 pixels into its cell to the cell's right edge.
  void ExpectNoCellClipped() const {
    const QFontMetrics metrics(grid->font());
    for (int column = 0; column < kShownFields; ++column)
      for (int row = 1; row < list->RowCount(); ++row)
        EXPECT_LE(metrics.horizontalAdvance(list->Cells(column, row)) + 2, grid->ColWidth(column))
            << "column " << column << " row " << row << ": "
            << list->Cells(column, row).toStdString();
  }

  // Every section is as wide as the header's style asks for its caption, so none is cut.
  void ExpectNoCaptionCut() const {
    for (int column = 0; column < kShownFields; ++column)
      EXPECT_GE(grid->ColWidth(column), grid->horizontalHeader()->sectionSizeHint(column))
          << column;
  }

  // No column is looser than its widest text, caption included, and the margin, or than its
  // header section needs.
  void ExpectNoColumnLoose() const {
    const QFontMetrics cells(grid->font());
    const QFontMetrics captions(grid->horizontalHeader()->font());
    for (int column = 1; column < kShownFields; ++column) {
      int widest = captions.horizontalAdvance(list->Cells(column, 0));
      for (int row = 1; row < list->RowCount(); ++row)
        widest = std::max(widest, cells.horizontalAdvance(list->Cells(column, row)));
      const int header = grid->horizontalHeader()->sectionSizeHint(column);
      EXPECT_LE(grid->ColWidth(column), std::max(widest + 6, header)) << column;
    }
  }

  int TotalWidth() const {
    int total = 0;
    for (int column = 0; column < kGridColumns; ++column) total += grid->ColWidth(column);
    return total;
  }

  // Long texts in every column: a deep folder, a size of twelve digits.
  static PlaylistRow LongRow() {
    PlaylistRow row = MakeRow("A song with a rather long name", "flac", "Tape", "-", "T");
    row.Path = QStringLiteral("/home/listener/Музыка/Коллекция/Альбом с длинным названием/");
    row.Size = QStringLiteral("384062912345");
    return row;
  }
};

class RowChangeTest;

struct ChangeCase {
  const char* label;
  void (RowChangeTest::*change)();
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.label; }

class RowChangeTest : public GridFontsFixture, public ::testing::WithParamInterface<ChangeCase> {
 public:
  // A list file of one short row and the long one, opened as the menu command does.
  void OpenAListWithALongRow() {
    PlaylistModel saved;
    saved.ReplaceEntries({MakeRow("B", "mp3", "Disk", "+"), LongRow()});
    const QString path = tempRoot.filePath(QStringLiteral("long.lmb"));
    ASSERT_TRUE(SaveListFile(saved, path));
    EXPECT_TRUE(OpenListFile(*list, path));
  }

  // A music file deep in folders of long names, of a size of six digits.
  void AddADeepDiskFile() {
    const QString folder =
        tempRoot.filePath(QStringLiteral("Коллекция пластинок/Альбом с длинным названием"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/A song with a rather long name.flac");
    QFile song(file);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(QByteArray(384'062, 'x'));
    song.close();
    EXPECT_TRUE(AddDiskFiles(*list, {file}));
  }

  void DeleteTheLongRow() {
    FillGrid(*list, {MakeRow("B", "mp3", "Disk", "+"), LongRow()});
    QCoreApplication::processEvents();
    list->SetRow(2);
    form->DeleteButtonClick();
    EXPECT_EQ(list->RowCount(), 2);
  }

  void EmptyTheList() {
    FillGrid(*list, {LongRow()});
    QCoreApplication::processEvents();
    list->SetRow(1);
    form->DeleteButtonClick();
  }
};

// Rows come or go by the list's own commands, with no explicit layout after them: once the events
// in hand are handled, no text is clipped, no column is loose and together they fill the grid, or
// scroll when the texts are wider than the grid.
TEST_P(RowChangeTest, ColumnsFollowTheRowsInTheGridsOwnFonts) {
  (this->*GetParam().change)();
  QCoreApplication::processEvents();

  ExpectNoCellClipped();
  ExpectNoCaptionCut();
  ExpectNoColumnLoose();
  const QFontMetrics metrics(grid->font());
  int names = 0;
  for (int row = 1; row < list->RowCount(); ++row)
    names = std::max(names, metrics.horizontalAdvance(list->Cells(FieldName, row)) + 6);
  if (grid->ColWidth(FieldName) > names) {
    EXPECT_EQ(TotalWidth(), grid->viewport()->width());
  }
  EXPECT_GE(TotalWidth(), grid->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RowChangeTest,
    ::testing::Values(ChangeCase{"OpenAList", &RowChangeTest::OpenAListWithALongRow},
                      ChangeCase{"AddADiskFile", &RowChangeTest::AddADeepDiskFile},
                      ChangeCase{"DeleteTheLongRow", &RowChangeTest::DeleteTheLongRow},
                      ChangeCase{"EmptyTheList", &RowChangeTest::EmptyTheList}),
    CaseName());

// A grid given another font lays the same texts out in that font.
TEST_F(GridFontsFixture, AnotherFontMeasuresTheSameTextsAnew) {
  FillGrid(*list, {MakeRow("B", "mp3", "Disk", "+"), LongRow()});
  form->GridSetup();
  QFont larger = grid->font();
  larger.setPixelSize(26);
  grid->setFont(larger);

  form->GridSetup();

  ExpectNoCellClipped();
  ExpectNoColumnLoose();
}

struct ResizeCase {
  const char* label;
  int widthChange;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.label; }

class ResizeTest : public GridFontsFixture, public ::testing::WithParamInterface<ResizeCase> {};

// A new size gives the name column whatever is to spare; the others keep their widths, and a
// grid too narrow for its texts scrolls rather than clipping the names.
TEST_P(ResizeTest, NameColumnTakesTheWidthToSpare) {
  FillGrid(*list, {MakeRow("B", "mp3", "Disk", "+"), LongRow()});
  QCoreApplication::processEvents();
  std::array<int, kShownFields> before{};
  for (int column = 0; column < kShownFields; ++column) before[column] = grid->ColWidth(column);

  form->setMinimumSize(0, 0);
  form->resize(form->width() + GetParam().widthChange, form->height());
  QCoreApplication::processEvents();

  for (int column = 1; column < kShownFields; ++column)
    EXPECT_EQ(grid->ColWidth(column), before[column]) << column;
  ExpectNoCellClipped();
  EXPECT_GE(TotalWidth(), grid->viewport()->width());
  const int names = QFontMetrics(grid->font()).horizontalAdvance(LongRow().Name) + 6;
  if (grid->ColWidth(FieldName) > names) {
    EXPECT_EQ(TotalWidth(), grid->viewport()->width());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(ResizeCase{"Wider", 240}, ResizeCase{"Narrower", -60},
                                           ResizeCase{"TooNarrowForTheTexts", -600}),
                         CaseName());

}  // namespace

