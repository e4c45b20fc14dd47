// Play runs over tape rows: the real simulated libraries mount and copy, the in-process player
// plays. What is checked: which rows play with which bytes, the panels, lists over several tapes
// (the cassette asked for, passed, changed by the auto-loader), the order of the copies, and what a
// failed mount, a lost tape, Stop or Off leave behind.
#include <QTemporaryDir>
#include <QTimer>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <map>

#include "PlayFixture.h"
#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "arvid/ArvidErrors.h"
#include "playback/OffCommand.h"
#include "playback/TapeTags.h"
#include "playlist/TagReading.h"
#include "tests/support/Pumping.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/support/CaseName.h"

namespace {

using arvidsim::testing::ArvidInstallation;
using arvidsim::testing::TapeContent;

// Multiplying by 13 repeats every 256 bytes, so without i / 512 each stretch of 512 bytes would be
// the same. The added step shifts each stretch by one: for seed '1', byte 0 is '1' and byte 512 is
// '2'. A swapped or repeated stretch therefore shows in a comparison, and two seeds give texts
// that differ at every position.
std::string Bytes(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 13 + i / 512);
  return s;
}

// A list row for the tape file at path ("\A\x.mp3").
PlaylistRow TapeRow(const QString& path, const QString& tape, size_t size) {
  const int slash = path.lastIndexOf('\\');
  const int dot = path.lastIndexOf('.');
  PlaylistRow row;
  row.Path = path.left(slash + 1);
  row.Name = path.mid(slash + 1, dot - slash - 1);
  row.Type = path.mid(dot + 1);
  row.Medium = QStringLiteral("Tape");
  row.Size = QString::number(size);
  row.Ready = QStringLiteral("-");
  row.TapeName = tape;
  return row;
}

class TapeRunTest : public PlayFixture {
 protected:
  // The order matters: the registry hive must be in place before the configuration is read from
  // it, and the configuration supplies the main folder from which the libraries are bound.
  void SetUp() override {
    PlayFixture::SetUp();
    UseRegistryHive(arvid.HivePath());
    Global.ArvidMissing = 0;
    Global.Arvid.AvtDirCount = 1;  // the folder list as start-up allocates it
    Global.Arvid.AvtDirs.assign(1, std::string());
    ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));
    ASSERT_TRUE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));
    Global.TapeHandle = 0;
    arvid.StartStrictMode();
    // The bytes are read at the moment of the call, because the copy is deleted once it has
    // played. An unreadable file is recorded as "?" and so fails the comparison. A test that sets
    // its own onCall replaces this recorder, and played then stays empty.
    onCall = [this](const FakePlayer::Call& call) {
      if (call.op == "AddFile") played.push_back(platform::ReadWholeFile(call.text).value_or("?"));
    };
  }

  void TearDown() override {
    // The driver is closed before the log is read, so that the calls made while closing are
    // checked too.
    CloseArvidDriver();
    for (const std::string& line : arvid.CallLog())
      EXPECT_FALSE(line.starts_with("STRICT ")) << line;  // the driver is one thread's at a time
    PlayFixture::TearDown();
  }

  // AddTape only makes a cassette known to the simulation; Insert puts it in the deck. A test can
  // thus hold a second cassette ready and change to it later.
  void AddJazz(const std::vector<TapeContent>& files) {
    arvid.AddTape("Jazz", files);
    arvid.Insert("Jazz");
  }

  // Row 0 is the header, so the grid needs one row more than the entries, and entry i goes to row
  // i + 1.
  void SetRows(const std::vector<PlaylistRow>& rows) {
    list->SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) list->SetRowFields(static_cast<int>(i) + 1, rows[i]);
    list->SetRow(1);
  }

  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (int row = 1; row < list->RowCount(); ++row) names.push_back(list->Cells(FieldName, row));
    return names;
  }

  ArvidInstallation arvid;
  std::vector<std::string> played;  // the bytes of each file the player was given
};

// The sizes cover a file that ends within a stretch of 512 bytes, one that is an exact multiple of
// 512, and one shorter than 512.
TEST_F(TapeRunTest, TapeRowsAreMountedCopiedPlayedAndTheirCopiesDeleted) {
  const std::string one = Bytes(3000, '1'), two = Bytes(600 * 512, '2'), three = Bytes(10, '3');
  AddJazz({{"\\A\\one.mp3", one}, {"\\two.mp3", two}, {"\\A\\three.vvs", three}});
  SetRows({TapeRow("\\A\\one.mp3", "Jazz", one.size()), TapeRow("\\two.mp3", "Jazz", two.size()),
           TapeRow("\\A\\three.vvs", "Jazz", three.size())});
  Global.Settings.ReadAhead = 2;
  RunUntilEndOrStop();
  EXPECT_FALSE(boundHit);
  EXPECT_EQ(played, (std::vector<std::string>{one, two, three}));
  EXPECT_EQ(view.mountPanels, std::vector<QString>{"Jazz"});
  EXPECT_EQ(view.copyPanels, (std::vector<QString>{"one", "two", "three"}));
  EXPECT_TRUE(view.mountPanel.isEmpty());
  EXPECT_TRUE(view.copyPanel.isEmpty());
  EXPECT_EQ(FilesInTemp(), QStringList());
  // The mark is back at "-" because the copy is gone; a row left at "+" would promise a file that
  // no longer exists.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(list->Cells(FieldReady, row), "-") << row;
  EXPECT_EQ(PlayState.MountedTape, "Jazz");
  EXPECT_TRUE(boxes.empty());

  // Only played is emptied. The mount panels go on counting over both runs, so a size of 1 below
  // proves that the second run mounted nothing.
  played.clear();
  list->SetRow(1);
  RunUntilEndOrStop();  // the tape stays mounted between runs
  EXPECT_EQ(view.mountPanels.size(), 1u);
  EXPECT_EQ(played.size(), 3u);
}

// A tagged MP3 by sox and TagLib's writer, as its bytes.
std::string TaggedMp3(const QString& folder, const char* title, const char* artist) {
  const std::string path = (folder + QStringLiteral("/tagged.mp3")).toStdString();
  const std::string command = "sox -n -r 44100 -c 1 -C 128 '" + path + "' synth 3 sine 440 gain -3";
  EXPECT_EQ(std::system(command.c_str()), 0);
  TagLib::FileRef file(path.c_str());
  file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
  file.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
  EXPECT_TRUE(file.save());
  return platform::ReadWholeFile(path).value_or(std::string());
}

// The copy tells the row its tags; a later session's list knows them before any copy, for that
// file only: another size at the same path is another file.
TEST_F(TapeRunTest, TapeRowsLearnTheirTagsFromTheCopyAndKnowThemInTheNextSession) {
  QTemporaryDir cache;
  KeepTapeTagsIn(cache.path());
  const std::string song = TaggedMp3(cache.path(), "Полночь", "Квартет");
  ASSERT_FALSE(song.empty());
  AddJazz({{"\\A\\song.mp3", song}});
  SetRows({TapeRow("\\A\\song.mp3", "Jazz", song.size())});
  EXPECT_EQ(TrackTitle(list->RowFields(1)), "song.mp3") << "nothing known before the copy";
  RunUntilEndOrStop();
  EXPECT_EQ(played, std::vector<std::string>{song});
  EXPECT_EQ(TrackTitle(list->RowFields(1)), "Квартет — Полночь");
  EXPECT_NEAR(list->RowFields(1).Tags.LengthMs, 3000, 80);

  KeepTapeTagsIn(cache.path());  // a new session: a cache opened anew on the same folder
  PlaylistModel next;
  next.ReplaceEntries({TapeRow("\\A\\song.mp3", "Jazz", song.size()),
                       TapeRow("\\A\\song.mp3", "Jazz", song.size() + 1),
                       TapeRow("\\A\\song.mp3", "Rock", song.size())});
  ASSERT_TRUE(PumpUntil([&] { return next.TagsPending() == 0; }));
  EXPECT_EQ(TrackTitle(next.RowFields(1)), "Квартет — Полночь");
  EXPECT_NEAR(next.RowFields(1).Tags.LengthMs, 3000, 80);
  EXPECT_EQ(TrackTitle(next.RowFields(2)), "song.mp3");
  EXPECT_EQ(TrackTitle(next.RowFields(3)), "song.mp3");
  SetTapeTagsLookup({});
  SetTapeTagsKeeper({});
}

// The first run leaves Jazz mounted, so the second must notice that its row names another tape and
// not read on from the old mount.
TEST_F(TapeRunTest, AnotherCassettePutInIsMountedByTheFirstPlay) {
  AddJazz({{"\\j.mp3", "jazz"}});
  arvid.AddTape("Rock", {{"\\r.mp3", "rock"}});
  SetRows({TapeRow("\\j.mp3", "Jazz", 4)});
  RunUntilEndOrStop();
  arvid.Insert("Rock");
  SetRows({TapeRow("\\r.mp3", "Rock", 4)});
  RunUntilEndOrStop();
  EXPECT_EQ(played, (std::vector<std::string>{"jazz", "rock"}));
  EXPECT_EQ(view.mountPanels, (std::vector<QString>{"Jazz", "Rock"}));
  EXPECT_EQ(PlayState.MountedTape, "Rock");
  EXPECT_TRUE(boxes.empty());
}

// Name, type and size are equal, so only the folder tells the files apart. The third row returns
// to the first file after the second has been copied, which would reveal a copy reused by name
// alone.
TEST_F(TapeRunTest, RowsOfOneNameInTwoFoldersPlayTheirOwnBytes) {
  const std::string a = Bytes(2000, 'a'), b = Bytes(2000, 'b');
  AddJazz({{"\\A\\x.mp3", a}, {"\\B\\x.mp3", b}});
  SetRows({TapeRow("\\A\\x.mp3", "Jazz", a.size()), TapeRow("\\B\\x.mp3", "Jazz", b.size()),
           TapeRow("\\A\\x.mp3", "Jazz", a.size())});
  RunUntilEndOrStop();
  EXPECT_EQ(played, (std::vector<std::string>{a, b, a}));
  EXPECT_EQ(FilesInTemp(), QStringList());
}

// A list over several tapes plays whole, each in list order with its own bytes: the auto-loader
// changes the cassette for each tape once, all its rows are copied while it is in, and no row
// leaves the list.
struct ShelfCase {
  const char* what;
  std::vector<std::string> tapes;
  // Row i lies on tapes[order[i]]; each tape holds the files of its rows, one per row.
  std::vector<int> order;
};

void PrintTo(const ShelfCase& c, std::ostream* out) { *out << c.what; }

class ShelfRun : public TapeRunTest, public ::testing::WithParamInterface<ShelfCase> {};

TEST_P(ShelfRun, PlaysEveryRowWithOneCassetteChangePerTape) {
  const ShelfCase& c = GetParam();
  arvid.SetAutoload(true);
  std::map<std::string, std::vector<TapeContent>> files;
  std::vector<PlaylistRow> rows;
  std::vector<std::string> wanted;
  for (size_t i = 0; i < c.order.size(); ++i) {
    const std::string& tape = c.tapes[c.order[i]];
    const std::string bytes = Bytes(1500 + i * 100, static_cast<char>('a' + i));
    const std::string path = "\\" + tape + std::to_string(i) + ".mp3";
    files[tape].push_back({path, bytes});
    rows.push_back(TapeRow(QString::fromStdString(path), QString::fromStdString(tape), bytes.size()));
    wanted.push_back(bytes);
  }
  MakeList({{"disk", "mp3", "+"}});
  rows.insert(rows.begin() + 2, list->RowFields(1));
  wanted.insert(wanted.begin() + 2, "disk");
  for (const auto& [tape, content] : files) arvid.AddTape(tape, content);
  arvid.Insert(c.tapes.back());
  SetRows(rows);
  player->SetDefaultLengthMs(20 * kTrackMs);  // long enough for every copy of a tape meanwhile
  RunUntilEndOrStop();
  EXPECT_FALSE(boundHit);
  EXPECT_EQ(played, wanted);
  EXPECT_EQ(list->RowCount(), static_cast<int>(rows.size()) + 1);
  std::vector<QString> mounted;
  for (const std::string& tape : c.tapes) mounted.push_back(QString::fromStdString(tape));
  EXPECT_EQ(view.mountPanels, mounted);
  EXPECT_TRUE(view.cassettePanels.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FilesInTemp(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ShelfRun,
    ::testing::Values(ShelfCase{"two tapes", {"Jazz", "Rock"}, {0, 1, 0, 1, 1, 0}},
                      ShelfCase{"three tapes", {"Jazz", "Rock", "Folk"}, {0, 1, 2, 0, 2, 1, 0, 1, 2}}),
    CaseName());

// Without an auto-loader the run asks for the cassette in the copy panel and goes on playing
// what it has meanwhile; the cassette put in is mounted at the next look, or at once when the
// user says it is in.
struct InsertCase {
  const char* what;
  bool sayItIsIn;
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.what; }

class CassetteAsked : public TapeRunTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(CassetteAsked, IsMountedOnceItIsInWhileTheRowsBeforeItPlay) {
  arvid.AddTape("Rock", {{"\\r.mp3", "rock"}}, {.description = "Rock of the seventies"});
  AddJazz({{"\\j1.mp3", "jazz1"}, {"\\j2.mp3", "jazz2"}});
  MakeList({{"d", "mp3", "+"}});
  const PlaylistRow disk = list->RowFields(1);
  SetRows({TapeRow("\\j1.mp3", "Jazz", 5), disk, TapeRow("\\r.mp3", "Rock", 4),
           TapeRow("\\j2.mp3", "Jazz", 5)});
  player->SetDefaultLengthMs(20 * kTrackMs);
  bool askedWhileDiskPlayed = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile") played.push_back(platform::ReadWholeFile(call.text).value_or("?"));
    if (call.op != "AddFile" || played.back() != "d") return;
    askedWhileDiskPlayed = view.cassettePanel == "Rock";
    arvid.Insert("Rock");
    if (GetParam().sayItIsIn) PlayState.CassetteWord = CassetteIsIn;
  };
  RunUntilEndOrStop();
  EXPECT_FALSE(boundHit);
  EXPECT_TRUE(askedWhileDiskPlayed);
  EXPECT_EQ(played, (std::vector<std::string>{"jazz1", "d", "rock", "jazz2"}));
  EXPECT_EQ(view.cassettePanels, std::vector<QString>{"Rock"});
  EXPECT_EQ(view.cassetteDescription, "Rock of the seventies");
  EXPECT_TRUE(view.cassettePanel.isEmpty());
  EXPECT_EQ(view.mountPanels, (std::vector<QString>{"Jazz", "Rock"}));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FilesInTemp(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Insert, CassetteAsked,
                         ::testing::Values(InsertCase{"seen at the next look", false},
                                           InsertCase{"told it is in", true}),
                         CaseName());

TEST_F(TapeRunTest, APassedTapeHasItsRowsPassedWithAWordAndKeptInTheList) {
  arvid.AddTape("Rock", {{"\\r1.mp3", "r1"}, {"\\r2.mp3", "r2"}});
  AddJazz({{"\\j1.mp3", "j1"}, {"\\j2.mp3", "j2"}});
  MakeList({{"d", "mp3", "+"}});
  const PlaylistRow disk = list->RowFields(1);
  SetRows({TapeRow("\\j1.mp3", "Jazz", 2), TapeRow("\\r1.mp3", "Rock", 2), disk,
           TapeRow("\\r2.mp3", "Rock", 2), TapeRow("\\j2.mp3", "Jazz", 2)});
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile") played.push_back(platform::ReadWholeFile(call.text).value_or("?"));
    if (view.cassettePanel == "Rock") PlayState.CassetteWord = CassettePassed;
  };
  RunUntilEndOrStop();
  EXPECT_FALSE(boundHit);
  EXPECT_EQ(played, (std::vector<std::string>{"j1", "d", "j2"}));
  EXPECT_EQ(Names(), (std::vector<QString>{"j1", "r1", "d", "r2", "j2"}));
  for (const char* passed : {"r1", "r2"}) {
    const QString word = QStringLiteral("Файл %1 пропущен: лента «Rock» не вставлена.").arg(passed);
    EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), word), view.statuses.end()) << passed;
  }
  EXPECT_EQ(view.cassettePanels, std::vector<QString>{"Rock"});
  EXPECT_TRUE(view.cassettePanel.isEmpty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FilesInTemp(), QStringList());
}

// Stop and Off end the wait for a cassette: the question goes from the window, and Off leaves no
// copy, not even those made ahead for the rows after it.
struct EndCase {
  const char* what;
  bool off;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class WaitEnded : public TapeRunTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WaitEnded, EndsTheRunAndTakesTheQuestionAway) {
  arvid.AddTape("Rock", {{"\\r.mp3", "rock"}});
  AddJazz({{"\\j1.mp3", "jazz1"}, {"\\j2.mp3", "jazz2"}});
  SetRows({TapeRow("\\j1.mp3", "Jazz", 5), TapeRow("\\r.mp3", "Rock", 4),
           TapeRow("\\j2.mp3", "Jazz", 5)});
  player->SetDefaultLengthMs(20 * kTrackMs);
  bool ended = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile") played.push_back(platform::ReadWholeFile(call.text).value_or("?"));
    if (ended || call.op != "IsPlaying" || view.cassettePanel != "Rock") return;
    ended = true;
    if (GetParam().off)
      Transport(*list, view).Off();
    else
      Transport(*list, view).Stop();
  };
  RunUntilEndOrStop();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(boundHit);
  EXPECT_TRUE(view.cassettePanel.isEmpty());
  EXPECT_FALSE(MountBusy());
  EXPECT_EQ(PlayState.MountStarted, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(played, std::vector<std::string>{"jazz1"});
  if (GetParam().off) {
    EXPECT_EQ(view.windowCloses, 1);
    EXPECT_EQ(FilesInTemp(), QStringList());
    EXPECT_EQ(PlayState.Driver.DriverOpen, 0);
  } else {
    // As a copy made for a row after the one playing is kept by Stop: the next Play plays it.
    EXPECT_EQ(list->Cells(FieldReady, 3), "+");
    EXPECT_TRUE(CopyExists("j2"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, WaitEnded,
                         ::testing::Values(EndCase{"Stop", false}, EndCase{"Off", true}),
                         CaseName());

// The rows of the cassette in the deck are copied in the order they lie on it once the row whose
// turn comes next is copied; they are still heard in the list's order, and each copy goes once it
// has been played. With no room for copies ahead, the copies follow the list.
struct OrderCase {
  const char* what;
  int32_t roomMB;
  std::vector<QString> copied;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.what; }

class CopyOrder : public TapeRunTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CopyOrder, FollowsTheTapeWhileTheRoomLasts) {
  constexpr size_t kSize = 600 * 1024;
  std::vector<TapeContent> files;
  for (const char* name : {"a", "b", "c", "d", "e"})  // they lie on the tape in this order
    files.push_back({std::string("\\") + name + ".mp3", Bytes(kSize, name[0])});
  AddJazz(files);
  std::vector<PlaylistRow> rows;
  for (const char* name : {"a", "d", "c", "b", "e"})
    rows.push_back(TapeRow(QStringLiteral("\\%1.mp3").arg(name), "Jazz", kSize));
  SetRows(rows);
  Global.Settings.CopyRoomMB = GetParam().roomMB;
  player->SetDefaultLengthMs(20 * kTrackMs);
  RunUntilEndOrStop();
  EXPECT_FALSE(boundHit);
  EXPECT_EQ(view.copyPanels, GetParam().copied);
  std::vector<std::string> heard;
  for (const char* name : {"a", "d", "c", "b", "e"}) heard.push_back(Bytes(kSize, name[0]));
  EXPECT_EQ(played, heard);
  EXPECT_EQ(FilesInTemp(), QStringList());
  Global.Settings.CopyRoomMB = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Room, CopyOrder,
    ::testing::Values(OrderCase{"room for all", 100, {"a", "d", "b", "c", "e"}},
                      OrderCase{"room for none", 1, {"a", "d", "c", "b", "e"}}),
    CaseName());

// A file far from the head is wound to first: the panel tells the time the wind should still
// take until the file's first bytes come, then the copy.
TEST_F(TapeRunTest, TheCopyPanelTellsTheWindBeforeTheCopy) {
  AddJazz({{"\\near.mp3", "near"}, {"\\gap.bin", "", false, 24000 * 512}, {"\\far.mp3", "far"}});
  arvid.SetDeckRate(200);
  arvid.SetDeckMotion({60, 500, 0});
  SetRows({TapeRow("\\far.mp3", "Jazz", 3)});
  RunUntilEndOrStop();
  EXPECT_EQ(played, std::vector<std::string>{"far"});
  ASSERT_FALSE(view.progress.empty());
  const CopyProgress& first = view.progress.front();
  EXPECT_EQ(first.BytesWritten, 0u);
  EXPECT_GT(first.WindingSecondsLeft, 0);
  for (const CopyProgress& shown : view.progress) {
    if (shown.BytesWritten == 0) continue;
    EXPECT_EQ(shown.WindingSecondsLeft, -1);
  }
}

// Off while copies made ahead wait for their turn deletes them with the others.
TEST_F(TapeRunTest, OffLeavesNoCopyMadeAhead) {
  AddJazz({{"\\a.mp3", "a"}, {"\\b.mp3", "b"}, {"\\c.mp3", "c"}, {"\\d.mp3", "d"}});
  SetRows({TapeRow("\\d.mp3", "Jazz", 1), TapeRow("\\c.mp3", "Jazz", 1),
           TapeRow("\\b.mp3", "Jazz", 1), TapeRow("\\a.mp3", "Jazz", 1)});
  Global.Settings.ReadAhead = 1;  // only the copies ahead go beyond the row playing
  player->SetDefaultLengthMs(20 * kTrackMs);
  bool offPressed = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (offPressed || call.op != "IsPlaying" || list->Cells(FieldReady, 2) != "+") return;
    offPressed = true;
    Transport(*list, view).Off();
  };
  RunUntilEndOrStop();
  EXPECT_TRUE(offPressed);
  EXPECT_EQ(view.windowCloses, 1);
  EXPECT_EQ(FilesInTemp(), QStringList());
}

TEST_F(TapeRunTest, AFailedMountEndsTheRunWithItsBoxAndStatus) {
  AddJazz({{"\\a.mp3", "a"}});
  // The scripted answer makes this one driver call return 24, and the box must show the text of
  // that same code.
  arvid.SetAnswers("AvdSetVCR 24\n");
  SetRows({TapeRow("\\a.mp3", "Jazz", 1)});
  RunUntilEndOrStop();
  EXPECT_EQ(boxes, std::vector<std::string>{ArvidErrorText(24)});
  EXPECT_EQ(view.status, "Ошибка монтирования ленты");
  EXPECT_TRUE(view.mountPanel.isEmpty());
  EXPECT_TRUE(player->Started().empty());
  EXPECT_EQ(PlayState.MountedTape, "");
  EXPECT_FALSE(MountBusy());
}

TEST_F(TapeRunTest, ALostTapeEndsTheRunWithOneBoxAndIsMountedAgainNextTime) {
  AddJazz({{"\\a.mp3", "a"}, {"\\b.mp3", "b"}});
  // The mount succeeds here and the failure comes with the first read, so the tape already counted
  // as mounted has to be forgotten.
  arvid.SetAnswers("AvdRead 11\n");
  SetRows({TapeRow("\\a.mp3", "Jazz", 1), TapeRow("\\b.mp3", "Jazz", 1)});
  RunUntilEndOrStop();
  EXPECT_EQ(boxes, std::vector<std::string>{ArvidErrorText(11)});
  EXPECT_TRUE(player->Started().empty());
  EXPECT_EQ(PlayState.MountedTape, "");
  EXPECT_EQ(FilesInTemp(), QStringList());

  // With the scripted failure removed, the second run has to mount afresh: two panels in all, one
  // from each run.
  arvid.SetAnswers("");
  list->SetRow(1);
  RunUntilEndOrStop();
  EXPECT_EQ(view.mountPanels.size(), 2u);
  EXPECT_EQ(played, (std::vector<std::string>{"a", "b"}));
}

// The tape is lost while b waits in the player's list behind a: the run ends, and b is taken back,
// or the player would play it on its own with nobody to show it or delete its copy.
TEST_F(TapeRunTest, ALostTapeEndsTheRunAndTakesBackTheTrackHandedOver) {
  player->SetQueueAhead(true);
  AddJazz({{"\\a.mp3", "a"}, {"\\b.mp3", "b"}, {"\\c.mp3", "c"}});
  SetRows({TapeRow("\\a.mp3", "Jazz", 1), TapeRow("\\b.mp3", "Jazz", 1),
           TapeRow("\\c.mp3", "Jazz", 1)});
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "QueueNext") arvid.SetAnswers("AvdRead 11\n");  // c's copy is read next
  };
  RunUntilEndOrStop();
  EXPECT_EQ(boxes, std::vector<std::string>{ArvidErrorText(11)});
  EXPECT_EQ(NamesOf("QueueNext"), QStringList({"b"}));
  player->Advance(10 * kTrackMs);
  EXPECT_EQ(StartedNames(), QStringList({"a"}));
  EXPECT_EQ(player->IsPlaying(Global.PlayerInUse), 0);
}

// As above, but the player has already moved on to b, while the end of a is still heard, when
// the tape is lost: b is stopped, not left to play.
TEST_F(TapeRunTest, ALostTapeEndsTheRunAndStopsTheTrackHandedOverThatThePlayerMovedOnTo) {
  player->SetQueueAhead(true);
  AddJazz({{"\\a.mp3", "a"}, {"\\b.mp3", "b"}, {"\\c.mp3", "c"}});
  SetRows({TapeRow("\\a.mp3", "Jazz", 1), TapeRow("\\b.mp3", "Jazz", 1),
           TapeRow("\\c.mp3", "Jazz", 1)});
  bool queued = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "QueueNext") {
      arvid.SetAnswers("AvdRead 11\n");  // c's copy is read next
      queued = true;
    } else if (queued && call.op != "Withdraw") {
      queued = false;
      const int rest = kTrackMs - player->PositionMs(Global.PlayerInUse);
      player->Advance(rest - FakePlayer::kMoveOnLeadMs / 2);
    }
  };
  RunUntilEndOrStop();
  EXPECT_EQ(boxes, std::vector<std::string>{ArvidErrorText(11)});
  EXPECT_EQ(NamesOf("QueueNext"), QStringList({"b"}));
  EXPECT_EQ(NamesOf("Withdraw"), QStringList({"b"})) << "the run did not take b back";
  player->Advance(10 * kTrackMs);
  EXPECT_EQ(StartedNames(), QStringList({"a"}));
  EXPECT_EQ(player->IsPlaying(Global.PlayerInUse), 0);
}

TEST_F(TapeRunTest, TapeRowsThatCannotBeReadArePassedOverWithAWord) {
  AddJazz({{"\\a.mp3", "a"}});
  struct Case {
    const char* what;
    int32_t arvidMissing;
    QString tapeName;
  } cases[] = {{"no tape name", 0, ""}, {"no Arvid software", 1, "Jazz"}};
  for (const Case& c : cases) {
    MakeList({{"d", "mp3", "+"}});
    // The disk row is saved before SetRows overwrites the list. It stands after the tape row to
    // show that the run goes on past a row it cannot read.
    PlaylistRow disk = list->RowFields(1);
    SetRows({TapeRow("\\a.mp3", c.tapeName, 1), disk});
    Global.ArvidMissing = c.arvidMissing;
    played.clear();
    RunUntilEndOrStop();
    EXPECT_EQ(played, std::vector<std::string>{"d"}) << c.what;
    // The whole history of statuses is searched, since later ones replace the word about the
    // skipped row.
    EXPECT_TRUE(std::any_of(view.statuses.begin(), view.statuses.end(), [](const QString& text) {
      return text.startsWith("Файл a пропущен");
    })) << c.what;
    EXPECT_TRUE(view.mountPanels.empty()) << c.what;
  }
  Global.ArvidMissing = 0;
}

TEST_F(TapeRunTest, OffDuringASlowCopyLeavesNoFile) {
  AddJazz({{"\\slow.mp3", Bytes(4 * 512 * 512, 's')}});
  arvid.SetDeckRate(2000);
  SetRows({TapeRow("\\slow.mp3", "Jazz", 4 * 512 * 512)});
  bool offPressed = false;
  onCall = [&](const FakePlayer::Call& call) {
    // The run asks IsPlaying while it waits, which lets the test act in the middle of a copy: some
    // bytes are written, but not all. The flag is set before Off is called, so a further player
    // call made from within Off does not press it again.
    if (offPressed || call.op != "IsPlaying" || PlayState.TapeSlot.BytesWritten == 0) return;
    offPressed = true;
    Transport(*list, view).Off();
  };
  RunUntilEndOrStop();
  EXPECT_TRUE(offPressed);
  EXPECT_EQ(view.windowCloses, 1);
  EXPECT_EQ(PlayState.TapeSlot.State, SlotAbandoned);
  EXPECT_EQ(FilesInTemp(), QStringList());
  EXPECT_EQ(PlayState.Driver.DriverOpen, 0);
}

// Unlike Off, Stop lets the copy finish. The slot therefore ends free and not abandoned, and the
// finished file is removed because no player took it.
TEST_F(TapeRunTest, StopDuringACopyEndsTheRunWhenItIsDoneAndRemovesTheUntakenCopy) {
  AddJazz({{"\\slow.mp3", Bytes(2 * 512 * 512, 's')}});
  arvid.SetDeckRate(2000);
  SetRows({TapeRow("\\slow.mp3", "Jazz", 2 * 512 * 512)});
  bool stopped = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (stopped || call.op != "IsPlaying" || PlayState.TapeSlot.BytesWritten == 0) return;
    stopped = true;
    Transport(*list, view).Stop();
  };
  RunUntilEndOrStop();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(PlayState.TapeSlot.State, SlotFree);
  EXPECT_EQ(FilesInTemp(), QStringList());
  EXPECT_EQ(list->Cells(FieldReady, 1), "-");
  EXPECT_TRUE(player->Started().empty());
}

TEST_F(TapeRunTest, OffDuringTheMountWaitsForItAndClosesTheDriver) {
  AddJazz({{"\\a.mp3", "a"}});
  // The scripted wait keeps the mount busy long enough for the timer below to fire in the middle
  // of it.
  arvid.SetAnswers("AvdIdentify wait 300 1\n");
  SetRows({TapeRow("\\a.mp3", "Jazz", 1)});
  QString panelDuringMount;
  // Starting at true makes the test fail if the timer never fires, or if its ASSERT_TRUE leaves
  // the lambda early, as that ends only the lambda.
  bool mountRanWhenOffReturned = true;
  QTimer::singleShot(50, [&] {
    panelDuringMount = view.mountPanel;
    ASSERT_TRUE(MountBusy());
    Transport(*list, view).Off();
    // Read straight after Off returns: false here means that Off itself waited for the mount, not
    // that it ended some time later.
    mountRanWhenOffReturned = MountBusy();
  });
  RunUntilEndOrStop();
  EXPECT_EQ(panelDuringMount, "Jazz");
  EXPECT_FALSE(mountRanWhenOffReturned);
  EXPECT_EQ(view.windowCloses, 1);
  EXPECT_EQ(PlayState.Driver.DriverOpen, 0);
  EXPECT_EQ(Global.TapeHandle, 0);
  EXPECT_EQ(PlayState.MountedTape, "");
  EXPECT_TRUE(played.empty());
}

// The driver is the mount's until it has finished: Stop ends the run only then, and leaves the
// tape known as mounted, so the next Play mounts nothing.
TEST_F(TapeRunTest, StopDuringTheMountEndsTheRunOnceTheMountIsDone) {
  AddJazz({{"\\a.mp3", "a"}});
  arvid.SetAnswers("AvdIdentify wait 300 1\n");
  SetRows({TapeRow("\\a.mp3", "Jazz", 1)});
  bool mountRanWhenTheRunEnded = true;
  QTimer::singleShot(50, [&] {
    ASSERT_TRUE(MountBusy());
    Transport(*list, view).Stop();
  });
  RunUntilEndOrStop();
  mountRanWhenTheRunEnded = MountBusy();
  EXPECT_FALSE(mountRanWhenTheRunEnded);
  EXPECT_EQ(PlayState.MountStarted, 0);
  EXPECT_EQ(PlayState.MountedTape, "Jazz");
  EXPECT_TRUE(view.mountPanel.isEmpty());
  EXPECT_TRUE(played.empty());

  arvid.SetAnswers("");
  RunUntilEndOrStop();
  EXPECT_EQ(view.mountPanels, std::vector<QString>{"Jazz"});
  EXPECT_EQ(played, std::vector<std::string>{"a"});
}

}  // namespace
