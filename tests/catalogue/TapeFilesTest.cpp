// Files gathered on a tape become play-list rows: how an entry is split, where the rows go, and
// the whole road through the main window's "Ленты" button and "Найти на лентах" item.
#include <QAction>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "playlist/PlaylistModel.h"
#include "playlist/TapeFiles.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Checks how gathered tape entries become play-list rows on three levels: TapeFileRow alone,
// AddTapeFiles on a bare PlaylistModel, and the main window's commands over the real dialogs.
// Split and Row build the rows to expect or to start from. Entries in the model begin at row 1, so
// RowCount is one more than their number, and an empty list still holds one blank entry. The
// command tests queue AnswerBrowser before RunTapeCommand, which does not return until the dialogs
// are closed.
struct RowCase {
  const char* label;
  const char* path;
  const char* size;
  PlaylistRow row;  // without Medium, Ready and TapeName
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.label; }

class TapeFileRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(TapeFileRowTest, SplitsTheFileNameAtItsLastDot) {
  const RowCase& c = GetParam();
  // The case holds just the fields that come from the path; those filled below follow the same
  // rule for all cases.
  PlaylistRow expected = c.row;
  expected.Size = c.size;
  expected.Medium = "Tape";
  expected.Ready = "-";
  expected.TapeName = "Рок 1998";
  EXPECT_EQ(TapeFileRow(QString::fromUtf8(c.path), c.size, "Рок 1998"), expected);
}

// The type is given without its dot and the path with its closing backslash; fields not set here
// keep their defaults.
PlaylistRow Split(const char* name, const char* type, const char* path) {
  PlaylistRow row;
  row.Name = QString::fromUtf8(name);
  row.Type = type;
  row.Path = QString::fromUtf8(path);
  return row;
}

// The dot is looked for in the file name alone: in "\A.B\README" the folder's dot must not split
// anything, so the type is empty and the path is "\A.B\". With several dots the last one counts,
// so "a.b.mp3" gives "a.b" and "mp3".
INSTANTIATE_TEST_SUITE_P(
    Entries, TapeFileRowTest,
    ::testing::Values(RowCase{"InAFolder", "\\A\\ONE.MP3", "10", Split("ONE", "MP3", "\\A\\")},
                      RowCase{"AtTheRoot", "\\TWO.WAV", "20", Split("TWO", "WAV", "\\")},
                      RowCase{"SeveralDots", "\\a.b.mp3", "1", Split("a.b", "mp3", "\\")},
                      RowCase{"NoDot", "\\A\\README", "5", Split("README", "", "\\A\\")},
                      RowCase{"DotOnlyInAFolder", "\\A.B\\README", "5", Split("README", "", "\\A.B\\")},
                      RowCase{"Cyrillic", "\\Рок\\Песня.mp3", "7", Split("Песня", "mp3", "\\Рок\\")},
                      RowCase{"SizeAboveTwoGiB", "\\big.wav", "3000000000", Split("big", "wav", "\\")}),
    CaseName());

struct ReuseCase {
  const char* label;
  // Holds at least one row in each case; the empty list is written as a single blank row, as the
  // model itself keeps it.
  std::vector<PlaylistRow> before;
  int rowsAfter;  // entries after adding two
};

void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.label; }

class TapeFilesReuseTest : public ::testing::TestWithParam<ReuseCase> {};

PlaylistRow Row(const char* name, const char* type) {
  PlaylistRow row = Split(name, type, "/music/");
  row.Medium = "Disk";
  return row;
}

TEST_P(TapeFilesReuseTest, TakesOnlyARowWithoutNameAndTypeForTheEmptyList) {
  PlaylistModel list;
  list.ReplaceEntries(GetParam().before);
  ASSERT_TRUE(AddTapeFiles(list, {{"\\a.mp3", "1"}, {"\\b.mp3", "2"}}, "T"));
  // Row 0 is not an entry, so one is taken off the count.
  ASSERT_EQ(list.RowCount() - 1, GetParam().rowsAfter);
  EXPECT_EQ(list.Cells(FieldName, list.RowCount() - 2), "a");
  EXPECT_EQ(list.Cells(FieldName, list.RowCount() - 1), "b");
  EXPECT_EQ(list.Row(), 1);  // the current row stays
  // Compares the rows that were there before, up to rowsAfter - 2, the number that should survive.
  // For the empty list that is 0, so the blank row that was reused is not compared.
  for (int row = 1; row <= static_cast<int>(GetParam().before.size()) &&
                    row <= GetParam().rowsAfter - 2;
       ++row)
    EXPECT_EQ(list.RowFields(row), GetParam().before[row - 1]) << row;
}

// The blank row is reused, so 1 row and 2 files give 2. A row with just a type or just a name
// counts as filled, and 1 + 2 gives 3.
INSTANTIATE_TEST_SUITE_P(
    Lists, TapeFilesReuseTest,
    ::testing::Values(ReuseCase{"Empty", {PlaylistRow{}}, 2},
                      ReuseCase{"OnlyATypeIsARealRow", {Row("", "mp3")}, 3},
                      ReuseCase{"OnlyANameIsARealRow", {Row("README", "")}, 3},
                      ReuseCase{"TwoRows", {Row("x", "mp3"), Row("y", "wav")}, 4}),
    CaseName());

TEST(TapeFilesAdding, AddsNothingFromAnEmptyLowerList) {
  PlaylistModel list;
  EXPECT_FALSE(AddTapeFiles(list, {}, "T"));
  // Row 0 and the one blank entry of a fresh list: the call has changed nothing.
  EXPECT_EQ(list.RowCount(), 2);
}

// The main window's tape command over a real browser and tape list.
class TapesCommandTest : public CatalogueTest,
                         public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    form = std::make_unique<MainWindow>();
    // The global borrows the window that form owns, so it is valid only until TearDown.
    TheMainWindow = form.get();
    form->show();
  }
  void TearDown() override {
    // Cleared before the window is destroyed, so that the global never points to a dead window;
    // the fixture goes last because the window was built on top of it.
    TheMainWindow = nullptr;
    form.reset();
    CatalogueTest::TearDown();
  }

  // Picks the first tape, double-clicks the named entries of its root and leaves by "Выход".
  void AnswerBrowser(const QStringList& names) {
    WhenShown(TheTapeList, [names] {
      TheTapeList->findChild<QPushButton*>("Button1")->click();
      WhenShown(TheTapeBrowser, [names] {
        auto* tree = TheTapeBrowser->findChild<QTreeWidget*>("TreeView");
        // Follows the order of names and not that of the tape, so a test can tell the order of
        // gathering from the order of listing. A name missing from the root is passed over without
        // an error.
        for (const QString& name : names) {
          QTreeWidgetItem* root = tree->topLevelItem(0);
          for (int child = 0; child < root->childCount(); ++child)
            if (root->child(child)->text(0) == name)
              CatalogueTest::DoubleClick(tree, tree->visualItemRect(root->child(child)).center());
        }
        TheTapeBrowser->findChild<QToolButton*>("SpeedButton2")->click();
      });
    });
  }

  void RunTapeCommand() {
    // The parameter is the object name of the control to use, so both ways into the command run
    // through the same tests.
    if (std::string(GetParam()) == "TapesButton")
      form->findChild<QToolButton*>("TapesButton")->click();
    else
      form->findChild<QAction*>("TapeSearchMn")->trigger();
  }

  std::unique_ptr<MainWindow> form;
};

TEST_P(TapesCommandTest, AppendsTheGatheredFilesAsTapeRowsWithTheTapesName) {
  arvid.AddTape("Jazz", {{"\\one.mp3", "1"}, {"\\two.wav", "22"}});
  PlaylistModel& list = form->List();
  list.ReplaceEntries({Row("disk", "mp3")});
  // The reverse of the tape's order; the new rows below must come as they were clicked.
  AnswerBrowser({"two.wav", "one.mp3"});
  RunTapeCommand();
  // Row 0, the disk row and the two files.
  ASSERT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.Cells(FieldName, 1), "disk");
  PlaylistRow two = Split("two", "wav", "\\");
  two.Medium = "Tape";
  // The content "22" is two characters long.
  two.Size = "2";
  two.Ready = "-";
  two.TapeName = "Jazz";
  EXPECT_EQ(list.RowFields(2), two);
  EXPECT_EQ(list.Cells(FieldName, 3), "one");
  EXPECT_EQ(list.Cells(FieldTapeName, 3), "Jazz");
}

TEST_P(TapesCommandTest, AddsNothingWhenTheTapeListIsCancelled) {
  arvid.AddTape("Jazz", {{"\\one.mp3", "1"}});
  // Only the tape list is answered: after a cancel the browser must close by itself, or the
  // command would not return.
  WhenShown(TheTapeList, [] { TheTapeList->findChild<QPushButton*>("Button2")->click(); });
  RunTapeCommand();
  EXPECT_EQ(form->List().RowCount(), 2);
  EXPECT_TRUE(form->List().Cells(FieldName, 1).isEmpty());
}

TEST_F(TapesCommandTest, WithoutTheArvidSoftwareTheMenuItemSaysSoAndAddsNothing) {
  // As a TEST_F this has no parameter, so it must not call RunTapeCommand, which reads one.
  Global.ArvidMissing = 1;
  // Even with the list commands switched on the button stays disabled, while the menu item stays
  // enabled so that it can show the message.
  form->SetListCommandsEnabled(true);
  EXPECT_FALSE(form->findChild<QToolButton*>("TapesButton")->isEnabled());
  EXPECT_TRUE(form->findChild<QAction*>("TapeSearchMn")->isEnabled());
  form->findChild<QAction*>("TapeSearchMn")->trigger();
  EXPECT_EQ(boxes, std::vector<std::string>({"Ошибка!|Arvid не установлен!"}));
  EXPECT_EQ(form->List().RowCount(), 2);
  Global.ArvidMissing = 0;
}

INSTANTIATE_TEST_SUITE_P(Commands, TapesCommandTest,
                         ::testing::Values("TapesButton", "TapeSearchMn"), CaseName());

}  // namespace
