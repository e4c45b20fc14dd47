// The play run over the in-process player: which rows play and in what order, when copies are
// made and deleted, and how the transport reaches a run.
#include <QTimer>

#include "PlayFixture.h"
#include "platform/Files.h"
#include "platform/Pump.h"
#include "playback/RunningTitle.h"
#include "tests/fakes/HeldCopy.h"
#include "tests/support/CaseName.h"

namespace {

const QString kPlus = QStringLiteral("+");
const QString kMinus = QStringLiteral("-");

RowSpec Mp3(const char* name) { return {name, "mp3", "+"}; }
RowSpec Vvs(const char* name) { return {name, "vvs", "-"}; }
RowSpec MissingVvs(const char* name) { return {name, "VVS", "-", "Disk", false}; }
RowSpec Refused(const char* name) { return {name, "mp3", "+", "Disk", true, true}; }
RowSpec PipeVvs(const char* name) { return {name, "vvs", "-", "Disk", false, false, true}; }

struct RunCase {
  const char* what;
  std::vector<RowSpec> rows;
  int startRow;
  int readAhead;
  QStringList played;
  bool endsByItself;  // otherwise it goes on until Stop
  // Where the player takes a track ahead: the rows handed to it while the row before played.
  QStringList handedAhead;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

std::vector<RowSpec> TenRowsWithCopiesAbove() {
  return {Vvs("r1"), Mp3("r2"), Vvs("r3"), Mp3("r4"), Mp3("r5"),
          Vvs("r6"), Mp3("r7"), Vvs("r8"), Mp3("r9"), Mp3("r10")};
}

const RunCase kRunCases[] = {
    {"mp3_rows_play_from_their_place", {Mp3("a"), Mp3("b"), Mp3("c")}, 1, 3, {"a", "b", "c"}, true,
     {"b", "c"}},
    {"vvs_rows_play_through_copies", {Mp3("a"), Vvs("b"), Vvs("c"), Mp3("d")}, 1, 3,
     {"a", "b", "c", "d"}, true, {"b", "c", "d"}},
    // A copy is begun only once its row is the one to play, so it cannot be handed over ahead.
    {"read_ahead_one_still_plays_all", {Mp3("a"), Vvs("b"), Mp3("c")}, 1, 1, {"a", "b", "c"}, true,
     {"c"}},
    {"read_ahead_zero_never_starts_a_row_needing_a_copy", {Mp3("a"), Vvs("b"), Mp3("c")}, 1, 0,
     {"a"}, false, {}},
    {"start_from_row_five_of_ten", TenRowsWithCopiesAbove(), 5, 3,
     {"r5", "r6", "r7", "r8", "r9", "r10"}, true, {"r6", "r7", "r8", "r9", "r10"}},
    {"empty_list_plays_nothing_until_stop", {RowSpec{}}, 1, 3, {}, false, {}},
    {"unknown_mark_holds_the_run", {Mp3("a"), RowSpec{"b", "mp3", "?"}, Mp3("c")}, 1, 3, {"a"},
     false, {}},
    {"failed_copy_is_passed", {MissingVvs("a"), Mp3("b")}, 1, 3, {"b"}, true, {}},
    {"failed_copy_of_the_last_row_ends_the_run", {Mp3("a"), MissingVvs("b")}, 1, 3, {"a"}, true,
     {}},
    // Each row the player refuses gets the same five tries, then the run goes on without it; where
    // it was handed over ahead, that was the first.
    {"refused_rows_are_tried_five_times_each",
     {Mp3("a"), Refused("b"), Mp3("c"), Refused("d"), Mp3("e")}, 1, 3,
     {"a", "b", "b", "b", "b", "b", "c", "d", "d", "d", "d", "d", "e"}, true, {"b", "d"}},
    {"a_pipe_in_a_vvs_files_place_is_passed_at_once", {Mp3("a"), PipeVvs("b"), Mp3("c")}, 1, 3,
     {"a", "c"}, true, {"c"}},
    {"one_file_added_twice_plays_twice", {Vvs("a"), Vvs("a"), Mp3("b")}, 1, 3, {"a", "a", "b"},
     true, {"a", "b"}},
    {"row_of_unknown_carrier_is_passed", {Mp3("a"), RowSpec{"b", "mp3", "+", "Net"}, Mp3("c")}, 1,
     3, {"a", "c"}, true, {"c"}},
};

// Every list plays alike whether the player can take a track ahead or not.
class PlayRunCases : public PlayFixture,
                     public ::testing::WithParamInterface<std::tuple<RunCase, bool>> {};

TEST_P(PlayRunCases, PlaysTheRightRowsAndLeavesNoCopy) {
  // Named, not bound: a lambda below takes the case, and clang takes no binding into a lambda.
  const RunCase& c = std::get<0>(GetParam());
  const bool queueAhead = std::get<1>(GetParam());
  player->SetQueueAhead(queueAhead);
  MakeList(c.rows);
  list->SetRow(c.startRow);
  Global.Settings.ReadAhead = c.readAhead;
  // A run that should go on until Stop is stopped once every track it can play is long over.
  const int stopAtMs = (static_cast<int>(c.played.size()) + 2) * kTrackMs;
  RunUntilEndOrStop([&] { return !c.endsByItself && player->NowMs() >= stopAtMs; });

  EXPECT_EQ(StartedNames(), c.played);
  const QStringList handedAhead = queueAhead ? c.handedAhead : QStringList();
  EXPECT_EQ(NamesOf("QueueNext"), handedAhead);
  // Every other track was started by the run itself, once the player had stopped.
  EXPECT_EQ(player->CountOf("StartPlay"), c.played.size() - handedAhead.size());
  EXPECT_FALSE(boundHit) << "the run did not end by itself";
  if (!c.endsByItself) {
    EXPECT_GE(player->NowMs(), stopAtMs) << "the run ended before Stop";
  }
  EXPECT_EQ(view.runEnds, 1);
  EXPECT_TRUE(view.playEnabled);
  EXPECT_FALSE(view.stopEnabled);
  EXPECT_TRUE(view.listEnabled);
  EXPECT_EQ(PlayState.PlayStopped, 1);
  EXPECT_EQ(FilesInTemp(), QStringList()) << "copies left behind";
  for (int row = 1; row < list->RowCount(); ++row) {
    const PlaylistRow fields = list->RowFields(row);
    if (fields.Name.isEmpty()) continue;
    if (IsVvs(fields)) {
      EXPECT_EQ(fields.Ready, kMinus) << fields.Name.toStdString();
    }
    if (c.rows[row - 1].sourceExists) {
      EXPECT_TRUE(QFileInfo::exists(SourceOf(c.rows[row - 1]))) << "source gone";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, PlayRunCases,
                         ::testing::Combine(::testing::ValuesIn(kRunCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<RunCase, bool>>& info) {
                           return CaseNameFrom(::testing::PrintToString(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "_handed_ahead" : "_one_at_a_time");
                         });

// --- a player that gives tracks up, saying why

const char* const kCannotDecode = "формат файла не распознан";
const char* const kNoSound = "не удалось открыть вывод звука";

RowSpec Undecodable(const char* name) {
  RowSpec row = Mp3(name);
  row.failure = kCannotDecode;
  return row;
}

// Without a sound output the player begins each track and gives it up a moment later.
RowSpec Unsounded(const char* name) {
  RowSpec row = Mp3(name);
  row.failure = kNoSound;
  row.failsAfterMs = 100;
  return row;
}

QString FailedText(const char* name, const char* reason) {
  return QStringLiteral("Файл %1 не воспроизведён: %2.").arg(name, reason);
}

struct FailureCase {
  const char* what;
  std::vector<RowSpec> rows;
  QStringList played;             // begun by the player, one track at a time
  QStringList playedHandedAhead;  // the same where it takes a track ahead: it refuses those
  std::vector<QString> failures;  // said in the status line, in order
  QString box;                    // empty: none
  QString endStatus;
  QString heldWithNextTitle;      // a status line that begins so (empty: not looked for)
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

const QString kWaiting = QStringLiteral("Ожидание команды...");
const QString kCannotPlayBox = QStringLiteral(
    "Проигрыватель не может воспроизводить файлы: не удалось открыть вывод звука. Воспроизведение "
    "остановлено.");

const FailureCase kFailureCases[] = {
    {"an_undecodable_file_is_passed_with_the_reason", {Mp3("a"), Undecodable("b"), Mp3("c")},
     {"a", "b", "c"}, {"a", "b", "b", "c"}, {FailedText("b", kCannotDecode)}, {}, kWaiting,
     FailedText("b", kCannotDecode) + " 0:03 -- "},
    {"no_sound_ends_the_run_at_the_second_track_with_one_box",
     {Unsounded("a"), Unsounded("b"), Unsounded("c"), Unsounded("d")}, {"a", "b"}, {"a", "b"},
     {FailedText("a", kNoSound), FailedText("b", kNoSound)}, kCannotPlayBox, kWaiting, {}},
    {"failures_apart_do_not_end_the_run",
     {Undecodable("a"), Mp3("b"), Undecodable("c"), Mp3("d")}, {"a", "b", "c", "d"},
     {"a", "b", "c", "c", "d"}, {FailedText("a", kCannotDecode), FailedText("c", kCannotDecode)},
     {}, kWaiting, {}},
    {"the_last_rows_failure_stays_after_the_run", {Mp3("a"), Undecodable("b")}, {"a", "b"},
     {"a", "b", "b"}, {FailedText("b", kCannotDecode)}, {}, FailedText("b", kCannotDecode), {}},
};

class PlayerFailureCases : public PlayFixture,
                           public ::testing::WithParamInterface<std::tuple<FailureCase, bool>> {};

TEST_P(PlayerFailureCases, TheRowFailsWithTheReasonAndTwoInARowEndTheRun) {
  const FailureCase& c = std::get<0>(GetParam());
  const bool queueAhead = std::get<1>(GetParam());
  player->SetQueueAhead(queueAhead);
  MakeList(c.rows);
  RunUntilEndOrStop();

  EXPECT_EQ(StartedNames(), queueAhead ? c.playedHandedAhead : c.played);
  // The run's end says the last one again.
  std::vector<QString> failures;
  for (const QString& status : view.statuses) {
    const bool failure = status.startsWith(QStringLiteral("Файл ")) && status.endsWith('.');
    if (failure && (failures.empty() || failures.back() != status)) failures.push_back(status);
  }
  EXPECT_EQ(failures, c.failures);
  EXPECT_EQ(boxes, c.box.isEmpty() ? std::vector<std::string>() : std::vector{c.box.toStdString()});
  EXPECT_EQ(view.status, c.endStatus);
  if (!c.heldWithNextTitle.isEmpty()) {
    EXPECT_NE(std::find_if(view.statuses.begin(), view.statuses.end(),
                           [&](const QString& text) { return text.startsWith(c.heldWithNextTitle); }),
              view.statuses.end());
  }
  EXPECT_FALSE(boundHit) << "the run did not end by itself";
  EXPECT_TRUE(view.playEnabled);
  EXPECT_EQ(PlayState.PlayStopped, 1);
}

INSTANTIATE_TEST_SUITE_P(Lists, PlayerFailureCases,
                         ::testing::Combine(::testing::ValuesIn(kFailureCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FailureCase, bool>>& info) {
                           return CaseNameFrom(::testing::PrintToString(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "_handed_ahead" : "_one_at_a_time");
                         });

class PlayRun : public PlayFixture {};

TEST_F(PlayRun, RowsAboveTheStartRowAreNeverCopied) {
  MakeList(TenRowsWithCopiesAbove());
  list->SetRow(5);
  bool copyAboveSeen = false;
  onCall = [&](const FakePlayer::Call&) {
    copyAboveSeen = copyAboveSeen || CopyExists("r1") || CopyExists("r3");
  };
  RunUntilEndOrStop();
  EXPECT_FALSE(copyAboveSeen);
  EXPECT_EQ(list->Cells(FieldReady, 1), kMinus);
  EXPECT_EQ(list->Cells(FieldReady, 3), kMinus);
}

// With ReadAhead 1 a copy waits until the track before it has ended; with 3, both rows after the
// playing one are copied while it plays.
TEST_F(PlayRun, ReadAheadDecidesHowFarCopiesRunAhead) {
  struct {
    int readAhead;
    bool copiesWhileFirstPlays;
  } const cases[] = {{1, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readAhead);
    const std::size_t startedBefore = player->Started().size();
    MakeList({Mp3("a"), Vvs("b"), Vvs("c")});
    Global.Settings.ReadAhead = c.readAhead;
    bool bSeen = false, cSeen = false;
    onCall = [&](const FakePlayer::Call& call) {
      if (call.op != "IsPlaying" || player->CurrentTrack() != (MusicDir() + "a.mp3").toStdString())
        return;
      bSeen = bSeen || CopyExists("b");
      cSeen = cSeen || CopyExists("c");
    };
    RunUntilEndOrStop();
    EXPECT_EQ(bSeen, c.copiesWhileFirstPlays);
    EXPECT_EQ(cSeen, c.copiesWhileFirstPlays);
    EXPECT_EQ(player->Started().size() - startedBefore, 3u);
  }
}

TEST_F(PlayRun, VvsCopyIsMadeBeforeItsTurnAndDeletedAfterTheNextRowStarted) {
  MakeList({Mp3("a"), Vvs("b"), Mp3("c")});
  bool copyReadyAtItsTurn = false;
  bool copyKeptUntilNextStarted = false;
  QByteArray copyContent;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "AddFile") return;
    if (call.text == CopyOf("b").toStdString()) {
      copyReadyAtItsTurn = CopyExists("b");
      QFile copy(CopyOf("b"));
      if (copy.open(QIODevice::ReadOnly)) copyContent = copy.readAll();
    }
    if (call.text == (MusicDir() + "c.mp3").toStdString())
      copyKeptUntilNextStarted = CopyExists("b");
  };
  RunUntilEndOrStop();
  EXPECT_TRUE(copyReadyAtItsTurn);
  EXPECT_EQ(copyContent, QByteArray("b"));
  EXPECT_TRUE(copyKeptUntilNextStarted);
  EXPECT_FALSE(CopyExists("b"));
  EXPECT_TRUE(QFileInfo::exists(MusicDir() + "b.vvs"));
  EXPECT_EQ(list->Cells(FieldReady, 2), kMinus);
}

// A stopped run leaves a finished copy behind for the next run to make again; a copy of a
// read-only source is read-only too, and must not stop the next copy (shows only without root).
TEST_F(PlayRun, ReadOnlyCopyLeftByAnEarlierRunIsMadeAnew) {
  MakeList({Vvs("a")});
  ASSERT_EQ(chmod(SourceOf(Vvs("a")).toLocal8Bit().constData(), 0444), 0);
  WriteFile(CopyOf("a"), "stale");
  ASSERT_EQ(chmod(CopyOf("a").toLocal8Bit().constData(), 0444), 0);
  QByteArray played;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "AddFile") return;
    QFile copy(CopyOf("a"));
    if (copy.open(QIODevice::ReadOnly)) played = copy.readAll();
  };
  RunUntilEndOrStop();
  EXPECT_EQ(StartedNames(), QStringList({"a"}));
  EXPECT_EQ(played, QByteArray("a"));
  EXPECT_FALSE(CopyExists("a"));
}

TEST_F(PlayRun, NextSkipsTheRestOfTheTrackAndItsCopyGoesInTheSamePass) {
  MakeList({Vvs("a"), Mp3("b")});
  const std::string copyA = CopyOf("a").toStdString();
  const std::string fileB = (MusicDir() + "b.mp3").toStdString();
  bool nextPressed = false;
  int bStartedAtMs = -1;
  bool bShown = false;
  bool copyGoneWhenBFirstShown = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "IsPlaying" && !nextPressed && player->CurrentTrack() == copyA &&
        player->PositionMs(Global.PlayerInUse) >= 1000) {
      nextPressed = true;
      player->Stop(Global.PlayerInUse);  // what Next sends during a run
    }
    if (call.op == "StartPlay" && player->CurrentTrack() == fileB) bStartedAtMs = player->NowMs();
    if (call.op == "PositionMs" && player->CurrentTrack() == fileB && !bShown) {
      bShown = true;
      copyGoneWhenBFirstShown = !CopyExists("a");
    }
  };
  RunUntilEndOrStop();
  EXPECT_EQ(StartedNames(), QStringList({"a", "b"}));
  EXPECT_LT(bStartedAtMs, kTrackMs);
  EXPECT_TRUE(copyGoneWhenBFirstShown);
  EXPECT_EQ(list->Cells(FieldReady, 1), kMinus);
}

TEST_F(PlayRun, StartsNothingWhileThePlayerIsStillPlayingSomethingElse) {
  player->AddFile(Global.PlayerInUse, "/elsewhere/other.mp3");
  player->StartPlay(Global.PlayerInUse);
  MakeList({Mp3("a")});
  int firstAddAtMs = -1;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile" && firstAddAtMs < 0) firstAddAtMs = player->NowMs();
  };
  RunUntilEndOrStop();
  EXPECT_GE(firstAddAtMs, kTrackMs);
  EXPECT_EQ(StartedNames(), QStringList({"other", "a"}));
}

TEST_F(PlayRun, StatusLineFollowsTheTrack) {
  MakeList({Mp3("a")});
  player->SetDefaultLengthMs(245000);
  std::vector<QString> statuses;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "IsPlaying") statuses.push_back(view.status);
  };
  RunUntilEndOrStop([&] { return player->NowMs() >= 66000; });
  const QString expected = "4:05 / 1:05 -- a.mp3";
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), expected), statuses.end());
  EXPECT_EQ(view.status, QStringLiteral("Ожидание команды..."));
  EXPECT_EQ(view.counters, std::vector<int>({1}));
}

// The track is named by its tags where they tell, by its file's name and type where not.
struct TitleCase {
  const char* label;
  const char* title;
  const char* artist;
  const char* shown;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.label; }

class StatusTitle : public PlayRun, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(StatusTitle, NamesTheTrackByItsTags) {
  const TitleCase& c = GetParam();
  MakeList({Mp3("a")});
  list->LearnTags(1, {QString::fromUtf8(c.title), QString::fromUtf8(c.artist), QString(), 0, 0});
  player->SetDefaultLengthMs(245000);
  std::vector<QString> statuses;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "IsPlaying") statuses.push_back(view.status);
  };
  RunUntilEndOrStop([&] { return player->NowMs() >= 66000; });
  const QString expected = "4:05 / 1:05 -- " + QString::fromUtf8(c.shown);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), expected), statuses.end())
      << statuses.back().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tags, StatusTitle,
                         ::testing::Values(TitleCase{"Both", "Полдень", "Оркестр", "Оркестр — Полдень"},
                                           TitleCase{"TitleAlone", "Полдень", "", "Полдень"},
                                           TitleCase{"ArtistAlone", "", "Оркестр", "a.mp3"},
                                           TitleCase{"None", "", "", "a.mp3"}),
                         CaseName());

TEST_F(PlayRun, RunningTitleStartsAtTheLeftEdgeAndIsRedrawnOncePerTick) {
  Global.Settings.RunString = 1;
  MakeList({Mp3("a")});
  PlayState.TitleTick = 0;
  std::vector<int> tickAtMs = {1250, 2250};
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "IsPlaying") return;
    if (!tickAtMs.empty() && player->NowMs() >= tickAtMs.front()) {
      tickAtMs.erase(tickAtMs.begin());
      AdvanceRunningTitle(400);
    }
  };
  RunUntilEndOrStop([&] { return player->NowMs() >= 2500; });
  const QString expected = "a.mp3 -- 0:03 / 0:02";
  EXPECT_EQ(view.draws, 3) << "one drawing at the start and one per tick";
  EXPECT_EQ(view.title, expected);
  EXPECT_EQ(view.titleX, kTitleLeft) << "a title that fits stands still";
  EXPECT_EQ(PlayState.TitleWidth, 5 * static_cast<int>(expected.size()));
  EXPECT_EQ(view.status, QStringLiteral("Ожидание команды..."));
}

// Stop while a copy runs: the run waits for the copy before it ends, and the row keeps "-".
// The copy is held until the test lets it finish.
TEST_F(PlayRun, StopDuringACopyEndsTheRunOnlyWhenTheCopyHasFinished) {
  MakeList({Vvs("a")});
  HeldCopy source;
  int ticksAfterStop = -1;
  bool endedWhileBusy = false;
  QTimer script;
  QObject::connect(&script, &QTimer::timeout, [&] {
    if (ticksAfterStop < 0 && PlayState.DiskSlot.State == SlotBusy) {
      PlayState.PlayStopped = 1;  // Stop
      ticksAfterStop = 0;
      return;
    }
    if (ticksAfterStop < 0) return;
    if (++ticksAfterStop < 20) {
      endedWhileBusy = endedWhileBusy || view.runEnds > 0;
      return;
    }
    source.Release();
  });
  script.start(1);
  RunUntilEndOrStop();
  script.stop();
  EXPECT_GE(ticksAfterStop, 20);
  EXPECT_FALSE(endedWhileBusy);
  EXPECT_EQ(player->CountOf("AddFile"), 0);
  EXPECT_EQ(list->Cells(FieldReady, 1), kMinus);
  EXPECT_NE(PlayState.DiskSlot.State, SlotBusy);
}

// A row from a name without a dot, or from an old list, has neither name nor type: its source
// would be its folder, and a player handed a folder plays every file in it.
TEST_F(PlayRun, DiskRowWithoutNameAndTypeIsPassedNotHandedToThePlayer) {
  MakeList({Mp3("a"), Mp3("b"), Mp3("c")});
  PlaylistRow nameless = list->RowFields(2);
  nameless.Name.clear();
  nameless.Type.clear();
  list->SetRowFields(2, nameless);
  RunUntilEndOrStop();
  EXPECT_EQ(StartedNames(), QStringList({"a", "c"}));
  for (const std::string& path : player->Started()) EXPECT_NE(path.back(), '.') << path;
  EXPECT_FALSE(boundHit);
}

TEST_F(PlayRun, TransportTellsWhenRunsAndTracksStartAndWhenThePauseChanges) {
  MakeList({Mp3("a"), Mp3("b")});
  Transport transport(*list, view);
  std::vector<std::string> events;
  QObject::connect(&transport, &Transport::RunStarted, [&] { events.push_back("run"); });
  QObject::connect(&transport, &Transport::TrackStarted,
                   [&](int row) { events.push_back("track " + std::to_string(row)); });
  QObject::connect(&transport, &Transport::PauseChanged,
                   [&](bool paused) { events.push_back(paused ? "paused" : "resumed"); });
  QObject::connect(&transport, &Transport::RunEnded, [&] { events.push_back("end"); });
  int pollsInB = 0;
  onCall = [&](const FakePlayer::Call& call) {
    const bool bStarted = std::find(events.begin(), events.end(), "track 2") != events.end();
    if (call.op != "IsPlaying" || !bStarted) return;
    ++pollsInB;
    if (pollsInB == 1 || pollsInB == 4) transport.Pause();
  };
  transport.Play();
  EXPECT_EQ(events, std::vector<std::string>(
                        {"run", "track 1", "track 2", "paused", "resumed", "end"}));
  EXPECT_FALSE(transport.Paused());
  EXPECT_FALSE(boundHit);
}

// Off needs no window: the transport winds everything down and then asks its view to close.
TEST_F(PlayRun, OffWithoutAWindowWindsDownAndClosesTheView) {
  MakeList({Mp3("a")});
  Transport transport(*list, view);
  bool panelShownWhilePlayerWasEmptied = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "ClearList") panelShownWhilePlayerWasEmptied = view.closingPanelShown;
  };
  transport.Off();
  EXPECT_TRUE(panelShownWhilePlayerWasEmptied);
  EXPECT_FALSE(view.closingPanelShown);
  EXPECT_EQ(view.windowCloses, 1);
  EXPECT_EQ(player->CountOf("Close"), 1);
  EXPECT_TRUE(ProgramClosing());
}

// Two albums with a track01.vvs each: each row is heard from a copy of its own file.
TEST_F(PlayRun, RowsOfOneNameFromTwoFoldersEachPlayTheirOwnCopy) {
  MakeList({Vvs("track01"), Vvs("track01")});
  QDir(music.path()).mkdir("second");
  PlaylistRow second = list->RowFields(2);
  second.Path = MusicDir() + "second/";
  list->SetRowFields(2, second);
  WriteFile(second.Path + "track01.vvs", "second album");
  QStringList heard;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "AddFile") return;
    QFile copy(QString::fromStdString(call.text));
    heard << (copy.open(QIODevice::ReadOnly) ? QString::fromUtf8(copy.readAll()) : "(no copy)");
  };
  RunUntilEndOrStop();
  EXPECT_EQ(heard, QStringList({"track01", "second album"}));
  EXPECT_EQ(FilesInTemp(), QStringList());
}

// The temporary folder is shared (/tmp): a file of another user under a copy's name is never
// written into, whether it stood there before the run or appeared between the look at the name
// and the creation of the copy; that row is passed and the user is told.
class ForeignFileUnderACopysName : public PlayFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    platform::SetBeforeCreateHook({});
    PlayFixture::TearDown();
  }
};

TEST_P(ForeignFileUnderACopysName, FailsThatRowOnlyAndIsLeftUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const bool appearsAsTheCopyIsMade = GetParam();
  MakeList({Mp3("a"), Vvs("b"), Mp3("c")});
  const QString planted = CopyOf("b");
  const auto plant = [&] {
    WriteFile(planted, "planted");
    ASSERT_EQ(chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
  };
  if (appearsAsTheCopyIsMade)
    platform::SetBeforeCreateHook([&](const std::string& name) {
      if (QString::fromStdString(name) == QFileInfo(planted).fileName()) plant();
    });
  else
    plant();
  RunUntilEndOrStop();
  EXPECT_EQ(StartedNames(), QStringList({"a", "c"}));
  EXPECT_EQ(boxes, std::vector<std::string>({"Копия " + planted.toStdString() +
                                             " не создана: это имя занято файлом другого "
                                             "пользователя."}));
  QFile kept(planted);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "planted");
}

INSTANTIATE_TEST_SUITE_P(Moments, ForeignFileUnderACopysName, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AppearingAsTheCopyIsMade" : "StandingBeforeTheRun";
                         });

TEST_F(PlayRun, ATemporaryFolderSetWithoutItsFinalSlashHoldsTheCopies) {
  Global.Settings.TempDir = temp.path().toStdString();
  MakeList({Vvs("a"), Mp3("b")});
  QStringList copiesSeen;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile" && QFileInfo::exists(QString::fromStdString(call.text)))
      copiesSeen << QFileInfo(QString::fromStdString(call.text)).path();
  };
  RunUntilEndOrStop();
  EXPECT_EQ(StartedNames(), QStringList({"a", "b"}));
  ASSERT_FALSE(copiesSeen.isEmpty());
  EXPECT_EQ(copiesSeen.first(), temp.path());
  EXPECT_EQ(FilesInTemp(), QStringList());
}

// --- a player that takes the next track ahead

class HandedAhead : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    player->SetQueueAhead(true);
  }
};

// The player moves on to b a moment before a ends; a is still heard then, so the LED, the status
// line and a's copy stay with a until the join, and all move to b together.
TEST_F(HandedAhead, LedStatusAndCopyMoveOnAtTheJoinNotBefore) {
  MakeList({Vvs("a"), Vvs("b"), Mp3("c")});
  player->SetTrackLengthMs(CopyOf("a").toStdString(), 5000);
  player->SetTrackLengthMs(CopyOf("b").toStdString(), 9000);
  struct Seen {
    int clockMs;  // where the player's clock stood when the run last decided
    int led;
    QString status;
    bool copyOfA;
  };
  std::vector<Seen> seen;
  int aStartedAtMs = -1;
  int decidedAtMs = 0;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "StartPlay" && aStartedAtMs < 0) aStartedAtMs = player->NowMs();
    if (call.op != "IsPlaying") return;
    if (!view.counters.empty())
      seen.push_back({decidedAtMs, view.counters.back(), view.status, CopyExists("a")});
    decidedAtMs = player->NowMs();
  };
  RunUntilEndOrStop();
  ASSERT_GE(aStartedAtMs, 0);
  const int joinAtMs = aStartedAtMs + 5000;
  bool seenInTheLead = false;
  QString lastOfA;
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.clockMs - aStartedAtMs);
    if (s.clockMs < joinAtMs) {
      EXPECT_EQ(s.led, 1);
      EXPECT_TRUE(s.copyOfA);
      EXPECT_TRUE(s.status.startsWith("0:05 ")) << s.status.toStdString();
      EXPECT_GE(s.status, lastOfA) << "the position went back";
      lastOfA = s.status;
      seenInTheLead |= s.clockMs >= joinAtMs - FakePlayer::kMoveOnLeadMs;
    } else if (s.clockMs < joinAtMs + 9000) {
      EXPECT_EQ(s.led, 2);
      EXPECT_FALSE(s.copyOfA);
      EXPECT_TRUE(s.status.startsWith("0:09 ")) << s.status.toStdString();
    }
  }
  EXPECT_TRUE(seenInTheLead);
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(NamesOf("QueueNext"), QStringList({"b", "c"}));
  EXPECT_EQ(FilesInTemp(), QStringList());
}

// Next and Stop while b waits behind a, or once the player has moved on to it: b is never
// heard from the player's hand-over; Next starts it anew from its beginning.
TEST_F(HandedAhead, NextAndStopTakeBackTheTrackHandedOver) {
  struct {
    const char* what;
    bool next;       // otherwise Stop
    int pressAtMs;   // into a, which lasts kTrackMs
    QStringList started;
    QStringList handedAhead;
    std::vector<int> leds;
  } const cases[] = {
      {"next_while_b_waits", true, 1000, {"a", "b", "c"}, {"b", "c"}, {1, 2, 3}},
      {"next_once_the_player_moved_on", true, kTrackMs - kStepMs, {"a", "b", "c"}, {"b", "c"},
       {1, 2, 3}},
      {"stop_while_b_waits", false, 1000, {"a"}, {"b"}, {1}},
      {"stop_once_the_player_moved_on", false, kTrackMs - kStepMs, {"a"}, {"b"}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player->Stop(Global.PlayerInUse);
    player->ClearCalls();
    view = RecordingView();
    MakeList({Mp3("a"), Mp3("b"), Mp3("c")});
    Transport transport(*list, view);
    int aStartedAtMs = -1;
    int pressedAtMs = -1;
    onCall = [&](const FakePlayer::Call& call) {
      if (call.op == "StartPlay" && aStartedAtMs < 0) aStartedAtMs = player->NowMs();
      if (call.op != "IsPlaying" || pressedAtMs >= 0 || aStartedAtMs < 0) return;
      if (player->NowMs() - aStartedAtMs < c.pressAtMs) return;
      pressedAtMs = player->NowMs() - aStartedAtMs;
      if (c.next)
        transport.Next();
      else
        transport.Stop();
    };
    transport.Play();
    EXPECT_GE(pressedAtMs, c.pressAtMs);
    EXPECT_LT(pressedAtMs, kTrackMs) << "pressed after a had ended";
    EXPECT_EQ(StartedNames().mid(StartedNames().size() - c.started.size()), c.started);
    EXPECT_EQ(NamesOf("QueueNext"), c.handedAhead);
    EXPECT_EQ(view.counters, c.leds);
    EXPECT_EQ(view.runEnds, 1);
    EXPECT_FALSE(boundHit);
  }
}

// A pause pressed as the next track begins is the player's pause: the run does not take it for
// a track started anew, which would unpause it.
TEST_F(HandedAhead, TransportPauseAgreesWithThePlayerAcrossTheJoin) {
  MakeList({Mp3("a"), Mp3("b")});
  const std::string fileB = (MusicDir() + "b.mp3").toStdString();
  Transport transport(*list, view);
  int pollsPaused = 0;
  bool disagreed = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "IsPlaying") return;
    disagreed |= transport.Paused() != player->Paused() && player->CurrentTrack() != fileB;
    // Pressed as b begins, before the run has seen it.
    if (player->CurrentTrack() == fileB && pollsPaused == 0) transport.Pause();
    if (player->Paused() && ++pollsPaused == 8) transport.Pause();
  };
  transport.Play();
  EXPECT_FALSE(disagreed);
  EXPECT_EQ(pollsPaused, 8);
  EXPECT_EQ(StartedNames(), QStringList({"a", "b"}));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_FALSE(transport.Paused());
  EXPECT_FALSE(boundHit);
}

}  // namespace
