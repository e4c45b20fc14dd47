// The shown main window: its caption, header, counter, the mouse in the grid, and a rendering
// that is not blank.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"
#include "app/WindowState.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QSet>

namespace {

TEST_F(MainWindowFixture, ShowingWritesTheHeaderAndTheStatusAndDarkensTheCounter) {
  const QStringList header = {"Название", "Тип", "Путь", "Носитель", "Размер", "+/-", "Имя ленты"};
  // The captions are read twice, as row 0 of the list's cells and, for one column, through the
  // model's header data that the view draws from.
  for (int column = 0; column < kShownFields; ++column)
    EXPECT_EQ(list->Cells(column, 0), header[column]);
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Путь");
  EXPECT_EQ(Led(), "");
  EXPECT_TRUE(form->ui->Play->isEnabled());
  EXPECT_FALSE(form->ui->Stop->isEnabled());
  EXPECT_EQ(form->ui->StatusBar1->Text(), "Ожидание команды...");
}

// The halves are rounded down as integers: a window 881 wide on a screen 1920 wide starts at (1920
// - 881) / 2 = 519. The size used is that of the shown window, so centring by an earlier size
// would fail.
TEST_F(MainWindowFixture, WindowIsCentredOnTheScreenAtTheSizeItShows) {
  const QRect area = form->screen()->geometry();
  EXPECT_EQ(form->x(), area.x() + (area.width() - form->width()) / 2);
  EXPECT_EQ(form->y(), area.y() + (area.height() - form->height()) / 2);
}

// Rows as a collection holds them: the header's captions are not all a column needs.
std::vector<PlaylistRow> CollectionRows() {
  std::vector<PlaylistRow> rows;
  for (const char* name : {"01 - Вступление", "02 - Песня о далёкой родине", "03 - Финал"}) {
    PlaylistRow row = MakeRow(name, "flac", "Disk", "+");
    row.Path = QStringLiteral("/home/user/Музыка/Исполнитель/1998 - Альбом/");
    row.Size = QStringLiteral("31457280");
    rows.push_back(row);
  }
  return rows;
}

// A column shows when it starts at or right of the viewport's left edge and ends within its width:
// in a viewport of 800, a column at 750 that is 60 wide ends at 810 and fails. The scroll bar is
// checked as well.
bool EveryColumnShows(StringGrid& grid) {
  const QHeaderView& header = *grid.horizontalHeader();
  for (int column = 0; column < kShownFields; ++column) {
    // QHeaderView gives a hidden section the size 0, and such a column has nothing to show.
    if (header.sectionSize(column) == 0) continue;
    const int right = header.sectionViewportPosition(column) + header.sectionSize(column);
    if (header.sectionViewportPosition(column) < 0 || right > grid.viewport()->width()) return false;
  }
  return !grid.horizontalScrollBar()->isVisible();
}

// Today's window is opened at a size where no column hides behind a scroll bar.
TEST_F(MainWindowFixture, OpensAtASizeThatShowsEveryColumn) {
  FillGrid(*list, CollectionRows());
  grid->LayOutColumns();
  // Resize and layout events still waiting are handled here, before the columns are measured.
  QApplication::processEvents();
  EXPECT_TRUE(EveryColumnShows(*grid)) << form->width() << "x" << form->height();
}

// --- the window's size, place and widened columns from one start to the next

class WindowStateTest : public ::testing::Test {
 protected:
  // Saved state goes to a folder of this test's own, so a test starts without any and the user's
  // own file is not touched. The variable must be set before the first Start().
  void SetUp() override {
    ASSERT_TRUE(state.isValid());
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
  }
  // This runs before the member folder is destroyed, so the variable does not outlive the folder
  // it names.
  void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

  // A window as a start makes it: the list filled, then shown.
  std::unique_ptr<MainWindow> Start() {
    // The order matters: the rows must be there for the columns to be measured by their texts, and
    // the saved state is restored before the window is shown. The caller owns the window, and
    // letting go of it ends that start.
    auto window = std::make_unique<MainWindow>();
    FillGrid(window->List(), CollectionRows());
    RestoreWindowState(*window);
    window->show();
    window->Grid()->LayOutColumns();
    QApplication::processEvents();
    return window;
  }

  QTemporaryDir state;
};

TEST_F(WindowStateTest, SizePlaceAndWidenedColumnsAreKeptForTheNextStart) {
  EXPECT_EQ(WindowStatePath(), state.path() + QStringLiteral("/lumbra/window"));
  QRect shownAt;
  int sizeWidth = 0;
  {
    std::unique_ptr<MainWindow> first = Start();
    // An uneven offset and size, unlike what a centred new window would have, so the second window
    // can hardly match by chance.
    first->setGeometry(QRect(first->screen()->availableGeometry().topLeft() + QPoint(17, 23), QSize(880, 530)));
    QApplication::processEvents();
    // The user drags the size column's edge wider.
    QHeaderView& header = *first->Grid()->horizontalHeader();
    // The new width is taken from the measured one, so it is 40 wider than the texts need whatever
    // the font.
    sizeWidth = header.sectionSize(FieldSize) + 40;
    header.resizeSection(FieldSize, sizeWidth);
    // The geometry is noted while the window is still shown; saving comes after close(), so it has
    // to work on a closed window.
    shownAt = first->geometry();
    first->close();
    SaveWindowState(*first);
  }
  ASSERT_TRUE(QFileInfo::exists(WindowStatePath()));
  std::unique_ptr<MainWindow> second = Start();
  EXPECT_EQ(second->geometry(), shownAt);
  EXPECT_EQ(second->Grid()->ColWidth(FieldSize), sizeWidth);
  second->List().SetCells(FieldSize, 1, QStringLiteral("9"));  // a new layout keeps it too
  second->Grid()->LayOutColumns();
  EXPECT_EQ(second->Grid()->ColWidth(FieldSize), sizeWidth);
}

// A column the user narrowed gets its texts' width back; what is not a state file is left alone.
TEST_F(WindowStateTest, ANarrowedColumnAndADamagedFileLeaveTheWindowAsItOpens) {
  // The size of a start without a saved state, taken before this test saves one. The temporary
  // window is gone at the end of this line.
  const QSize opensAt = Start()->size();
  {
    std::unique_ptr<MainWindow> first = Start();
    QHeaderView& header = *first->Grid()->horizontalHeader();
    // This is the width the texts need. Half of it is too narrow, so the next layout must bring
    // back the full width: 300 cut to 150 becomes 300 again.
    const int measured = header.sectionSize(FieldPath);
    header.resizeSection(FieldPath, measured / 2);
    first->Grid()->LayOutColumns();
    EXPECT_EQ(header.sectionSize(FieldPath), measured);
    SaveWindowState(*first);
  }
  // Malformed geometry with only two widths, 102400 bytes of "x", and widths that are zero or
  // negative. After each, the window must open at its usual size with every column in view.
  for (const QByteArray& damaged :
       {QByteArray("geometry=!!!\ncolumns=1,2\n"), QByteArray(100 * 1024, 'x'),
        QByteArray("columns=0,0,0,0,-5,0\n")}) {
    // SaveWindowState above has already made the folder, and opening for writing empties the old
    // file. It is closed before Start() so that the new window reads all the bytes.
    QFile file(WindowStatePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    std::unique_ptr<MainWindow> window = Start();
    EXPECT_EQ(window->size(), opensAt);
    EXPECT_TRUE(EveryColumnShows(*window->Grid()));
  }
}

// arvidMissing is 0 when Arvid was found, and "not found." is the version text that stands for no
// player.
struct CaptionCase {
  const char* label;
  int arvidMissing;
  const char* arvidVersion;
  const char* winAmpVersion;
  const char* caption;
};

void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.label; }

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, CaptionCarriesTheVersionsFound) {
  const CaptionCase& c = GetParam();
  // These globals must be set before the window is built and shown, because the caption is checked
  // straight after that.
  Global.ArvidMissing = c.arvidMissing;
  Global.Arvid.ArvidVersion = c.arvidVersion;
  Global.PlayerVersion = c.winAmpVersion;
  MainWindow form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
  EXPECT_EQ(form.ui->TapesButton->isEnabled(), c.arvidMissing == 0);
  // The globals outlive this test, so they are put back for the next one. The checks above are
  // EXPECT and not ASSERT, so this part is reached even when one fails.
  Global.ArvidMissing = 0;
  Global.Arvid.ArvidVersion.clear();
  Global.PlayerVersion = "not found.";
}

// Without Arvid its part and the "+" drop out of the caption; without a player the part stays and
// says in Russian that none was found.
INSTANTIATE_TEST_SUITE_P(
    Versions, CaptionTest,
    ::testing::Values(
        CaptionCase{"BothFound", 0, "2.0", "mpv 0.35.1", "Lumbra 0.7b = Arvid 2.0 + mpv 0.35.1"},
        CaptionCase{"NoArvid", 1, "", "mpv 0.35.1", "Lumbra 0.7b = mpv 0.35.1"},
        CaptionCase{"BusPlayer", 0, "2.0", "VLC media player",
                    "Lumbra 0.7b = Arvid 2.0 + VLC media player"},
        CaptionCase{"NoPlayer", 0, "2.0", "not found.",
                    "Lumbra 0.7b = Arvid 2.0 + проигрыватель не найден"}),
    CaseName());

// The events go to the viewport, which is where an item view gets its mouse input. sendEvent
// returns after the event was handled, so the results can be checked at once. On release no button
// is held any more, hence Qt::NoButton.
void Press(StringGrid& grid, Qt::MouseButton button, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), button,
                    button, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), button,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &release);
}

std::vector<PlaylistRow> FiveRows() {
  std::vector<PlaylistRow> rows;
  for (const char* name : {"A", "B", "C", "D", "E"}) rows.push_back(MakeRow(name, "mp3", "Disk", "+"));
  return rows;
}

TEST_F(MainWindowFixture, RightPressSelectsTheRowUnderThePointer) {
  FillGrid(*list, FiveRows());
  // Model rows count from 0 without the captions and list rows count the captions as row 0, so
  // model row 2 is list row 3 and the counter reads "003:005".
  const QPoint rowThree = grid->visualRect(grid->model()->index(2, 0)).center();
  Press(*grid, Qt::RightButton, rowThree);
  EXPECT_EQ(list->Row(), 3);
  EXPECT_EQ(list->Selection().Top, 3);
  EXPECT_EQ(list->Selection().Bottom, 3);
  EXPECT_EQ(Led(), "003:005");
}

// The selection stays as well: delete acts on the rows shown selected.
TEST_F(MainWindowFixture, PressOutsideTheCellsChangesNothing) {
  FillGrid(*list, FiveRows());
  // Narrow columns leave free space to the right of the last one, and five rows leave some below.
  for (int column = 0; column < kShownFields; ++column) grid->SetColWidth(column, 10);
  const QPoint belowTheRows(5, grid->viewport()->height() - 2);
  // This point is level with the fourth row, which is not selected, so a press that wrongly took
  // the row by height alone would change the selection.
  const QPoint rightOfTheColumns(grid->viewport()->width() - 2,
                                 grid->visualRect(grid->model()->index(3, 0)).center().y());
  for (const QPoint& at : {belowTheRows, rightOfTheColumns}) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
      // Selection and counter are set anew for each press. With the counter dark, any update
      // caused by the press would show.
      SelectRows(*grid, 2, 3);
      form->LedOff();
      Press(*grid, button, at);
      EXPECT_EQ(Led(), "") << button;
      EXPECT_EQ(list->Row(), 2) << button << " at " << at.x() << "," << at.y();
      EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2) << button;
      EXPECT_EQ(list->Selection().Bottom, 3) << button;
    }
  }
}

TEST_F(MainWindowFixture, SettingTheCurrentRowFromCodeUpdatesTheCounter) {
  FillGrid(*list, FiveRows());
  list->SetRow(4);
  EXPECT_EQ(Led(), "004:005");
}

TEST_F(MainWindowFixture, ClickIntoTheEmptyListShowsOneOfOne) {
  // The empty list still has one empty row, so model row 0 exists and can be clicked.
  Press(*grid, Qt::LeftButton, grid->visualRect(grid->model()->index(0, 0)).center());
  EXPECT_EQ(Led(), "001:001");
}

TEST_F(MainWindowFixture, TransportButtonsAreOneGroupWithAtMostOneDown) {
  auto* ui = form->ui;
  ui->Next->setChecked(true);
  ui->PauseButton->setChecked(true);
  EXPECT_FALSE(ui->Next->isChecked());
  // A strictly exclusive QButtonGroup ignores unchecking its checked button, so this also requires
  // that the group can have none down.
  ui->PauseButton->setChecked(false);
  EXPECT_FALSE(ui->Play->isChecked() || ui->Stop->isChecked() || ui->Next->isChecked() ||
               ui->PauseButton->isChecked());
}

TEST_F(MainWindowFixture, ListCommandsIncludingTheListFilesGoOffAndOnTogether) {
  auto* ui = form->ui;
  form->SetListCommandsEnabled(false);
  EXPECT_FALSE(ui->OpenListMn->isEnabled() || ui->SaveListMn->isEnabled() ||
               ui->SaveListAsMn->isEnabled() || ui->DeleteButton->isEnabled());
  form->SetListCommandsEnabled(true);
  EXPECT_TRUE(ui->OpenListMn->isEnabled() && ui->SaveListMn->isEnabled() &&
              ui->SaveListAsMn->isEnabled() && ui->DeleteButton->isEnabled() &&
              ui->N20->isEnabled());
}

// Counts the distinct colours of a rendering: a blank or failed one has one or two.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  // Every second pixel in both directions is read, a quarter of the image, so the result is a
  // lower bound on the colours.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size();
}

TEST_F(MainWindowFixture, RendersTheWindowWithRowsAndCounter) {
  FillGrid(*list, FiveRows());
  form->GridSetup();
  // Setting the row lights the counter, which the check of the panel below depends on.
  list->SetRow(2);
  const QImage image = form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(DistinctColours(image), 20);
  // The LED panel shows lit segments: some pixels of the lit colour's hue.
  const QImage led = form->ui->Panel3->grab().toImage();
  EXPECT_GT(DistinctColours(led), 2);
  // The picture is saved only when the variable names a file; the test's result does not depend on
  // it.
  if (const char* out = std::getenv("LUMBRA_SCREENSHOT")) image.save(out);
}

}  // namespace
