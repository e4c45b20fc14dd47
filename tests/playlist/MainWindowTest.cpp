// The shown main window: its caption, header, counter, the mouse in the grid, and a rendering
// that is not blank.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

#include <QMouseEvent>
#include <QScreen>
#include <QSet>

namespace {

TEST_F(MainWindowFixture, ShowingWritesTheHeaderAndTheStatusAndDarkensTheCounter) {
  const QStringList header = {"Название", "Тип", "Путь", "Носитель", "Размер", "+/-"};
  for (int column = 0; column < kShownFields; ++column)
    EXPECT_EQ(list->Cells(column, 0), header[column]);
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Путь");
  EXPECT_EQ(Led(), "");
  EXPECT_TRUE(form->ui->Play->isEnabled());
  EXPECT_FALSE(form->ui->Stop->isEnabled());
  EXPECT_EQ(form->ui->StatusBar1->Text(), "Ожидание команды...");
}

TEST_F(MainWindowFixture, WindowIsCentredOnTheScreenAtTheSizeItShows) {
  const QRect area = form->screen()->geometry();
  EXPECT_EQ(form->x(), area.x() + (area.width() - form->width()) / 2);
  EXPECT_EQ(form->y(), area.y() + (area.height() - form->height()) / 2);
}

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
  Global.ArvidMissing = c.arvidMissing;
  Global.Arvid.ArvidVersion = c.arvidVersion;
  Global.PlayerVersion = c.winAmpVersion;
  MainWindow form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
  EXPECT_EQ(form.ui->TapesButton->isEnabled(), c.arvidMissing == 0);
  Global.ArvidMissing = 0;
  Global.Arvid.ArvidVersion.clear();
  Global.PlayerVersion = "not found.";
}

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
  for (int column = 0; column < kShownFields; ++column) grid->SetColWidth(column, 10);
  const QPoint belowTheRows(5, grid->viewport()->height() - 2);
  const QPoint rightOfTheColumns(grid->viewport()->width() - 2,
                                 grid->visualRect(grid->model()->index(3, 0)).center().y());
  for (const QPoint& at : {belowTheRows, rightOfTheColumns}) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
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
  Press(*grid, Qt::LeftButton, grid->visualRect(grid->model()->index(0, 0)).center());
  EXPECT_EQ(Led(), "001:001");
}

TEST_F(MainWindowFixture, TransportButtonsAreOneGroupWithAtMostOneDown) {
  auto* ui = form->ui;
  ui->Next->setChecked(true);
  ui->PauseButton->setChecked(true);
  EXPECT_FALSE(ui->Next->isChecked());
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
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size();
}

TEST_F(MainWindowFixture, RendersTheWindowWithRowsAndCounter) {
  FillGrid(*list, FiveRows());
  form->GridSetup();
  list->SetRow(2);
  const QImage image = form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(DistinctColours(image), 20);
  // The LED panel shows lit segments: some pixels of the lit colour's hue.
  const QImage led = form->ui->Panel3->grab().toImage();
  EXPECT_GT(DistinctColours(led), 2);
  if (const char* out = std::getenv("LUMBRA_SCREENSHOT")) image.save(out);
}

}  // namespace
