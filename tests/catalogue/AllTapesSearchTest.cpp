// The search window over every tape, on simulated tapes: searching as the user types, the table
// of results, and the road from the main window's menu to tape rows in the play list.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <fstream>

#include "app/MainWindow.h"
#include "catalogue/TapeSearchWindow.h"
#include "playlist/PlaylistModel.h"
#include "tests/catalogue/CatalogueFixture.h"

namespace {

// The helpers reach the window through the global pointer and its widgets by object name.
// findChild gives null for an unknown name, so the window must exist and the names here must
// follow those in its code.
QLineEdit* Field() { return TheTapeSearch->findChild<QLineEdit*>("SearchText"); }
QTableView* Results() { return TheTapeSearch->findChild<QTableView*>("Results"); }
QString Status() { return TheTapeSearch->findChild<QLabel*>("StatusText")->text(); }
void Press(const char* button) { TheTapeSearch->findChild<QPushButton*>(button)->click(); }

// Reads the text of the model behind the view, so the cells come in the order in which the table
// shows them.
QStringList Column(int column) {
  QStringList cells;
  const QAbstractItemModel* model = Results()->model();
  for (int row = 0; row < model->rowCount(); ++row) cells << model->index(row, column).data().toString();
  return cells;
}

// Lets the events go on until the index is up to date and the last query answered.
void Settle() {
  while (TheTapeSearch->Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the events go on until the table shows rows: the search runs once typing pauses.
void WaitForResults() {
  // The wait ends at the first row, so the table must be empty beforehand and the query must match
  // something; a query without results would wait here forever.
  while (Results()->model()->rowCount() == 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Settle();
}

// Enter, or Return: searches at once.
void Enter(Qt::Key key = Qt::Key_Return) {
  QTest::keyClick(Field(), key);
  Settle();
}

class AllTapesSearchTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // Any cache kept under the user's cache folder goes to a temporary one instead, so a run
    // neither reads nor changes the user's own.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  }
  void TearDown() override {
    // The window goes before the base class takes the tapes down. Tests that made no window, or
    // whose window belonged to the main window, have null here, and deleting null does nothing.
    delete TheTapeSearch;
    TheTapeSearch = nullptr;
    qunsetenv("XDG_CACHE_HOME");
    CatalogueTest::TearDown();
  }

  void AddTapes() {
    // The sizes 100, 9 and 10 sort differently as numbers and as text, which the sorting test
    // relies on. "Кино" occurs as a folder and inside file names.
    arvid.AddTape("Rock", {{"\\Кино\\Группа крови.mp3", std::string(100, 'k')},
                           {"\\Кино\\Звезда.mp3", std::string(9, 'z')},
                           {"\\Кинотеатр.wav", std::string(10, 't')}},
                  {0, "Старый рок"});
    arvid.AddTape("Jazz", {{"\\Miles\\Кино и джаз.flac", "j"}}, {0, "Джаз"});
  }

  // By default the index lives in memory.
  void ShowWindow(const QString& cacheFolder = QString()) {
    // The window has no parent, so nothing but TearDown, or a test itself, deletes it.
    TheTapeSearch = new TapeSearchWindow(nullptr, cacheFolder);
    TheTapeSearch->show();
  }

  QTemporaryDir cache;
};

TEST_F(AllTapesSearchTest, SearchesOnceTypingPausesAndAtOnceOnEnter) {
  AddTapes();
  // A broken catalogue must not stop the search. It is left out of the two tapes counted and named
  // in the status line.
  std::ofstream(arvid.AvtDir() + "Bad.avt") << "not a catalogue";
  ShowWindow();
  EXPECT_EQ(TheTapeSearch->windowTitle(), "Поиск по всем лентам");
  EXPECT_FALSE(TheTapeSearch->isModal());
  QTest::keyClicks(Field(), "mp3");
  EXPECT_EQ(Results()->model()->rowCount(), 0);  // not before the pause
  WaitForResults();
  EXPECT_EQ(Column(0), QStringList({"Группа крови.mp3", "Звезда.mp3"}));
  EXPECT_EQ(Status(), "Найдено файлов: 2. Просмотрено лент: 2. "
                      "Не прочитаны повреждённые оглавления (1): Bad.avt.");

  // Both words have to match, in either case. The files of Rock have "кино" but no "джаз", so one
  // file of Jazz remains.
  Field()->setText("кино ДЖАЗ");
  Enter();
  EXPECT_EQ(Column(0), QStringList{"Кино и джаз.flac"});
  // The letters are typed after the text already in the field, which makes "кино ДЖАЗzzz" and
  // matches nothing. The emptied table is also what the wait for results further down needs.
  QTest::keyClicks(Field(), "zzz");
  Enter(Qt::Key_Enter);
  EXPECT_EQ(Results()->model()->rowCount(), 0);
  EXPECT_TRUE(Status().startsWith("Найдено файлов: 0. Просмотрено лент: 2."));
  EXPECT_TRUE(TheTapeSearch->isVisible());  // Enter searches; it presses no button

  // Words of one or two letters are searched as the user types, as longer ones are.
  Field()->setText("\\ 3");
  EXPECT_EQ(Results()->model()->rowCount(), 0);  // not before the pause
  WaitForResults();
  EXPECT_EQ(Column(0), QStringList({"Группа крови.mp3", "Звезда.mp3"}));
}

TEST_F(AllTapesSearchTest, ShowsNameFolderTapeSizeAndDescriptionSortedByAnyColumn) {
  AddTapes();
  ShowWindow();
  Field()->setText("rock кино");  // the tape's name, as its description
  Enter();
  EXPECT_EQ(Column(0), QStringList({"Группа крови.mp3", "Звезда.mp3", "Кинотеатр.wav"}));
  // "старый" occurs only in the description of Rock, so this finds the same three files through
  // another column.
  Field()->setText("старый кино");
  Enter();
  QStringList headers;
  for (int column = 0; column < Results()->model()->columnCount(); ++column)
    headers << Results()->model()->headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringList({"Название", "Папка", "Лента", "Размер", "Описание"}));
  EXPECT_EQ(Column(0), QStringList({"Группа крови.mp3", "Звезда.mp3", "Кинотеатр.wav"}));
  EXPECT_EQ(Column(1), QStringList({"\\Кино", "\\Кино", "\\"}));
  EXPECT_EQ(Column(2), QStringList({"Rock", "Rock", "Rock"}));
  EXPECT_EQ(Column(4), QStringList({"Старый рок", "Старый рок", "Старый рок"}));

  Results()->sortByColumn(3, Qt::AscendingOrder);
  // As text the order would be 10, 100, 9, so this shows that sizes are compared as numbers.
  EXPECT_EQ(Column(3), QStringList({"9", "10", "100"}));
  Results()->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
  EXPECT_EQ(Column(0), QStringList({"Кинотеатр.wav", "Звезда.mp3", "Группа крови.mp3"}));
}

// Three tapes whose catalogues each take longer to open than the index waits between showing
// what it has read, and longer than a loaded machine takes to show it.
class SlowSearchTest : public AllTapesSearchTest {
 protected:
  void SetUp() override {
    AllTapesSearchTest::SetUp();
    // Tape A has two files, so that a tape shown half-read would be seen as a single row.
    arvid.AddTape("A", {{"\\a1.mp3", "1"}, {"\\a2.mp3", "1"}});
    arvid.AddTape("B", {{"\\b1.mp3", "1"}});
    arvid.AddTape("C", {{"\\c1.mp3", "1"}});
    arvid.SetAnswers("AvdOpenTape wait 1000\n");
    // The log starts after the tapes are made and before any window is shown, so CatalogueOpens
    // counts the reading done for the index.
    arvid.StartCallLog();
  }

  int CatalogueOpens() const {
    const std::vector<std::string> calls = arvid.CallLog();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [](const std::string& call) { return call.starts_with("AvdOpenTape"); }));
  }

  QProgressBar* Progress() const { return TheTapeSearch->findChild<QProgressBar*>("BuildProgress"); }
};

TEST_F(SlowSearchTest, ShowsTheTapesReadSoFarAndHowFarThenAllOfThem) {
  ShowWindow(cache.path());
  std::vector<QStringList> shown;
  bool progressSeen = false;
  // Records the rows at each reset of the table, because the states in between are gone once Enter
  // returns.
  QObject::connect(Results()->model(), &QAbstractItemModel::modelReset, [&] {
    shown.push_back(Column(0));
    progressSeen = progressSeen || Progress()->isVisible();
  });
  Field()->setText("mp3");
  Enter();
  const QStringList all{"a1.mp3", "a2.mp3", "b1.mp3", "c1.mp3"};
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), all);
  for (const QStringList& part : shown) {
    // Each state must be the beginning of the full list. Whole tapes give 0, 2, 3 or 4 rows, so a
    // single row would mean that half of A was shown.
    EXPECT_EQ(part, all.mid(0, part.size()));  // tapes in order, each whole, none twice
    EXPECT_NE(part.size(), 1);
  }
  // At least one state with 2 or 3 rows must have been seen; otherwise the results came all at
  // once at the end.
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QStringList& part) {
    return !part.isEmpty() && part.size() < all.size();
  }));
  EXPECT_TRUE(progressSeen);
  EXPECT_FALSE(Progress()->isVisible());
  EXPECT_EQ(Status(), "Найдено файлов: 4. Просмотрено лент: 3.");
  EXPECT_EQ(CatalogueOpens(), 3);
}

TEST_F(SlowSearchTest, ASearchTypedDuringTheUpdateIsAnsweredAndAgainWhenItIsDone) {
  ShowWindow(cache.path());
  Field()->setText("a1");
  // The key is sent directly, since Enter would wait until the update was over and leave nothing
  // to search during.
  QTest::keyClick(Field(), Qt::Key_Return);
  while (Column(0).isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Makes sure that the row of A was shown while B and C were still to be read, without which the
  // test would prove nothing.
  ASSERT_TRUE(TheTapeSearch->Busy());
  // The new text matches a1, b1 and c1 but not a2, so the rows of the two queries cannot be
  // confused.
  Field()->setText("1.mp3");
  Enter();  // a second search: the update under way serves it, then its end

  EXPECT_EQ(Column(0), QStringList({"a1.mp3", "b1.mp3", "c1.mp3"}));
  EXPECT_EQ(CatalogueOpens(), 3);  // one update, each catalogue read once
}

TEST_F(SlowSearchTest, ClosingTheWindowEndsTheReadingAndTheNextSearchGoesOnFromThere) {
  ShowWindow(cache.path());
  Field()->setText("mp3");
  QTest::keyClick(Field(), Qt::Key_Return);
  while (Column(0).isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Press("CloseButton");
  EXPECT_FALSE(TheTapeSearch->isVisible());
  // Closing only asks the reading to end. The count is taken after it has stopped, so that a
  // catalogue still being opened is included.
  Settle();
  const int opened = CatalogueOpens();
  EXPECT_LT(opened, 3);

  TheTapeSearch->show();
  // The field still holds "mp3", so Enter repeats the same search.
  Enter();
  EXPECT_EQ(Column(0), QStringList({"a1.mp3", "a2.mp3", "b1.mp3", "c1.mp3"}));
  EXPECT_EQ(CatalogueOpens(), 3);  // the tapes read before the close were kept
}

TEST_F(SlowSearchTest, TheProgramEndingDuringTheUpdateEndsItAndKeepsWhatWasRead) {
  // The index needs a folder here: one kept in memory would be lost with the window.
  ShowWindow(cache.path());
  Field()->setText("mp3");
  QTest::keyClick(Field(), Qt::Key_Return);
  while (Column(0).isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Deleted while the update is running, as happens when the program ends; the destructor has to
  // end the reading itself.
  delete TheTapeSearch;
  TheTapeSearch = nullptr;
  EXPECT_LT(CatalogueOpens(), 3);

  ShowWindow(cache.path());
  Field()->setText("mp3");
  Enter();
  EXPECT_EQ(Column(0), QStringList({"a1.mp3", "a2.mp3", "b1.mp3", "c1.mp3"}));
  // The log runs on across both windows. Three opens in all mean that the second window took the
  // first one's tapes from the cache folder and read just the rest.
  EXPECT_EQ(CatalogueOpens(), 3);
}

// The main window's menu item over the real window, the tape list and the browser.
class AllTapesCommandTest : public AllTapesSearchTest {
 protected:
  void SetUp() override {
    AllTapesSearchTest::SetUp();
    form = std::make_unique<MainWindow>();
    TheMainWindow = form.get();
    form->show();
  }
  void TearDown() override {
    // Both pointers are cleared before the main window goes, because it deletes the search window
    // as its child and the base TearDown would otherwise delete it a second time.
    TheMainWindow = nullptr;
    TheTapeSearch = nullptr;  // the main window's child
    form.reset();
    AllTapesSearchTest::TearDown();
  }

  void SearchFromTheMenu(const char* query) {
    form->findChild<QAction*>("AllTapesSearchMn")->trigger();
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_NE(TheTapeSearch, nullptr);
    ASSERT_TRUE(TheTapeSearch->isVisible());
    Field()->setText(QString::fromUtf8(query));
    Enter();
  }

  // The rows the browser's "Все" gives for the first tape of the tape list.
  std::vector<PlaylistRow> BrowsersRows() {
    PlaylistModel& list = form->List();
    list.ReplaceEntries({});
    // Each callback is set up before the click that opens its window: the one for the browser
    // inside the one for the tape list, and both before the click on TapesButton below.
    WhenShown(TheTapeList, [] {
      TheTapeList->findChild<QPushButton*>("Button1")->click();
      WhenShown(TheTapeBrowser, [] {
        TheTapeBrowser->RecursiveAdd("\\");
        TheTapeBrowser->findChild<QToolButton*>("SpeedButton2")->click();
      });
    });
    form->findChild<QToolButton*>("TapesButton")->click();
    return Rows();
  }

  // The key joins path, name and type, so two lists with the same rows in different order compare
  // equal after sorting.
  static std::vector<PlaylistRow> ByPath(std::vector<PlaylistRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const PlaylistRow& a, const PlaylistRow& b) {
      return a.Path + a.Name + a.Type < b.Path + b.Name + b.Type;
    });
    return rows;
  }

  std::vector<PlaylistRow> Rows() const {
    std::vector<PlaylistRow> rows;
    // Row 0 is not an entry. An empty list still has a RowCount of 2 with a blank row 1, so this
    // gives one blank row for it, not none.
    for (int row = 1; row < form->List().RowCount(); ++row) rows.push_back(form->List().RowFields(row));
    return rows;
  }

  std::unique_ptr<MainWindow> form;
};

TEST_F(AllTapesCommandTest, AddsTheChosenResultsAsTheRowsTheBrowserAddsForTheSameFiles) {
  // "\A.B\README" has a dot in its folder and none in its name, so a type split off at the last
  // dot of the whole path would be wrong.
  arvid.AddTape("Rock", {{"\\Кино\\Группа крови.mp3", std::string(100, 'k')},
                         {"\\Кино\\Звезда.mp3", std::string(9, 'z')},
                         {"\\A.B\\README", "r"},
                         {"\\Кинотеатр.wav", std::string(10, 't')}});
  const std::vector<PlaylistRow> browsers = BrowsersRows();
  ASSERT_EQ(browsers.size(), 4u);

  // Empties the list again, so that the rows compared below come from the search alone.
  form->List().ReplaceEntries({});
  // A backslash is part of every folder's path, so this query finds all four files.
  SearchFromTheMenu("\\");
  ASSERT_EQ(Results()->model()->rowCount(), 4);
  Results()->selectAll();
  Press("AddButton");
  // The table's order is its own (numbers as numbers); the rows are the browser's.
  EXPECT_EQ(ByPath(Rows()), ByPath(browsers));
  EXPECT_TRUE(boxes.empty());

  const QModelIndex first = Results()->model()->index(0, 0);
  // A double click adds the row under it without the button, after the four that are already in
  // the list.
  CatalogueTest::DoubleClick(Results(), Results()->visualRect(first).center());
  ASSERT_EQ(Rows().size(), 5u);
  // The added row is looked up among the browser's by its path and then compared in all its
  // fields.
  const auto same = std::find_if(browsers.begin(), browsers.end(),
                                 [&](const PlaylistRow& row) { return row.Path == Rows().back().Path; });
  ASSERT_NE(same, browsers.end());
  EXPECT_EQ(Rows().back(), *same);
}

TEST_F(AllTapesCommandTest, RowsOfSeveralTapesKeepTheirOwnTapes) {
  arvid.AddTape("Rock", {{"\\one.mp3", "1"}});
  // Jazz lies in the second catalogue folder, so its row has to keep the right tape although the
  // two catalogues are in different places.
  arvid.AddTape("Jazz", {{"\\two.mp3", "22"}}, {0, "", 1});
  SearchFromTheMenu("mp3");
  Results()->selectAll();
  Press("AddButton");
  QStringList tapes;
  for (const PlaylistRow& row : Rows()) tapes << row.Name + '@' + row.TapeName;
  tapes.sort();
  EXPECT_EQ(tapes, QStringList({"one@Rock", "two@Jazz"}));
}

TEST_F(AllTapesCommandTest, WhileARunHoldsTheListAddingIsRefusedWithAMessage) {
  arvid.AddTape("Rock", {{"\\one.mp3", "1"}});
  SearchFromTheMenu("one");
  // Puts the window into the state it has while a run holds the play list; searching stays allowed
  // and adding does not.
  form->SetListCommandsEnabled(false);
  EXPECT_TRUE(form->findChild<QAction*>("AllTapesSearchMn")->isEnabled());
  Results()->selectAll();
  Press("AddButton");
  EXPECT_EQ(form->List().RowCount(), 2);
  EXPECT_TRUE(form->List().Cells(FieldName, 1).isEmpty());
  EXPECT_EQ(boxes, std::vector<std::string>({"Внимание!|Список воспроизведения занят: файлы "
                                             "добавляются, когда воспроизведение закончится."}));
  form->SetListCommandsEnabled(true);
  // The rows are not selected again: the refusal must have left the selection as it was.
  Press("AddButton");
  EXPECT_EQ(form->List().Cells(FieldName, 1), "one");
}

TEST_F(AllTapesCommandTest, WhileARunHoldsTheListNoCatalogueIsReadAndTheIndexServesAsItWas) {
  arvid.AddTape("Rock", {{"\\one.mp3", "1"}});
  SearchFromTheMenu("mp3");
  // Jazz is added after the index was built, so the search during the run must miss it and the one
  // after the run must find it.
  arvid.AddTape("Jazz", {{"\\two.mp3", "2"}});
  form->SetListCommandsEnabled(false);
  arvid.StartCallLog();
  Enter();
  EXPECT_EQ(Column(0), QStringList{"one.mp3"});
  EXPECT_EQ(Status(), "Найдено файлов: 1. Просмотрено лент: 1. "
                      "Пока идёт воспроизведение, оглавления не перечитываются.");
  // An empty log shows that the search did not touch the Arvid libraries at all while the run held
  // the list.
  EXPECT_TRUE(arvid.CallLog().empty());
  form->SetListCommandsEnabled(true);
  Enter();
  EXPECT_EQ(Column(0), QStringList({"two.mp3", "one.mp3"}));  // Jazz, Rock: the tape list's order
}

TEST_F(AllTapesCommandTest, TheMenuItemIsOffWithoutTheArvidSoftware) {
  EXPECT_TRUE(form->findChild<QAction*>("AllTapesSearchMn")->isEnabled());
  // Set before the second window is made, as the one from SetUp was built with the software
  // present.
  Global.ArvidMissing = 1;
  MainWindow without;
  without.show();
  EXPECT_FALSE(without.findChild<QAction*>("AllTapesSearchMn")->isEnabled());
  // Global outlives this test, so the flag is put back for the tests that run after it.
  Global.ArvidMissing = 0;
}

}  // namespace
