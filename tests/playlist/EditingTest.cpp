// The move and delete commands: order of the rows, which row is current, what the counter shows,
// and that every row keeps its own tape name and ready mark.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/Pumping.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

namespace {

enum class Command { Up, Down, Top, Bottom, Delete };

struct EditCase {
  const char* label;
  int current;
  int selectBottom;  // delete: the bottom of the selected range
  Command command;
  QStringList order;
  int currentAfter;
  QString led;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.label; }

// P, Q, R, S: a disk VVS row, two rows of two tapes, a disk mp3 row.
std::vector<PlaylistRow> FourRows() {
  return {MakeRow("P", "vvs", "Disk", "+"), MakeRow("Q", "mp3", "Tape", "+", "TapeOne"),
          MakeRow("R", "wav", "Tape", "-", "TapeTwo"), MakeRow("S", "mp3", "Disk", "+")};
}

class EditingTest : public MainWindowFixture, public ::testing::WithParamInterface<EditCase> {
 protected:
  void Run(Command command) {
    switch (command) {
      case Command::Up: form->UpButtonClick(); break;
      case Command::Down: form->DownButtonClick(); break;
      case Command::Top: form->TopButtonClick(); break;
      case Command::Bottom: form->BottomButtonClick(); break;
      case Command::Delete: form->DeleteButtonClick(); break;
    }
  }
};

TEST_P(EditingTest, MovesWholeRowsAndShowsTheCurrentRow) {
  const EditCase& c = GetParam();
  FillGrid(*list, FourRows());
  SelectRows(*grid, c.current, c.selectBottom);
  form->LedShow(9, 9, 1);

  Run(c.command);

  EXPECT_EQ(Names(*list), c.order);
  EXPECT_EQ(list->Row(), c.currentAfter);
  EXPECT_EQ(Led(), c.led);
  for (const PlaylistRow& original : FourRows()) {
    for (int row = 1; row < list->RowCount(); ++row) {
      if (list->Cells(FieldName, row) != original.Name) continue;
      EXPECT_EQ(list->RowFields(row), original) << original.Name.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EditingTest,
    ::testing::Values(
        EditCase{"UpFromTwo", 2, 2, Command::Up, {"Q", "P", "R", "S"}, 1, "001:004"},
        EditCase{"UpFromFirst", 1, 1, Command::Up, {"P", "Q", "R", "S"}, 1, "009:009"},
        EditCase{"DownFromTwo", 2, 2, Command::Down, {"P", "R", "Q", "S"}, 3, "003:004"},
        EditCase{"DownFromLast", 4, 4, Command::Down, {"P", "Q", "R", "S"}, 4, "009:009"},
        EditCase{"TopFromThree", 3, 3, Command::Top, {"R", "P", "Q", "S"}, 3, "009:009"},
        EditCase{"TopFromFirst", 1, 1, Command::Top, {"P", "Q", "R", "S"}, 1, "009:009"},
        EditCase{"BottomFromThree", 3, 3, Command::Bottom, {"P", "Q", "S", "R"}, 3, "009:009"},
        EditCase{"BottomFromLast", 4, 4, Command::Bottom, {"P", "Q", "R", "S"}, 4, "009:009"},
        EditCase{"DeleteTwoToThree", 2, 3, Command::Delete, {"P", "S"}, 2, "002:002"},
        EditCase{"DeleteLast", 4, 4, Command::Delete, {"P", "Q", "R"}, 3, "003:003"},
        EditCase{"DeleteAll", 1, 4, Command::Delete, {""}, 1, ""}),
    CaseName());

// --- the keys of the edit and file menus, pressed on the window

class KeyTest : public MainWindowFixture {
 protected:
  // The window active with the grid in focus, as the user types; a dialog closed before gives
  // the window back its focus first.
  void Activate() {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == form.get(); }));
    grid->setFocus();
  }
  void Press(QKeyCombination key) { QTest::keyClick(grid, key.key(), key.keyboardModifiers()); }
};

struct KeyCase {
  const char* label;
  QKeyCombination key;
  int current;
  int selectBottom;
  QStringList order;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.label; }

class EditKeys : public KeyTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditKeys, DoWhatTheirMenuItemsDo) {
  const KeyCase& c = GetParam();
  FillGrid(*list, FourRows());
  SelectRows(*grid, c.current, c.selectBottom);
  Activate();
  Press(c.key);
  EXPECT_EQ(Names(*list), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeys,
    ::testing::Values(KeyCase{"CtrlUp", Qt::ControlModifier | Qt::Key_Up, 2, 2, {"Q", "P", "R", "S"}},
                      KeyCase{"CtrlDown", Qt::ControlModifier | Qt::Key_Down, 2, 2, {"P", "R", "Q", "S"}},
                      KeyCase{"DeleteTheSelectedRows", QKeyCombination(Qt::Key_Delete), 2, 3, {"P", "S"}}),
    CaseName());

// The menus name the keys beside their items.
TEST_F(MainWindowFixture, TheMenusShowTheKeys) {
  const struct {
    QAction* item;
    QMenu* menu;
    const char* keys;
  } items[] = {
      {form->ui->OpenListMn, form->ui->FilesMenu, "Ctrl+O"},
      {form->ui->SaveListMn, form->ui->FilesMenu, "Ctrl+S"},
      {form->ui->N9, form->ui->EditMenu, "Ctrl+Up"},
      {form->ui->N10, form->ui->EditMenu, "Ctrl+Down"},
      {form->ui->N14, form->ui->EditMenu, "Del"},
      {form->ui->PlayPauseMn, form->ui->PlayMenu, "Space"},
      {form->ui->PlayRowMn, form->ui->PlayMenu, "Return"},
  };
  for (const auto& c : items) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(c.item->shortcut(), QKeySequence(QString::fromLatin1(c.keys)));
    EXPECT_TRUE(c.menu->actions().contains(c.item));
    EXPECT_TRUE(form->ui->MainMenu1->actions().contains(c.menu->menuAction()));
  }
}

// Ctrl+O and Ctrl+S open the file dialogs of their menu items.
TEST_F(KeyTest, CtrlOAndCtrlSOpenAndSaveLists) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  FillGrid(*list, FourRows());
  for (const QKeyCombination key : {Qt::ControlModifier | Qt::Key_S, Qt::ControlModifier | Qt::Key_O}) {
    bool asked = false;
    Activate();
    AnswerNextFileDialog([&](QFileDialog* dialog) {
      asked = true;
      dialog->reject();
    });
    Press(key);
    EXPECT_TRUE(asked) << QKeySequence(key).toString().toStdString();
  }
}

TEST_F(MainWindowFixture, EmptyListStaysTheOneEmptyRowUnderEveryCommand) {
  for (auto command : {&MainWindow::UpButtonClick, &MainWindow::DownButtonClick, &MainWindow::TopButtonClick,
                       &MainWindow::BottomButtonClick, &MainWindow::DeleteButtonClick}) {
    (form.get()->*command)();
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->RowFields(1), PlaylistRow{});
  }
  EXPECT_EQ(Led(), "");
}

TEST_F(MainWindowFixture, DeletingRowsRemovesTheirReadyCopiesOnly) {
  FillGrid(*list, FourRows());
  const QDir copies(QString::fromStdString(Global.Settings.TempDir));
  QStringList names;
  for (int row = 1; row <= 4; ++row) {
    names << QFileInfo(TempCopyName(list->RowFields(row), Global.Settings.TempDir)).fileName();
    QFile file(copies.filePath(names.back()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  SelectRows(*grid, 1, 4);

  form->DeleteButtonClick();

  // P (VVS, ready) and Q (tape, ready) had copies; R is not ready; S is the user's own file.
  EXPECT_EQ(copies.entryList(QDir::Files), QStringList({names[2], names[3]}));
}

}  // namespace
