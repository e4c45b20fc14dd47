// The tape browser through its window over simulated tapes: choosing and opening a tape, the
// tree, the popup, gathering files, and what it leaves behind.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "playback/PlayState.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/CaseName.h"

namespace {

using arvidsim::testing::TapeContent;

// Runs the modal browser window from inside its own event loop. Browse queues an answer for the
// tape list, that answer queues the test's act for the browser, and exec then blocks until act
// leaves. The free helpers look widgets up by object name and turn backslash paths into tree
// items, mouse points and lists that are easy to compare. Results are read from the window's
// LowerList, from the log of library calls and from the recorded message boxes. The record tests
// at the end need no window: they decode records built byte by byte.
QTreeWidget* Tree() { return TheTapeBrowser->findChild<QTreeWidget*>("TreeView"); }
QTreeWidget* Lower() { return TheTapeBrowser->findChild<QTreeWidget*>("StringGridT"); }
QMenu* TreePopup() { return TheTapeBrowser->findChild<QMenu*>("Popup1"); }

// The node at a path below the root ("" is the root).
QTreeWidgetItem* Node(const QString& path) {
  QTreeWidgetItem* node = Tree()->topLevelItem(0);
  // SkipEmptyParts drops the empty piece before the leading backslash, so "\A\B" gives A and B,
  // and "" gives no step at all, which leaves the root.
  for (const QString& name : path.split('\\', Qt::SkipEmptyParts)) {
    QTreeWidgetItem* next = nullptr;
    // A name that is not found leaves node null, and the null check carries that through the
    // remaining names to the result. Folders are filled when they are expanded, so a path below a
    // closed folder gives null until its parents have been opened in order.
    for (int child = 0; node && child < node->childCount(); ++child)
      if (node->child(child)->text(0) == name) next = node->child(child);
    node = next;
  }
  return node;
}

// Counts the parents above the node: 0 for the root, 1 for "\A", 2 for "\A\B". The node must not
// be null.
int Depth(const QTreeWidgetItem* node) {
  int depth = 0;
  for (; node->parent(); node = node->parent()) ++depth;
  return depth;
}

// The expand button lies in the indentation of the node's level, left of its text.
void PressExpandButton(QTreeWidgetItem* node) {
  // Aims at the middle of the node's own indentation column. With an indentation of 20, a node at
  // depth 1 has the column 20 to 40, and (1 * 2 + 1) * 20 / 2 gives 30. Multiplying before halving
  // keeps the half column in whole numbers.
  const QPoint point((Depth(node) * 2 + 1) * Tree()->indentation() / 2,
                     Tree()->visualItemRect(node).center().y());
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, point);
}

// Hides the popup again at once. The menu keeps its actions while hidden, so tests read and
// trigger them afterwards without a menu open over the tree.
void RightPress(QTreeWidgetItem* node) {
  const QPoint point = Tree()->visualItemRect(node).center();
  QTest::mousePress(Tree()->viewport(), Qt::RightButton, {}, point);
  QTest::mouseRelease(Tree()->viewport(), Qt::RightButton, {}, point);
  TreePopup()->hide();
}

// Gives the raw action text, in which an ampersand is a mnemonic mark; the test with ampersands in
// names reads iconText instead.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* item : menu->actions()) captions << item->text();
  return captions;
}

// Keeps the order of the tree, so comparing with a list checks the sorting of the items as well as
// their names. The node must not be null.
QStringList Children(const QTreeWidgetItem* node) {
  QStringList names;
  for (int child = 0; child < node->childCount(); ++child) names << node->child(child)->text(0);
  return names;
}

// Leaves the sizes out; tests that care about sizes compare LowerList itself.
QStringList LowerPaths() {
  QStringList paths;
  for (const TapeSelectionEntry& entry : TheTapeBrowser->LowerList()) paths << entry.Path;
  return paths;
}

// Leaving this way makes exec return 1, and the gathered list can still be read after that.
void Leave() { TheTapeBrowser->findChild<QToolButton*>("SpeedButton2")->click(); }

class TapeBrowserTest : public CatalogueTest {
 protected:
  // Shows the browser as the play list does, picks row tapeRow of the tape list (0 = first) and
  // runs act in the browser, which should leave it.
  // A test that fails inside act may not have left: the browser is closed for it then.
  int Browse(int tapeRow, std::function<void()> act) {
    // Must be queued before exec, which blocks until the browser closes. The browser brings up the
    // tape list from within its own exec, so the list is answered first and the browser second.
    WhenShown(TheTapeList, [tapeRow, act] {
      QTableView* list = TheTapeList->findChild<QTableView*>("TapeList");
      list->setCurrentIndex(list->model()->index(tapeRow, 0));
      TheTapeList->findChild<QPushButton*>("Button1")->click();
      WhenShown(TheTapeBrowser, [act] {
        act();
        // A failing ASSERT returns from act alone, so control still reaches this check. Without it
        // exec would keep waiting for a window nobody closes.
        if (TheTapeBrowser->isVisible()) TheTapeBrowser->done(0);
      });
    });
    return TheTapeBrowser->exec();
  }

  // Calls of the libraries that succeeded with this argument (none: without arguments).
  int Count(const std::string& call, const std::string& argument = "") const {
    const std::vector<std::string> log = arvid.CallLog();
    // Builds the whole log line, for example AvdOpenDirectory "\A" -> 0. Since whole lines are
    // compared, calls with another result or another argument are not counted.
    const std::string line = argument.empty() ? call + " -> 0" : call + " \"" + argument + "\" -> 0";
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }

  void AddMusicTape() {
    // The contents are 1, 2 and 3 characters long, which makes the sizes "1", "2" and "3" in the
    // gathered list and tells the files apart.
    arvid.AddTape("Music", {{"\\A\\x.mp3", "x"}, {"\\A\\y.mp3", "yy"}, {"\\b.wav", "bbb"}});
  }
};

TEST_F(TapeBrowserTest, CancellingTheTapeListClosesTheBrowserWithTwo) {
  AddMusicTape();
  WhenShown(TheTapeList, [] { TheTapeList->findChild<QPushButton*>("Button2")->click(); });
  // No answer is queued for the browser itself: cancelling the list has to end exec without
  // further input.
  EXPECT_EQ(TheTapeBrowser->exec(), 2);
  EXPECT_TRUE(TheTapeBrowser->LowerList().empty());
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(TapeBrowserTest, OpensATapeOfTheSecondFolderAndShowsItsRootExpanded) {
  // The last value puts the catalogue into the second folder, the one that CataloguePath("Second",
  // 1) names below.
  arvid.AddTape("Second", {{"\\Sub\\s.mp3", "s"}, {"\\t.mp3", "t"}}, {0, "", 1});
  arvid.StartCallLog();
  QTreeWidgetItem* root = nullptr;
  EXPECT_EQ(Browse(0, [&] {
              root = Tree()->topLevelItem(0);
              ASSERT_NE(root, nullptr);
              EXPECT_EQ(root->text(0), "Second");
              EXPECT_TRUE(root->isExpanded());
              EXPECT_EQ(Children(root), QStringList({"Sub", "t.mp3"}));
              // Sub has not been read yet and so has no child items; without this policy Qt would
              // draw no expand button for it, and it could not be opened.
              EXPECT_EQ(root->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
              EXPECT_FALSE(root->child(0)->isExpanded());
              EXPECT_EQ(TheTapeBrowser->windowTitle(), "Лента Second");
              EXPECT_EQ(TheTapeBrowser->findChild<QLabel*>("StatusPanel2")->text(), "Second");
              Leave();
            }),
            1);
  EXPECT_EQ(Count("AvdOpenTape", arvid.CataloguePath("Second", 1)), 1);
}

// Catalogues copied from DOS media are named in upper case: listed, chosen and browsed alike.
TEST_F(TapeBrowserTest, BrowsesACatalogueNamedInUpperCase) {
  arvid.AddTape("ROCK", {{"\\A\\x.mp3", "x"}, {"\\b.wav", "bb"}});
  const std::string upper = arvid.AvtDir() + "ROCK.AVT";
  // Only the file on disk gets the new name. The count below then proves that the browser opens
  // the path as it was found, not one rebuilt with a lower-case extension.
  std::filesystem::rename(arvid.CataloguePath("ROCK"), upper);
  arvid.StartCallLog();
  EXPECT_EQ(Browse(0, [] {
              ASSERT_NE(Tree()->topLevelItem(0), nullptr);
              EXPECT_EQ(Tree()->topLevelItem(0)->text(0), "ROCK");
              EXPECT_EQ(Children(Tree()->topLevelItem(0)), QStringList({"A", "b.wav"}));
              CatalogueTest::DoubleClick(Tree(), Tree()->visualItemRect(Node("\\b.wav")).center());
              Leave();
            }),
            1);
  EXPECT_EQ(Count("AvdOpenTape", upper), 1);
  EXPECT_EQ(TheTapeBrowser->LowerList(), std::vector<TapeSelectionEntry>({{"\\b.wav", "2"}}));
}

TEST_F(TapeBrowserTest, ExpandsAndCollapsesOnlyByItsButtonReadingTheFolderAtEachExpansion) {
  arvid.AddTape("Deep", {{"\\A\\B\\c.mp3", "c"}});
  Browse(0, [this] {
    // Starts the log after the tape is open, so that the counts cover what the keys and clicks do.
    arvid.StartCallLog();
    QTreeWidgetItem* folder = Node("\\A");
    // Plus, asterisk, the right arrow and a double click all expand a branch in a plain QTreeView;
    // here each must leave the folder closed.
    for (char key : {'+', '*'}) {
      Tree()->setCurrentItem(folder);
      QTest::keyClick(Tree(), key);
    }
    QTest::keyClick(Tree(), Qt::Key_Right);
    CatalogueTest::DoubleClick(Tree(), Tree()->visualItemRect(folder).center());
    EXPECT_FALSE(folder->isExpanded());
    EXPECT_EQ(Count("AvdOpenDirectory", "\\A"), 1);  // the double click added the folder
    EXPECT_EQ(LowerPaths(), QStringList({"\\A\\B\\c.mp3"}));
    // A fresh log keeps the reading done by the double click out of the count of expansions below.
    arvid.StartCallLog();

    PressExpandButton(folder);
    ASSERT_TRUE(folder->isExpanded());
    PressExpandButton(Node("\\A\\B"));
    EXPECT_TRUE(Node("\\A\\B")->isExpanded());
    PressExpandButton(folder);
    EXPECT_FALSE(folder->isExpanded());
    PressExpandButton(folder);
    EXPECT_TRUE(folder->isExpanded());
    // The folder was pressed three times: open, close, open. Two expansions mean two readings, and
    // closing reads nothing.
    EXPECT_EQ(Count("AvdOpenDirectory", "\\A"), 2);
    EXPECT_FALSE(Node("\\A\\B")->isExpanded());  // read afresh, collapsed
    // The same point PressExpandButton works out for depth 1: one and a half indentations from the
    // left.
    const QPoint button(Tree()->indentation() * 3 / 2, Tree()->visualItemRect(folder).center().y());
    CatalogueTest::DoubleClick(Tree(), button);
    EXPECT_EQ(LowerPaths().size(), 1);  // a double click on the button adds nothing
    Leave();
  });
}

TEST_F(TapeBrowserTest, PopupOffersTheNodeItsFoldersAndTheWholeTape) {
  arvid.AddTape("T", {{"\\X\\Y\\Z\\z.mp3", "z"}, {"\\X\\w.mp3", "w"}});
  Browse(0, [] {
    EXPECT_EQ(Captions(TreePopup()), QStringList({"Копировать"}));
    // The order matters: Y becomes an item when X is expanded, and Z when Y is, so Node would give
    // null for them any earlier.
    PressExpandButton(Node("\\X"));
    PressExpandButton(Node("\\X\\Y"));
    RightPress(Node("\\X\\Y\\Z"));
    // The entries climb from the pressed node to the first level and end with the whole tape, so
    // index 0 is Z and index 2 is X.
    EXPECT_EQ(Captions(TreePopup()), QStringList({"Z", "Y", "X", "Все"}));
    EXPECT_EQ(TreePopup()->defaultAction()->text(), "Z");
    EXPECT_EQ(Tree()->currentItem(), Node("\\X\\Y\\Z"));
    TreePopup()->actions()[0]->trigger();
    EXPECT_EQ(LowerPaths(), QStringList({"\\X\\Y\\Z\\z.mp3"}));
    // Adding X walks its whole subtree and appends to what is there. The file already gathered
    // through Z is listed a second time, since duplicates are kept.
    TreePopup()->actions()[2]->trigger();
    EXPECT_EQ(LowerPaths(), QStringList({"\\X\\Y\\Z\\z.mp3", "\\X\\Y\\Z\\z.mp3", "\\X\\w.mp3"}));
    RightPress(Tree()->topLevelItem(0));
    EXPECT_EQ(Captions(TreePopup()), QStringList({"Все"}));
    Leave();
  });
}

TEST_F(TapeBrowserTest, NamesWithAnAmpersandShowAsTheyAreAndAddTheirOwnPath) {
  arvid.AddTape("T", {{"\\R&B\\Soul & Funk.mp3", "s"}});
  Browse(0, [] {
    PressExpandButton(Node("\\R&B"));
    RightPress(Node("\\R&B\\Soul & Funk.mp3"));
    ASSERT_EQ(TreePopup()->actions().size(), 3);
    // iconText strips mnemonic marks and turns a doubled ampersand into a single one. A menu text
    // of plain "R&B" would come out as "RB", so this checks the name as the user sees it.
    EXPECT_EQ(TreePopup()->actions()[0]->iconText(), "Soul & Funk.mp3");
    EXPECT_EQ(TreePopup()->actions()[1]->iconText(), "R&B");
    // The path must be built from the node's real name and not from the menu text with its
    // mnemonic escaping.
    TreePopup()->actions()[1]->trigger();
    EXPECT_EQ(LowerPaths(), QStringList({"\\R&B\\Soul & Funk.mp3"}));
    Leave();
  });
}

TEST_F(TapeBrowserTest, TheWholeTapeIsAddedDepthFirstInListingOrder) {
  AddMusicTape();
  Browse(0, [] {
    TreePopup()->actions()[0]->trigger();  // "Копировать" before any right press
    RightPress(Tree()->topLevelItem(0));
    TreePopup()->actions()[0]->trigger();  // "Все"
    Leave();
  });
  // Two rounds of the same three files, one from each trigger. The files of folder A come before
  // b.wav because the walk enters a folder where the listing names it.
  const std::vector<TapeSelectionEntry> expected = {
      {"\\A\\x.mp3", "1"}, {"\\A\\y.mp3", "2"}, {"\\b.wav", "3"},
      {"\\A\\x.mp3", "1"}, {"\\A\\y.mp3", "2"}, {"\\b.wav", "3"}};
  EXPECT_EQ(TheTapeBrowser->LowerList(), expected);
}

TEST_F(TapeBrowserTest, DoubleClicksAddAFileOrAFolderAndDeletingTheOnlyEntryLeavesAnEmptyRow) {
  AddMusicTape();
  Browse(0, [] {
    CatalogueTest::DoubleClick(Tree(), Tree()->visualItemRect(Node("\\b.wav")).center());
    EXPECT_EQ(LowerPaths(), QStringList({"\\b.wav"}));
    Lower()->setCurrentItem(Lower()->topLevelItem(0));
    // Keyboard focus takes effect only in an active window, and activation may arrive late, so the
    // test waits for it before sending Delete.
    TheTapeBrowser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(TheTapeBrowser));
    Lower()->setFocus();
    QTest::keyClick(Lower(), Qt::Key_Delete);
    EXPECT_TRUE(TheTapeBrowser->LowerList().empty());
    // An empty list still shows one blank row. The next file added takes that row, which is why
    // two files later give two rows and not three.
    EXPECT_EQ(Lower()->topLevelItemCount(), 1);
    EXPECT_EQ(Lower()->topLevelItem(0)->text(0), "");
    CatalogueTest::DoubleClick(Tree(), Tree()->visualItemRect(Node("\\A")).center());
    EXPECT_EQ(LowerPaths(), QStringList({"\\A\\x.mp3", "\\A\\y.mp3"}));
    EXPECT_EQ(Lower()->topLevelItemCount(), 2);
    Lower()->setCurrentItem(Lower()->topLevelItem(0));
    // Selecting row 1 leaves row 0 current, so the two differ when the action runs.
    Lower()->topLevelItem(1)->setSelected(true);
    TheTapeBrowser->findChild<QAction*>("DelIt")->trigger();  // the current row only
    EXPECT_EQ(LowerPaths(), QStringList({"\\A\\y.mp3"}));
    Leave();
  });
}

TEST_F(TapeBrowserTest, ClosesEveryTapeItOpenedAndLeavesTheRunsTapeAlone) {
  AddMusicTape();
  arvid.AddTape("Other", {{"\\o.mp3", "o"}});
  // Recognisable values are set in both globals first, so that a write by the browser would show
  // in the checks at the end.
  Global.TapeHandle = 4711;
  PlayState.MountedTape = "Mounted";
  arvid.StartCallLog();
  Browse(0, [] {
    // Queued before the button is clicked, because the click returns only after the list has been
    // answered. The list is sorted, so row 1 is "Other", after "Music".
    WhenShown(TheTapeList, [] {
      QTableView* list = TheTapeList->findChild<QTableView*>("TapeList");
      list->setCurrentIndex(list->model()->index(1, 0));
      TheTapeList->findChild<QPushButton*>("Button1")->click();
    });
    TheTapeBrowser->findChild<QToolButton*>("SpeedButton1")->click();  // "Ленты": the next tape
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), "Other");
    Leave();
  });
  EXPECT_EQ(Count("AvdOpenTape", arvid.CataloguePath("Music")), 1);
  EXPECT_EQ(Count("AvdOpenTape", arvid.CataloguePath("Other")), 1);
  EXPECT_EQ(Count("AvdCloseTape"), 2);
  EXPECT_EQ(Global.TapeHandle, 4711);
  EXPECT_EQ(PlayState.MountedTape, "Mounted");
  // PlayState is shared between tests, so the name set above is taken out again.
  PlayState.MountedTape.clear();
  EXPECT_EQ(TheTapeBrowser->BrowsedTape(), "Other");
}

// The walk holds one listing per level, the root's listing being the first: a file in the 64th
// level is added, one a level deeper stops the adding with a message naming its folder.
TEST_F(TapeBrowserTest, StopsAddingFoldersNestedDeeperThanItsLimitWithAMessage) {
  constexpr int kLevels = 64;
  const auto nested = [](const char* folder, int count) {
    QString path;
    for (int level = 0; level < count; ++level) path += '\\' + QString::fromLatin1(folder);
    return path;
  };
  // The root's listing and 63 nested folders make 64 listings, so this file is just within the
  // limit; the 64 folders of the other path would need a 65th.
  const QString atTheLimit = nested("d", kLevels - 1) + "\\limit.mp3";
  const QString deeper = nested("e", kLevels);
  arvid.AddTape("Deep", {{"\\a.mp3", "a"},
                         {atTheLimit.toStdString(), "l"},
                         {(deeper + "\\f.mp3").toStdString(), "f"},
                         {"\\z.mp3", "z"}});
  Browse(0, [] {
    RightPress(Tree()->topLevelItem(0));
    TreePopup()->actions()[0]->trigger();
    Leave();
  });
  // What was gathered before the stop stays, but z.mp3, listed after the deep folder, is no longer
  // reached.
  EXPECT_EQ(LowerPaths(), QStringList({"\\a.mp3", atTheLimit}));
  EXPECT_EQ(boxes, std::vector<std::string>({"Внимание!|Папки вложены глубже 64 уровней, их файлы не "
                                             "добавлены:\n" + deeper.toStdString()}));
}

TEST_F(TapeBrowserTest, WithoutTheArvidSoftwareSaysSoAndClosesWithTwo) {
  // No answer is queued, since exec must return without showing the tape list. The checks are
  // EXPECT and not ASSERT, so the shared flag is reset even when one fails.
  Global.ArvidMissing = 1;
  EXPECT_EQ(TheTapeBrowser->exec(), 2);
  EXPECT_EQ(boxes, std::vector<std::string>({"Ошибка!|Arvid не установлен!"}));
  Global.ArvidMissing = 0;
}

TEST_F(TapeBrowserTest, SizesAreUnsignedAndEveryControlHasAName) {
  // The size is given apart from the empty content. 3,000,000,000 is above 2,147,483,647, so a
  // signed 32-bit size would turn negative.
  arvid.AddTape("Big", {TapeContent{"\\big.wav", "", false, 3'000'000'000ULL}});
  Browse(0, [] {
    CatalogueTest::DoubleClick(Tree(), Tree()->visualItemRect(Node("\\big.wav")).center());
    Leave();
  });
  EXPECT_EQ(TheTapeBrowser->LowerList(), std::vector<TapeSelectionEntry>({{"\\big.wav", "3000000000"}}));
  for (const char* name : {"TreeView", "StringGridT", "SpeedButton1", "SpeedButton2"})
    EXPECT_FALSE(TheTapeBrowser->findChild<QWidget*>(name)->accessibleName().isEmpty()) << name;
}

TEST_F(TapeBrowserTest, RefusesPathsLongerThanATapePathMayBe) {
  const std::string folder(200, 'd');
  // The length is 1 + 200 + 1 + 55 + 4 = 261 characters; the next path has 53 letters in place of
  // 55 and so 259.
  const std::string tooLong = "\\" + folder + "\\" + std::string(55, 'f') + ".mp3";  // 261
  const std::string longest = "\\" + folder + "\\" + std::string(53, 'g') + ".mp3";  // 259
  arvid.AddTape("Long", {{"\\a.mp3", "a"}, {tooLong, "f"}, {longest, "g"}});
  Browse(0, [] {
    RightPress(Tree()->topLevelItem(0));
    TreePopup()->actions()[0]->trigger();
    Leave();
  });
  // The refused path is skipped without ending the walk: the longest allowed one comes after it in
  // the same folder and is still added.
  EXPECT_EQ(LowerPaths(), QStringList({"\\a.mp3", QString::fromStdString(longest)}));
}

struct RecordCase {
  const char* label;
  uint32_t folderFlag;
  uint32_t size;
  std::string name;  // written from offset 20; may fill the record without a terminator
  TapeFileEntry entry;
};

// GoogleTest finds this by the type's namespace and prints the label in failure messages in place
// of the raw bytes.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.label; }

class TapeRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TapeRecordTest, IsReadWithinItsBoundsWithAnUnsignedSize) {
  const RecordCase& c = GetParam();
  // Zeroed first, so that a name shorter than its field is followed by a terminator.
  TapeFileRecord record{};
  for (int byte = 0; byte < 4; ++byte) {
    // Writes the lowest byte first: 3,000,000,000 is B2D05E00 in hex and is stored as 00 5E D0 B2.
    record[tapefilerec::kIsDirectory + byte] = static_cast<uint8_t>(c.folderFlag >> (8 * byte));
    record[tapefilerec::kFileSize + byte] = static_cast<uint8_t>(c.size >> (8 * byte));
  }
  // The copy has no bound of its own, so a case's name must fit between kName and the end of the
  // record.
  std::copy(c.name.begin(), c.name.end(), record.begin() + tapefilerec::kName);
  EXPECT_EQ(DecodeTapeFileRecord(record), c.entry);
}

// Fills the record to its last byte, so decoding has to stop at the record's end without meeting a
// terminator.
const std::string kFullRecordName(tapefilerec::kSize - tapefilerec::kName, 'n');

// The length 13 given for the first name keeps its zero byte and the 4 letters behind it (8 + 1 +
// 4); the decoded name must end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Records, TapeRecordTest,
    ::testing::Values(
        RecordCase{"File", 0, 1234, std::string("song.mp3\0junk", 13), {false, 1234, 0, "song.mp3"}},
        RecordCase{"Folder", 1, 0, "Jazz", {true, 0, 0, "Jazz"}},
        RecordCase{"TopBitOfTheSize", 0, 3'000'000'000u, "big.wav", {false, 3'000'000'000u, 0, "big.wav"}},
        RecordCase{"Cyrillic", 0, 1, "Песня.mp3", {false, 1, 0, "Песня.mp3"}},
        RecordCase{"NoTerminator", 0, 1, kFullRecordName, {false, 1, 0, kFullRecordName}}),
    CaseName());

}  // namespace
