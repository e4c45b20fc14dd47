// The index of every tape's files over simulated tapes: what a query finds, how the index
// follows the catalogues, and what it does with a damaged catalogue or database.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "catalogue/CatalogueIndex.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/CaseName.h"

namespace {

using arvidsim::testing::TapeContent;

// A fresh cache folder per test, with helpers that index it and flatten the results to strings. An
// index made later in the same test opens the folder an earlier one filled, so it stands for the
// program's next session.
class CatalogueIndexTest : public CatalogueTest {
 protected:
  static CatalogueSources Sources() {
    // AvtDirCount, not the size of AvtDirs, bounds the folder list. The order is kept, because it
    // decides which of two tapes with the same name is indexed.
    return {{Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + Global.Arvid.AvtDirCount}, Global.Arvid.AvtDir};
  }

  // "Tape:path" of every file found, sorted.
  static std::vector<std::string> Found(CatalogueIndex& index, const QString& query) {
    // Update comes first, so that catalogues made, changed or removed since the last call are
    // taken in before the search. Tests that must see the index without that step call FoundNow.
    index.Update(Sources());
    return FoundNow(index, query);
  }
  // The same, from what the index holds now.
  static std::vector<std::string> FoundNow(const CatalogueIndex& index, const QString& query) {
    std::vector<std::string> found;
    // Files is capped at CatalogueIndex::kMaxShownFiles, so for larger results this list is
    // shorter than the outcome's Found count.
    for (const FoundFile& file : index.Search(query).Files)
      found.push_back((file.Tape + ':' + file.Path).toStdString());
    // The order is by UTF-8 bytes, and expected lists must be written that way: ASCII before
    // Cyrillic, and capitals first, so "Jazz:\Четвёртая" (D0 A7) stands before "Jazz:\кино" (D0
    // BA).
    std::sort(found.begin(), found.end());
    return found;
  }

  // Nine files on three tapes: Rock in the first catalogue folder, Jazz and Classic in the second.
  // Other tests count on these numbers, such as five mp3 files (four of Rock, one of Jazz), so a
  // file added here changes their results.
  void AddRockAndJazz() {
    // The two "100" names differ just where a pattern search would go wrong: if "_" matched any
    // character, "e_l" would find "pureXlove" as well as "pure_love".
    arvid.AddTape("Rock",
                  {{"\\Beatles\\Let It Be.mp3", "1"}, {"\\Кино\\Группа крови.mp3", "22"},
                   {"\\100% pure_love.mp3", "3"}, {"\\100 pureXlove.mp3", "4"}},
                  {0, "Старый рок 1998"});
    // "Четвёртая" here and "Четвертый" on Classic are spelled with ё and е, so a query in either
    // spelling has to reach across both.
    arvid.AddTape("Jazz", {{"\\Miles\\So What.flac", "5"}, {"\\кино.wav", "6"},
                           {"\\Say \"Hi\".mp3", "7"}, {"\\Четвёртая симфония.flac", "8"}},
                  {0, "Джаз коллекция", 1});
    arvid.AddTape("Classic", {{"\\Четвертый концерт.flac", "9"}}, {0, "", 1});
  }

  // Needs the library binding that SetUp makes. As a temporary, as in NewIndex()->Update(...), the
  // index is destroyed at the end of the statement, which ends that session before the next one
  // starts.
  std::unique_ptr<CatalogueIndex> NewIndex() {
    return std::make_unique<CatalogueIndex>(Global.Libraries.Api, cache.path());
  }

  // Removed with the fixture, so no database is carried from one test to another. Indexes held in
  // a test body are gone before it.
  QTemporaryDir cache;
};

// The list in found must be in the byte order that Found returns, since the two vectors are
// compared element by element.
struct QueryCase {
  const char* label;
  const char* query;
  std::vector<std::string> found;
};

// GoogleTest finds this by the argument's type and prints the label in place of the raw bytes of
// the struct. It has to stay in the same namespace as QueryCase.
void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

class IndexQueryTest : public CatalogueIndexTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(IndexQueryTest, FindsTheFilesWhosePathOrDescriptionHoldsEveryWord) {
  AddRockAndJazz();
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, QString::fromUtf8(GetParam().query)), GetParam().found);
}

// The cases fix the matching rules. Words are split at blanks, and the double blank in "be  LET"
// adds no empty word. One file has to satisfy them all: "рок" holds for Rock's files and "what"
// for one of Jazz, so "рок what" finds nothing. A query of blanks alone gives no files rather than
// every file.
INSTANTIATE_TEST_SUITE_P(
    Queries, IndexQueryTest,
    ::testing::Values(
        QueryCase{"FragmentOfAName", "eatl", {"Rock:\\Beatles\\Let It Be.mp3"}},
        QueryCase{"TwoWordsInAnyOrder", "be  LET", {"Rock:\\Beatles\\Let It Be.mp3"}},
        QueryCase{"FolderAndFileWords", "кино крови", {"Rock:\\Кино\\Группа крови.mp3"}},
        QueryCase{"CyrillicOfAnyCase", "КИНО", {"Jazz:\\кино.wav", "Rock:\\Кино\\Группа крови.mp3"}},
        QueryCase{"DescriptionWord", "коллекц",
                  {"Jazz:\\Miles\\So What.flac", "Jazz:\\Say \"Hi\".mp3", "Jazz:\\Четвёртая симфония.flac",
                   "Jazz:\\кино.wav"}},
        QueryCase{"TapeNameAndPathWords", "jazz кино", {"Jazz:\\кино.wav"}},
        QueryCase{"TapeNameAlone", "classic", {"Classic:\\Четвертый концерт.flac"}},
        QueryCase{"YeFindsYo", "четвертая", {"Jazz:\\Четвёртая симфония.flac"}},
        QueryCase{"YoFindsYe", "ЧЕТВЁ",
                  {"Classic:\\Четвертый концерт.flac", "Jazz:\\Четвёртая симфония.flac"}},
        QueryCase{"OneLetter", "w", {"Jazz:\\Miles\\So What.flac", "Jazz:\\кино.wav"}},
        QueryCase{"TwoCyrillicLetters", "КИ", {"Jazz:\\кино.wav", "Rock:\\Кино\\Группа крови.mp3"}},
        QueryCase{"TwoLettersAndAWord", "ки крови", {"Rock:\\Кино\\Группа крови.mp3"}},
        QueryCase{"DescriptionAndPathWords", "старый let", {"Rock:\\Beatles\\Let It Be.mp3"}},
        QueryCase{"WordsOfTwoTapesFindNothing", "рок what", {}},
        QueryCase{"NoMatch", "zzz", {}},
        QueryCase{"TwoLetters", "so", {"Jazz:\\Miles\\So What.flac"}},
        QueryCase{"PercentSign", "0%", {"Rock:\\100% pure_love.mp3"}},
        QueryCase{"Underscore", "e_l", {"Rock:\\100% pure_love.mp3"}},
        QueryCase{"QuotesInTheName", "\"hi\"", {"Jazz:\\Say \"Hi\".mp3"}},
        QueryCase{"OnlyBlanks", "   ", {}}),
    CaseName());

// One index lives through the whole test, so each change has to be noticed by the next Update and
// not by opening the database afresh.
TEST_F(CatalogueIndexTest, FollowsTapesMadeChangedAndRemovedBetweenSearches) {
  AddRockAndJazz();
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, "blue"), std::vector<std::string>{});

  arvid.AddTape("Blues", {{"\\Blue Train.mp3", "1"}});
  EXPECT_EQ(Found(*index, "blue"), std::vector<std::string>{"Blues:\\Blue Train.mp3"});

  // Adding a tape under an existing name replaces its catalogue. The index must both take in the
  // new file and drop the old ones, which the "so what" query below checks.
  arvid.AddTape("Jazz", {{"\\Miles\\Blue in Green.flac", "5"}}, {0, "", 1});
  EXPECT_EQ(Found(*index, "blue"),
            std::vector<std::string>({"Blues:\\Blue Train.mp3", "Jazz:\\Miles\\Blue in Green.flac"}));
  EXPECT_EQ(Found(*index, "so what"), std::vector<std::string>{});

  std::filesystem::remove(arvid.CataloguePath("Blues"));
  EXPECT_EQ(Found(*index, "blue"),
            std::vector<std::string>{"Jazz:\\Miles\\Blue in Green.flac"});
  // Rock, Jazz and Classic remain; the removed Blues must leave the count as well as the results.
  EXPECT_EQ(index->Search("blue").TapesSearched, 3);

  // No catalogue changes here, only the description file, so watching the catalogues alone would
  // miss it. "синий" stands in no path and can be found through the description only.
  WriteDescriptions({"Jazz.avt Синий"});
  EXPECT_EQ(Found(*index, "синий"), std::vector<std::string>{"Jazz:\\Miles\\Blue in Green.flac"});
}

TEST_F(CatalogueIndexTest, ANewSessionReadsNoCatalogueThatHasNotChanged) {
  AddRockAndJazz();
  // Each path has an extension, so "." matches all nine files. The temporary index ends with this
  // statement, and what it stored is what the second session starts from.
  const std::vector<std::string> everyFile = Found(*NewIndex(), ".");
  // Started after the first session, so the log holds the second session's library calls alone.
  arvid.StartCallLog();
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, "let"), std::vector<std::string>{"Rock:\\Beatles\\Let It Be.mp3"});
  EXPECT_EQ(FoundNow(*index, "."), everyFile) << "each tape has its own files again";
  // Together with the empty call log, this shows that the files came from the database on disk and
  // not from reading the catalogues again.
  EXPECT_FALSE(index->InMemory());
  EXPECT_TRUE(arvid.CallLog().empty());
}

TEST_F(CatalogueIndexTest, ATapeNameInTwoFoldersIsTheFirstFoldersAsTheBrowserOpensIt) {
  arvid.AddTape("Twin", {{"\\first.mp3", "1"}});
  // The last value puts this catalogue in the second folder, beside no other tape, while the first
  // "Twin" is in the first folder.
  arvid.AddTape("Twin", {{"\\second.mp3", "1"}}, {0, "", 1});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, "mp3"), std::vector<std::string>{"Twin:\\first.mp3"});
}

TEST_F(CatalogueIndexTest, ACatalogueNamedInUpperCaseIsFoundUnderItsTapesName) {
  arvid.AddTape("ROCK", {{"\\one.mp3", "1"}});
  // Both the file on disk and its line in descript.ion now carry the extension in capitals. The
  // tape must still be listed as "ROCK", without the extension, and be joined to its description.
  std::filesystem::rename(arvid.CataloguePath("ROCK"), arvid.AvtDir() + "ROCK.AVT");
  WriteDescriptions({"ROCK.AVT Старый рок"});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, "старый"), std::vector<std::string>{"ROCK:\\one.mp3"});
}

// make puts something that is no usable catalogue at path. goodCatalogue is a real one to copy
// from, for cases that need a believable beginning.
struct HostileCase {
  const char* label;
  std::function<void(const std::string& path, const std::string& goodCatalogue)> make;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

// Reads the file whole and unconverted; a file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream is a temporary, so the bytes are flushed and the file is
// closed when the statement ends.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HostileCatalogueTest : public CatalogueIndexTest,
                             public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCatalogueTest, IsSkippedAndNamedWhileTheOtherTapesAreSearched) {
  AddRockAndJazz();
  // Done before the index exists, so the bad entry is met in the same first update as the three
  // good tapes.
  GetParam().make(arvid.AvtDir() + "Bad.avt", arvid.CataloguePath("Rock"));
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  index->Update(Sources());
  const SearchOutcome outcome = index->Search("mp3");
  // Four mp3 files of Rock and one of Jazz. Fewer would mean that the bad entry cost another tape
  // its files; more, that something was indexed from the bad one.
  EXPECT_EQ(outcome.Found, 5u);
  EXPECT_EQ(outcome.TapesSearched, 3);
  EXPECT_EQ(outcome.SkippedCatalogues, QStringList{"Bad.avt"});
}

// The pipe and the folder are entries with a catalogue's name that are not regular files. Opening
// a pipe to read normally blocks until a writer comes, and none does here, so an index that simply
// opened it would hang.
INSTANTIATE_TEST_SUITE_P(
    Catalogues, HostileCatalogueTest,
    ::testing::Values(
        HostileCase{"Garbage", [](auto& path, auto&) { Write(path, std::string(4096, '\xff')); }},
        HostileCase{"Empty", [](auto& path, auto&) { Write(path, ""); }},
        HostileCase{"Truncated",
                    [](auto& path, auto& good) { Write(path, Bytes(good).substr(0, 90)); }},
        HostileCase{"EntryCountBeyondTheFile",
                    [](auto& path, auto& good) {
                      std::string bytes = Bytes(good);
                      // Read as a little-endian number these bytes are 0x7fffffff, or 2147483647,
                      // the largest value of a signed 32-bit integer. The rest of the catalogue
                      // stays as it was, so the count is all that is wrong. The length 4 is given
                      // because the bytes are raw data, not text.
                      bytes.replace(24, 4, "\xff\xff\xff\x7f", 4);
                      Write(path, bytes);
                    }},
        HostileCase{"NamedPipe", [](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        HostileCase{"Folder", [](auto& path, auto&) { std::filesystem::create_directory(path); }}),
    CaseName());

// damage gets the path of a closed, filled database and leaves it in the state the next session
// finds.
struct DamageCase {
  const char* label;
  std::function<void(const std::string& database)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }

class DamagedDatabaseTest : public CatalogueIndexTest,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDatabaseTest, IsMadeAnewAndFilledAgain) {
  AddRockAndJazz();
  // The index is a temporary, so its session is over before the file is changed underneath it.
  NewIndex()->Update(Sources());
  // The name depends on the cache folder and the catalogue folders. The same sources as in Update
  // must be given, or the damage would hit a file that no index opens.
  const std::string database = CatalogueIndex::DatabasePath(cache.path(), Sources().CatalogueFolders).toStdString();
  GetParam().damage(database);
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  EXPECT_EQ(Found(*index, "кино"),
            std::vector<std::string>({"Jazz:\\кино.wav", "Rock:\\Кино\\Группа крови.mp3"}));
  // An index that fell back to memory would give the same search results, so this is what shows
  // that a usable database was put back on disk.
  EXPECT_FALSE(index->InMemory());
  // What was made anew serves the next session as well.
  arvid.StartCallLog();
  EXPECT_EQ(Found(*NewIndex(), "eatl"), std::vector<std::string>{"Rock:\\Beatles\\Let It Be.mp3"});
  // A library call here would mean that the refilled database was not kept, and that this session
  // had to read the catalogues once more.
  EXPECT_TRUE(arvid.CallLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedDatabaseTest,
    ::testing::Values(
        DamageCase{"NotADatabase", [](auto& path) { Write(path, std::string(8192, 'x')); }},
        DamageCase{"CutInHalf",
                   [](auto& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); }},
        DamageCase{"PagesZeroed",
                   [](auto& path) {
                     std::string bytes = Bytes(path);
                     // The first 4096 bytes stay, and with them the SQLite header, which is the
                     // first 100. The file therefore still looks like a database, and the damage
                     // shows when later pages are read.
                     std::fill(bytes.begin() + 4096, bytes.end(), '\0');
                     Write(path, bytes);
                   }},
        // A file of this version whose tables another program changed.
        DamageCase{"ATableOfAnotherShape",
                   [](auto& path) {
                     sqlite3* db = nullptr;
                     // ASSERT_EQ leaves only this lambda when it fails; the test body goes on
                     // after it.
                     ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                     // Dropping a column leaves user_version as it was, so comparing the version
                     // alone would accept this file.
                     EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE files DROP COLUMN size", nullptr, nullptr, nullptr),
                               SQLITE_OK);
                     // Closed here so that the index later opens the file with no other connection
                     // on it.
                     sqlite3_close(db);
                   }},
        // Tables that no version of ours wrote: what another program left under the name.
        DamageCase{"TablesWithoutAVersion",
                   [](auto& path) {
                     sqlite3* db = nullptr;
                     ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                     // 0 is also what a newly made SQLite file reports. The index must not take it
                     // to mean an empty file, because tables are already there.
                     EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=0", nullptr, nullptr, nullptr), SQLITE_OK);
                     sqlite3_close(db);
                   }},
        DamageCase{"AFolderInItsPlace",
                   [](auto& path) {
                     // The file has to go first, since create_directory makes nothing where a file
                     // of that name stands.
                     std::filesystem::remove(path);
                     std::filesystem::create_directory(path);
                   }}),
    CaseName());

TEST_F(CatalogueIndexTest, FoundFilesOfATapeAreInTheOrderPeopleReadNumbers) {
  arvid.AddTape("Set", {{"\\0-10.mp3", "1"}, {"\\0-2.mp3", "1"}, {"\\0-1.mp3", "1"}, {"\\B\\0-3.mp3", "1"}});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  index->Update(Sources());
  QStringList paths;
  // The paths are taken straight from Files because Found would sort them and hide the order under
  // test. Numbers compare by value, so 2 comes before 10, and the files at the top come before
  // those in folder B.
  for (const FoundFile& file : index->Search("mp3").Files) paths << file.Path;
  EXPECT_EQ(paths, QStringList({"\\0-1.mp3", "\\0-2.mp3", "\\0-10.mp3", "\\B\\0-3.mp3"}));
}

// Each catalogue open takes longer than the index waits between showing what it has read.
class SlowCataloguesTest : public CatalogueIndexTest {
 protected:
  // The base SetUp has to run first, because it reads the configuration and binds the libraries.
  // The wait on AvdOpenTape slows each catalogue read enough for an update to report progress
  // while tapes are still unread.
  void SetUp() override {
    CatalogueIndexTest::SetUp();
    arvid.AddTape("A", {{"\\a1.mp3", "1"}, {"\\a2.mp3", "1"}});
    arvid.AddTape("B", {{"\\b1.mp3", "1"}});
    arvid.AddTape("C", {{"\\c1.mp3", "1"}});
    arvid.SetAnswers("AvdOpenTape wait 400\n");
  }
  // In the order FoundNow returns. The one-letter tape names matter: IsTapesPrefix compares the
  // first two characters, and a later test works out a tape's number from its letter.
  const std::vector<std::string> all{"A:\\a1.mp3", "A:\\a2.mp3", "B:\\b1.mp3", "C:\\c1.mp3"};
};

// What a search finds during the update is what it finds at the end on the tapes read so far:
// a first tape whole, never one twice.
bool IsTapesPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  // Being a prefix also means that the tapes were read in name order, A before B before C.
  if (part.size() > whole.size() || !std::equal(part.begin(), part.end(), whole.begin())) return false;
  // The cut must fall between two tapes. {a1} fails, because the next entry, a2, also starts with
  // "A:"; {a1, a2} passes, because the next starts with "B:". The size test comes first and keeps
  // whole[part.size()] within range.
  return part.empty() || part.size() == whole.size() ||
         part.back().substr(0, 2) != whole[part.size()].substr(0, 2);
}

TEST_F(SlowCataloguesTest, ASearchDuringTheUpdateFindsTheTapesReadSoFarThenAll) {
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  std::vector<std::vector<std::string>> seen;
  std::vector<UpdateProgress> told;
  // The callback runs inside Update and searches the same index, so a search has to work while the
  // update is still going on.
  index->Update(Sources(), [&](const UpdateProgress& progress) {
    told.push_back(progress);
    seen.push_back(FoundNow(*index, "mp3"));
  });
  ASSERT_GE(seen.size(), 2u);
  for (const std::vector<std::string>& part : seen) EXPECT_TRUE(IsTapesPrefix(part, all)) << part.size();
  // The first report must come before the last tape is read; otherwise the update would show its
  // results only at the end.
  EXPECT_LT(seen.front().size(), all.size());
  EXPECT_EQ(seen.back(), all);
  EXPECT_EQ(told.back().TapesDone, 3);
  EXPECT_EQ(told.back().TapesTotal, 3);
  EXPECT_EQ(FoundNow(*index, "mp3"), all);
}

TEST_F(SlowCataloguesTest, AStoppedUpdateKeepsWhatItReadAndTheNextReadsOnlyTheRest) {
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  // Stop is called from within the update it is to end, as soon as one tape is done.
  index->Update(Sources(), [&](const UpdateProgress& progress) {
    if (progress.TapesDone >= 1) index->Stop();
  });
  const std::vector<std::string> kept = FoundNow(*index, "mp3");
  EXPECT_TRUE(IsTapesPrefix(kept, all));
  // These two make sure that the stop fell in the middle, with something kept and something left.
  // Without them the checks below could pass with nothing to prove.
  ASSERT_FALSE(kept.empty());
  ASSERT_LT(kept.size(), all.size());

  // Held: an update reads no catalogue.
  arvid.StartCallLog();
  // The hold outlasts the update it stopped: until Resume, a further Update adds nothing and opens
  // no tape.
  index->Update(Sources());
  EXPECT_EQ(FoundNow(*index, "mp3"), kept);
  EXPECT_TRUE(arvid.CallLog().empty());

  // A new session goes on from what the first one kept.
  index->Resume();
  const std::unique_ptr<CatalogueIndex> next = NewIndex();
  next->Update(Sources());
  EXPECT_EQ(FoundNow(*next, "mp3"), all);
  const std::vector<std::string> calls = arvid.CallLog();
  // The letter of the last kept tape gives the number of tapes already read. If kept ends with
  // "A:\a2.mp3", that is 'A' - 'A' + 1 = 1, and 3 - 1 = 2 opens are left for the new session; if
  // it ends with tape B, one is left.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("AvdOpenTape"); }),
            3 - (kept.back()[0] - 'A' + 1));
}

// A new session held from the catalogues (a run mounts its tape) takes up what the database
// holds, the changed tapes as they were; once free, it reads them anew.
TEST_F(SlowCataloguesTest, ChangedTapesLeftUnreadByAHeldUpdateAreReadByTheNext) {
  NewIndex()->Update(Sources());
  arvid.AddTape("B", {{"\\b2.mp3", "1"}});
  arvid.AddTape("C", {{"\\c2.mp3", "1"}});
  const std::unique_ptr<CatalogueIndex> stopped = NewIndex();
  // Held before its first Update, so all this index can show is what the earlier session stored.
  stopped->Stop();
  stopped->Update(Sources());
  EXPECT_EQ(FoundNow(*stopped, "mp3"), std::vector<std::string>({"A:\\a1.mp3", "A:\\a2.mp3", "B:\\b1.mp3", "C:\\c1.mp3"}));
  // Hides the fixture's list of the same name: from here on, B and C are expected with their new
  // files.
  const std::vector<std::string> all{"A:\\a1.mp3", "A:\\a2.mp3", "B:\\b2.mp3", "C:\\c2.mp3"};
  stopped->Resume();
  stopped->Update(Sources());
  EXPECT_EQ(FoundNow(*stopped, "mp3"), all);
  EXPECT_FALSE(stopped->InMemory());
  // Shows that the new content reached the database too. Had the held update recorded the old
  // files as current, this session would find b1 and c1 again.
  const std::unique_ptr<CatalogueIndex> next = NewIndex();
  next->Update(Sources());
  EXPECT_EQ(FoundNow(*next, "mp3"), all);
}

TEST_F(CatalogueIndexTest, TwoConfigurationsSearchingInTurnKeepTheirOwnTapes) {
  arvid.AddTape("Rock", {{"\\вторник.mp3", "1"}});
  arvid.AddTape("Jazz", {{"\\второй.mp3", "1"}}, {0, "", 1});
  // The configurations share the cache folder and differ in their catalogue folder. "вто" begins a
  // file name on both tapes, so a tape that slipped into the other's index would show up in the
  // results.
  const CatalogueSources first{{arvid.AvtDir(0)}, arvid.AvtDir(0)};
  const CatalogueSources second{{arvid.AvtDir(1)}, arvid.AvtDir(0)};
  CatalogueIndex one(Global.Libraries.Api, cache.path()), other(Global.Libraries.Api, cache.path());
  // The second turn is the one that matters: each index searches again after the other has
  // updated, which would expose a shared or overwritten database.
  for (int turn = 0; turn < 2; ++turn) {
    one.Update(first);
    EXPECT_EQ(FoundNow(one, "вто"), std::vector<std::string>{"Rock:\\вторник.mp3"});
    other.Update(second);
    EXPECT_EQ(FoundNow(other, "вто"), std::vector<std::string>{"Jazz:\\второй.mp3"});
  }
  EXPECT_NE(CatalogueIndex::DatabasePath(cache.path(), first.CatalogueFolders),
            CatalogueIndex::DatabasePath(cache.path(), second.CatalogueFolders));
  // Each file still serves its own configuration's next session whole.
  arvid.StartCallLog();
  CatalogueIndex again(Global.Libraries.Api, cache.path());
  again.Update(first);
  EXPECT_EQ(FoundNow(again, "вто"), std::vector<std::string>{"Rock:\\вторник.mp3"});
  EXPECT_TRUE(arvid.CallLog().empty());
}

TEST_F(CatalogueIndexTest, FoldersDeeperThanTheBrowserWalksAreNamedAsTheBrowserNamesThem) {
  // Builds a path of 200 nested folders and remembers its first 64 levels, which is where the walk
  // is expected to stop.
  std::string deep, folder64;
  for (int level = 1; level <= 200; ++level) {
    deep += "\\d";
    if (level == 64) folder64 = deep;
  }
  arvid.AddTape("Deep", {{"\\d\\d\\near.mp3", "1"}, {deep + "\\far.mp3", "1"}});
  arvid.AddTape("Flat", {{"\\flat.mp3", "1"}});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  index->Update(Sources());
  const SearchOutcome outcome = index->Search("mp3");
  // The tape's name, a blank, and the folder at level 64. The file below it is left out of the
  // results, while "near.mp3" on the same tape is still found.
  EXPECT_EQ(outcome.DeepFolders, QStringList{"Deep " + QString::fromStdString(folder64)});
  EXPECT_EQ(FoundNow(*index, "mp3"), std::vector<std::string>({"Deep:\\d\\d\\near.mp3", "Flat:\\flat.mp3"}));
  // Kept for the next session too.
  EXPECT_EQ(Found(*NewIndex(), "mp3").size(), 2u);
  // A new index answers from nothing until its first Update, even though the database is already
  // on disk.
  EXPECT_EQ(NewIndex()->Search("far").DeepFolders.size(), 0u);  // nothing read yet
}

TEST_F(CatalogueIndexTest, ACacheFolderThatIsFullKeepsNoFileAndTheIndexLivesInMemory) {
  AddRockAndJazz();
  std::vector<TapeContent> many;
  // Enough files that their database outgrows the 64 KiB limit set below. The tape is added before
  // the limit applies, because its catalogue is a file that this process writes too.
  for (int file = 0; file < 4000; ++file) many.push_back({"\\Folder\\track " + std::to_string(file) + ".mp3", "", false, 0});
  arvid.AddTape("Big", many);
  // Files of this process grow no larger than this: the disk is full for them.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it leaves the
  // write to fail with an error, which the index can handle.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights.
  full.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  CatalogueIndex index(Global.Libraries.Api, cache.path());
  index.Update(Sources());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(index.InMemory());
  // All 4000 are counted, so the move to memory lost nothing that had been read before the disk
  // ran full.
  EXPECT_EQ(index.Search("track").Found, 4000u);
  EXPECT_EQ(FoundNow(index, "eatl"), std::vector<std::string>{"Rock:\\Beatles\\Let It Be.mp3"});
  // Hidden files are listed as well, so that a half-written database or a journal left beside it
  // would be noticed.
  EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(CatalogueIndexTest, WithoutAWritableCacheFolderTheIndexLivesInMemory) {
  AddRockAndJazz();
  // A folder cannot be made beneath a plain file, whoever runs the test. Taking away write
  // permission would not stop root.
  Write(cache.filePath("plain-file").toStdString(), "");
  CatalogueIndex index(Global.Libraries.Api, cache.filePath("plain-file/lumbra"));
  // Checked before any Update: the choice of memory is already made when the index is constructed.
  EXPECT_TRUE(index.InMemory());
  EXPECT_EQ(Found(index, "eatl"), std::vector<std::string>{"Rock:\\Beatles\\Let It Be.mp3"});
  arvid.AddTape("Blues", {{"\\Blue Train.mp3", "1"}});
  EXPECT_EQ(Found(index, "train"), std::vector<std::string>{"Blues:\\Blue Train.mp3"});
}

// The index names every file of the user's tapes.
TEST_F(CatalogueIndexTest, ACacheFolderItMakesIsTheUsersAlone) {
  AddRockAndJazz();
  // Neither of the two levels exists yet, so the index has to make both.
  const QString folder = cache.filePath("made/lumbra");
  CatalogueIndex index(Global.Libraries.Api, folder);
  EXPECT_EQ(Found(index, "eatl"), std::vector<std::string>{"Rock:\\Beatles\\Let It Be.mp3"});
  EXPECT_FALSE(index.InMemory());
  // The mask keeps the nine read, write and execute bits and drops the special ones. What is left
  // must be 0700, with nothing for group or others.
  EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// A word may stand in a file's path twice, and in the path and the tape's description both.
TEST_F(CatalogueIndexTest, AFileIsFoundOnceWhereverAndHoweverOftenItHoldsTheWord) {
  arvid.AddTape("Films", {{"\\Брат\\Брат 2.mp3", "1"}, {"\\Музыка.mp3", "2"}}, {0, "Кино прошлых лет"});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  // "кино" is in neither path and reaches both files through the tape's description.
  EXPECT_EQ(Found(*index, "кино"), std::vector<std::string>({"Films:\\Брат\\Брат 2.mp3", "Films:\\Музыка.mp3"}));
  EXPECT_EQ(FoundNow(*index, "брат"), std::vector<std::string>{"Films:\\Брат\\Брат 2.mp3"});
  // One word comes from the description and the other from the path, so the two are matched
  // together for each file.
  EXPECT_EQ(FoundNow(*index, "кино брат"), std::vector<std::string>{"Films:\\Брат\\Брат 2.mp3"});
  EXPECT_EQ(index->Search("брат").Found, 1u);
}

// More matches than a window can sensibly list: the first thousand are shown, all are counted.
TEST_F(CatalogueIndexTest, AThousandMatchesAreShownOfAnyMore) {
  std::vector<TapeContent> many;
  // One file more than are shown, the smallest number at which Found and the length of Files
  // differ.
  for (int file = 0; file < 1001; ++file) many.push_back({"\\track " + std::to_string(file) + ".mp3", "", false, 0});
  arvid.AddTape("Big", many);
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  index->Update(Sources());
  const SearchOutcome outcome = index->Search("track");
  EXPECT_EQ(outcome.Found, 1001u);
  EXPECT_EQ(outcome.Files.size(), 1000u);
}

// A lone word of one or two letters is counted from each tape's letter counts, and the files are
// looked at only until the shown ones are found. Every count must still be what reading each
// file's path (and its tape's name and description) gives, over more files than are shown, for
// letters counted and letters left to the scan alike, and for longer words beside them.
TEST_F(CatalogueIndexTest, ShortWordsAreCountedAsReadingEveryFileCountsThem) {
  std::vector<TapeContent> many;
  // Three endings take turns, 500 files each: file 4 is "\Ёлка 4\Трек 4 ґава.mp3", since 4 % 3 =
  // 1. "Kaka" holds "ka" twice, which must still count as one file.
  for (int file = 0; file < 1500; ++file)
    many.push_back({"\\Ёлка " + std::to_string(file % 7) + "\\Трек " + std::to_string(file) +
                        (file % 3 == 0 ? " αβ" : file % 3 == 1 ? " ґава" : " Kaka") + ".mp3",
                    "", false, 0});
  arvid.AddTape("Big", many);
  arvid.AddTape("Small", {{"\\Мама мыла раму.mp3", "1"}, {"\\aa\\Ka.ogg", "2"}, {"\\s\\t.wav", "3"}},
                {0, "Квартет"});
  const std::unique_ptr<CatalogueIndex> index = NewIndex();
  index->Update(Sources());
  // The slow, plain answer to compare with: fold the text and each word, then look for the word.
  // The query is split at single blanks, and an empty word would match any text.
  const auto holdsEveryWord = [](const QString& text, const QString& query) {
    return std::ranges::all_of(query.split(' '), [&](const QString& word) {
      return FoldedForSearch(text).find(FoldedForSearch(word)) != std::string::npos;
    });
  };
  // Mixes one and two letters, letters of several alphabets, signs, longer words and pairs. Pairs
  // cannot be answered from counts: "ам" and "ka" both occur on Small, but in different files.
  for (const char* query : {"е", "ё", "ЁЛ", "ка", "k", "ka", "ma", "ам", "кв", "ва", "s\\", "\\т", "1", "99",
                            ".", "α", "αβ", "ґ", "ґа", "z", "зя", "ёлк", "a.o", "ка 1", "ам ka"}) {
    std::size_t expected = 0;
    // The line break keeps a word from matching across the join of tape name and path, as no query
    // contains one.
    for (const TapeContent& file : many)
      expected += holdsEveryWord(QString::fromStdString("Big\n" + file.path), QString::fromUtf8(query));
    for (const char* path : {"\\Мама мыла раму.mp3", "\\aa\\Ka.ogg", "\\s\\t.wav"})
      expected += holdsEveryWord(QStringLiteral("Small\nКвартет\n") + QString::fromUtf8(path), QString::fromUtf8(query));
    // For "е", the 1500 files of Big match through "Трек" and the three of Small through
    // "Квартет", so Found must be 1503 although only 1000 files are listed.
    const SearchOutcome outcome = index->Search(QString::fromUtf8(query));
    EXPECT_EQ(outcome.Found, expected) << query;
    EXPECT_EQ(outcome.Files.size(), std::min<std::size_t>(expected, CatalogueIndex::kMaxShownFiles)) << query;
    // A right total could still come with wrong files, so each one shown is checked against the
    // query by itself.
    for (const FoundFile& file : outcome.Files)
      EXPECT_TRUE(holdsEveryWord(file.Tape + '\n' + file.Description + '\n' + file.Path, QString::fromUtf8(query)))
          << query << " " << file.Path.toStdString();
  }
}

}  // namespace
