// A play run with a real mpv, silent (--ao=null --vo=null), at a socket of the test's own.
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "PlayFixture.h"
#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "playback/OffCommand.h"
#include "playback/PlayerHost.h"
#include "playback/TrackSeeking.h"
#include "player/PlayerDiscovery.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/OwnedMpvLink.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Wav.h"
#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"

namespace {

// The mpv link, counting the tracks the run starts itself rather than hands over ahead.
class StartCountingMpv : public MpvPlayer {
 public:
  void StartPlay(PlayerHandle window) override {
    ++starts;
    MpvPlayer::StartPlay(window);
  }
  int starts = 0;
};

class PlayWithMpv : public ::testing::Test {
 protected:
  static constexpr int kWatchdogMs = 60000;  // a run that has not ended by then has hung

  void SetUp() override {
    ASSERT_TRUE(runtime.isValid() && temp.isValid() && music.isValid());
    setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    setenv("LUMBRA_PLAYER_ARGS", PlayerArgs(), 1);
    const QString mpvPath = QStandardPaths::findExecutable("mpv");
    ASSERT_FALSE(mpvPath.isEmpty()) << "mpv is not installed";
    ResetPlayState();
    Global.Settings.PlayerPath = mpvPath.toStdString();
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    Global.Settings.TempDir = temp.path().toStdString() + "/";
    Global.Settings.ReadAhead = 3;
    Global.Settings.RunString = 0;
    // Started directly: a first connection would look for a running player for five seconds.
    ASSERT_GT(Player().Launch(Global.Settings.PlayerPath, PlayerWorkingDir(Global.Settings.PlayerPath)), 32);
    Global.PlayerInUse = FindPlayerInUse(PlayerHost());
    ASSERT_NE(Global.PlayerInUse, 0);
    playerPid = link->ProcessId(Global.PlayerInUse);
  }

  // Watching starts where a test asks for it: its thread would be copied into every player the
  // run launched meanwhile, where the thread sanitizer takes it for one never joined.
  void Watch() {
    watch = std::make_unique<PlayerWatch>(PlayerSocketPath());
    ASSERT_TRUE(watch->Connected());
  }

  virtual const char* PlayerArgs() const { return "--ao=null --vo=null"; }

  QString Add(const QString& name, const QString& type, const QString& ready, int lengthMs,
              quint32 sampleRate = 8000, quint16 channels = 1) {
    const QString path = music.path() + "/" + name + "." + type;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SilentWav(lengthMs, sampleRate, channels));
    const PlaylistRow row{name,  type, music.path() + "/", "Disk", QString::number(file.size()),
                          ready, {}};
    const int index = list.RowFields(1).Name.isEmpty() ? 1 : list.RowCount();
    if (index == list.RowCount()) list.SetRowCount(index + 1);
    list.SetRowFields(index, row);
    return path;
  }

  QTemporaryDir runtime;
  QTemporaryDir temp;
  QTemporaryDir music;
  StartCountingMpv* mpv = new StartCountingMpv;
  // Every player the run starts ends with the test, whatever its outcome.
  OwnedMpvLink link{std::unique_ptr<MpvPlayer>(mpv)};
  std::unique_ptr<PlayerWatch> watch;  // what the player does, seen from a second client
  PlaylistModel list;
  bool PlayWatching(const std::function<void()>& watch) {
    return ::PlayWatching(transport, watch, kWatchdogMs);
  }

  // Pumps until the watch has seen the ends of that many files (they may reach it just after the
  // run has ended); false when they never come.
  bool EndsSeen(std::size_t count) {
    QDeadlineTimer bound(kWatchdogMs);
    while (watch->Ends().size() < count && !bound.hasExpired()) platform::PumpMessages(10);
    return watch->Ends().size() >= count;
  }

  static std::vector<std::string> Paths(const QStringList& files) {
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    return paths;
  }

  QString CopyOfRow(int row) const { return TempCopyName(list.RowFields(row), Global.Settings.TempDir); }

  RecordingView view;
  Transport transport{list, view};
  int playerPid = 0;
};

TEST_F(PlayWithMpv, ThreeTracksPlayEndToEndAndTheVvsCopyIsGoneAfterwards) {
  Add("one", "wav", "+", 2300);
  const QString vvs = Add("two", "vvs", "-", 700);
  Add("three", "wav", "+", 700);
  list.SetRow(1);
  QFile vvsFile(vvs);
  ASSERT_TRUE(vvsFile.open(QIODevice::ReadOnly));
  const QByteArray vvsBytes = vvsFile.readAll();
  vvsFile.close();
  const QString copy = TempCopyName(list.RowFields(2), Global.Settings.TempDir);

  bool copySeen = false;
  EXPECT_TRUE(PlayWatching([&] { copySeen = copySeen || QFile::exists(copy); })) << "the run hung";

  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  // mpv knows a track's length only once the file is open, a moment after play has begun.
  const auto lengthShown =
      std::find_if(view.statuses.begin(), view.statuses.end(),
                   [](const QString& text) { return text.startsWith("0:02 / "); });
  EXPECT_NE(lengthShown, view.statuses.end()) << "the first track's length never showed";
  EXPECT_TRUE(copySeen);
  EXPECT_FALSE(QFile::exists(copy));
  ASSERT_TRUE(vvsFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(vvsFile.readAll(), vvsBytes) << "the source was changed";
  EXPECT_EQ(list.Cells(FieldReady, 2), QStringLiteral("-"));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
  EXPECT_EQ(Player().IsPlaying(Global.PlayerInUse), 0);
}

// The player freezes in the middle of a track: the run replaces it after a bound, plays on, and
// says so in the status line.
TEST_F(PlayWithMpv, APlayerThatStopsAnsweringIsReplacedAndTheRunPlaysOn) {
  Add("one", "wav", "+", 20000);
  Add("two", "wav", "+", 700);
  Add("three", "wav", "+", 700);
  list.SetRow(1);
  bool frozen = false;
  EXPECT_TRUE(PlayWatching([&] {
    if (!frozen && view.counters == std::vector<int>{1} && view.status.startsWith("0:20 / "))
      frozen = kill(playerPid, SIGSTOP) == 0;
  })) << "the run hung";

  EXPECT_TRUE(frozen);
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  const auto noted = std::find_if(view.statuses.begin(), view.statuses.end(), [](const QString& text) {
    return text.startsWith(QStringLiteral("Проигрыватель не отвечал и запущен заново."));
  });
  EXPECT_NE(noted, view.statuses.end()) << "the status line never said the player was replaced";
  EXPECT_TRUE(ProcessEnded(playerPid)) << "the frozen player lives on";
}

// --- the next row handed to the player ahead

// Four tracks of two sample rates, one through a copy: each follows the one before from the
// player's own list, in order and none skipped; the run itself starts only the first, and the
// player's list does not grow with the tracks played.
TEST_F(PlayWithMpv, FourTracksOfTwoSampleRatesFollowEachOtherInOrder) {
  Watch();
  const QString one = Add("one", "wav", "+", 1500);
  Add("two", "vvs", "-", 1500, 44100, 2);
  const QString three = Add("three", "wav", "+", 1500);
  const QString four = Add("four", "wav", "+", 1500, 44100, 2);
  list.SetRow(1);
  const QString two = CopyOfRow(2);
  int longestList = 0;
  EXPECT_TRUE(PlayWatching([&] { longestList = std::max(longestList, watch->ListLength()); }))
      << "the run hung";
  ASSERT_TRUE(EndsSeen(4));
  EXPECT_EQ(watch->Begun(), Paths({one, two, three, four}));
  EXPECT_EQ(watch->Ends(), std::vector<std::string>(4, "eof"));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(mpv->starts, 1) << "a track was started anew instead of following the one before";
  // The track heard and the one handed over behind it: those played are taken out.
  EXPECT_EQ(longestList, 2);
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
}

// Next and Stop once the second row is in the player's list behind the first.
struct PressCase {
  const char* what;
  bool next;  // otherwise Stop
  std::vector<int> leds;
  std::vector<std::string> ends;
  int heard;  // files begun, from the first
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.what; }

class PressWhileHandedOver : public PlayWithMpv, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressWhileHandedOver, TakesTheTrackBackAndNextStartsItFromItsBeginning) {
  Watch();
  const PressCase& c = GetParam();
  const QStringList files = {Add("one", "wav", "+", 20000), Add("two", "vvs", "-", 1500),
                             Add("three", "wav", "+", 1500)};
  list.SetRow(1);
  const QStringList begun = {files[0], CopyOfRow(2), files[2]};
  bool pressed = false;
  EXPECT_TRUE(PlayWatching([&] {
    // Once the player has begun the first track, not only listed the second behind it: the run
    // hears that the first plays as soon as mpv leaves its idle state, and a stop mpv takes before
    // it has begun the track leaves that track never begun, with no end to it.
    if (pressed || view.counters != std::vector<int>{1} || watch->Begun().empty() ||
        watch->ListLength() != 2)
      return;
    pressed = true;
    if (c.next)
      transport.Next();
    else
      transport.Stop();
  })) << "the run hung";
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(EndsSeen(c.ends.size()));
  EXPECT_EQ(watch->Begun(), Paths(begun.mid(0, c.heard)));
  EXPECT_EQ(watch->Ends(), c.ends);
  EXPECT_EQ(view.counters, c.leds);
  EXPECT_EQ(Player().IsPlaying(Global.PlayerInUse), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PressWhileHandedOver,
    ::testing::Values(PressCase{"next", true, {1, 2, 3}, {"stop", "eof", "eof"}, 3},
                      PressCase{"stop", false, {1}, {"stop"}, 1}),
    CaseName());

// A player whose buffer holds a second and a half: it moves on to the next track that long before
// the track before has been heard to its end, time enough to pause it there.
class PlayWithMpvLongBuffer : public PlayWithMpv {
 protected:
  const char* PlayerArgs() const override { return "--ao=null --vo=null --ao-null-buffer=1.5"; }
};

// Paused after the player has moved on to the next track but before it is heard: the LED and
// the status line stay with the track still heard for as long as the pause lasts. The run is
// stopped once the next track is heard: there is nothing more to see.
TEST_F(PlayWithMpvLongBuffer, PauseBeforeTheJoinHoldsTheLedOnTheTrackStillHeard) {
  Watch();
  const QString one = Add("one", "wav", "+", 4000);
  const QString two = Add("two", "wav", "+", 4000);
  list.SetRow(1);
  enum { Playing, Paused, Resumed, Stopped } phase = Playing;
  int ticksPaused = 0;
  bool movedOnWhilePaused = false;
  std::vector<int> ledsWhilePaused;
  std::vector<QString> statusesWhilePaused;
  EXPECT_TRUE(PlayWatching([&] {
    if (phase == Playing && watch->Begun().size() == 2 && view.counters == std::vector<int>{1}) {
      transport.Pause();
      phase = Paused;
    } else if (phase == Paused && watch->Paused()) {
      ledsWhilePaused.push_back(view.counters.back());
      statusesWhilePaused.push_back(view.status);
      movedOnWhilePaused = watch->Begun().size() == 2;
      if (++ticksPaused == 100) {
        transport.Pause();
        phase = Resumed;
      }
    } else if (phase == Resumed && view.counters.back() == 2) {
      transport.Stop();
      phase = Stopped;
    }
  })) << "the run hung";
  EXPECT_EQ(phase, Stopped);
  EXPECT_TRUE(movedOnWhilePaused);
  EXPECT_EQ(ledsWhilePaused, std::vector<int>(100, 1));
  for (const QString& status : statusesWhilePaused)
    EXPECT_TRUE(status.startsWith("0:04 ")) << status.toStdString();
  ASSERT_TRUE(EndsSeen(2));
  EXPECT_EQ(watch->Begun(), Paths({one, two}));
  EXPECT_EQ(watch->Ends(), std::vector<std::string>({"eof", "stop"}));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_FALSE(transport.Paused());
}

// At a run's end the player plays out a buffer longer than a request may wait, answering nothing
// meanwhile: the run ends as it always does, with the same player, not one taken for frozen and
// replaced.
TEST_F(PlayWithMpvLongBuffer, ARunThatEndsWhileThePlayerPlaysOutItsBufferKeepsItsPlayer) {
  Add("one", "wav", "+", 2000);
  list.SetRow(1);
  EXPECT_TRUE(PlayWatching([] {})) << "the run hung";

  EXPECT_EQ(view.counters, std::vector<int>({1}));
  const auto noted = std::find_if(view.statuses.begin(), view.statuses.end(), [](const QString& text) {
    return text.startsWith(QStringLiteral("Проигрыватель не отвечал"));
  });
  EXPECT_EQ(noted, view.statuses.end()) << "the player was taken for frozen";
  EXPECT_FALSE(ProcessEnded(playerPid));
  EXPECT_EQ(link->ProcessId(Global.PlayerInUse), playerPid);
}

// The second row's copy cannot be made: the third row follows the first instead.
TEST_F(PlayWithMpv, ARowWhoseCopyFailedIsPassedAndTheNextFollows) {
  Watch();
  const QString one = Add("one", "wav", "+", 1500);
  const QString two = Add("two", "vvs", "-", 1500);
  const QString three = Add("three", "wav", "+", 1500);
  ASSERT_TRUE(QFile::remove(two));
  list.SetRow(1);
  EXPECT_TRUE(PlayWatching([] {})) << "the run hung";
  ASSERT_TRUE(EndsSeen(2));
  EXPECT_EQ(watch->Begun(), Paths({one, three}));
  EXPECT_EQ(watch->Ends(), std::vector<std::string>({"eof", "eof"}));
  EXPECT_EQ(view.counters, std::vector<int>({1, 3}));
  EXPECT_EQ(mpv->starts, 1);
}

// The second row's copy is deleted while it waits in the player's list: the player cannot open
// it, the run tries it as it tries any track the player refuses and plays on with the third.
TEST_F(PlayWithMpv, ACopyDeletedBeforeItsTurnIsTriedAsARefusedTrackAndTheRunPlaysOn) {
  Watch();
  const QString one = Add("one", "wav", "+", 3000);
  Add("two", "vvs", "-", 1500);
  const QString three = Add("three", "wav", "+", 1500);
  list.SetRow(1);
  const QString copy = CopyOfRow(2);
  bool deleted = false;
  EXPECT_TRUE(PlayWatching([&] {
    if (!deleted && view.counters == std::vector<int>{1} && watch->ListLength() == 2)
      deleted = QFile::remove(copy);
  })) << "the run hung";
  ASSERT_TRUE(deleted);
  ASSERT_TRUE(EndsSeen(3));
  const std::vector<std::string> begun = watch->Begun(), ends = watch->Ends();
  EXPECT_EQ(begun.front(), one.toStdString());
  EXPECT_EQ(begun.back(), three.toStdString());
  EXPECT_EQ(ends.front(), "eof");
  EXPECT_EQ(ends.back(), "eof");
  EXPECT_EQ(std::count(ends.begin(), ends.end(), "eof"), 2)
      << "only the first and the third were heard";
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
}

// --- tracks the player gives up

// The second row holds bytes of no sound format: mpv gives it up at once, the run says why and
// plays on with the third.
TEST_F(PlayWithMpv, AFileThePlayerCannotDecodeIsPassedWithItsReasonAndTheNextPlays) {
  Watch();
  const QString one = Add("one", "wav", "+", 1000);
  const QString two = Add("two", "mp3", "+", 1000);
  const QString three = Add("three", "wav", "+", 1000);
  QFile garbage(two);
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
  garbage.write(QByteArray(4000, '\x01'));
  garbage.close();
  list.SetRow(1);
  EXPECT_TRUE(PlayWatching([] {})) << "the run hung";
  ASSERT_TRUE(EndsSeen(3));
  const std::vector<std::string> begun = watch->Begun(), ends = watch->Ends();
  EXPECT_EQ(begun.front(), one.toStdString());
  EXPECT_EQ(begun.back(), three.toStdString());
  EXPECT_EQ(std::count(ends.begin(), ends.end(), "eof"), 2) << "the first and the third were heard";
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  const QString said = QStringLiteral("Файл two не воспроизведён: формат файла не распознан.");
  EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), said), view.statuses.end());
  EXPECT_EQ(view.status, QStringLiteral("Ожидание команды..."));
}

// A sound device that exists on no machine: mpv opens no output, and gives every track up a
// moment after it began.
class PlayWithMpvWithoutSound : public PlayWithMpv {
 protected:
  const char* PlayerArgs() const override {
    return "--ao=alsa --audio-device=alsa/lumbra-no-such-device --vo=null";
  }
};

TEST_F(PlayWithMpvWithoutSound, TheRunEndsAtTheSecondTrackWithOneBoxThatSaysWhy) {
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    boxes.push_back(box.caption + "|" + box.text);
    return static_cast<int>(platform::AnswerOk);
  });
  Watch();
  for (const char* name : {"one", "two", "three", "four"}) Add(name, "wav", "+", 1500);
  const QString four = list.RowFields(4).Path + "four.wav";
  list.SetRow(1);
  const bool ended = PlayWatching([] {});
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(ended) << "the run hung";
  EXPECT_EQ(boxes, std::vector<std::string>({"Ошибка!|Проигрыватель не может воспроизводить файлы: "
                                             "не удалось открыть вывод звука. Воспроизведение "
                                             "остановлено."}));
  EXPECT_EQ(view.status, QStringLiteral("Ожидание команды..."));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  const std::vector<std::string> begun = watch->Begun(), ends = watch->Ends();
  EXPECT_EQ(std::count(begun.begin(), begun.end(), four.toStdString()), 0);
  EXPECT_EQ(std::count(ends.begin(), ends.end(), "eof"), 0);
}

// Tape rows through the simulated libraries and a real mpv: a copy stays until the next row has
// started, and two files of one name in two folders play each their own bytes.
class TapePlayWithMpv : public PlayWithMpv {
 protected:
  void SetUp() override {
    PlayWithMpv::SetUp();
    UseRegistryHive(arvid.HivePath());
    Global.ArvidMissing = 0;
    Global.Arvid.AvtDirCount = 1;
    Global.Arvid.AvtDirs.assign(1, std::string());
    ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));
    ASSERT_TRUE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));
    Global.TapeHandle = 0;
  }

  void TearDown() override {
    CloseArvidDriver();
    PlayWithMpv::TearDown();
  }

  void AddTapeRow(const QString& folder, const QString& name, uint64_t size) {
    const PlaylistRow row{name, "wav", folder, "Tape", QString::number(size), "-", "Jazz"};
    const int index = list.RowFields(1).Name.isEmpty() ? 1 : list.RowCount();
    if (index == list.RowCount()) list.SetRowCount(index + 1);
    list.SetRowFields(index, row);
  }

  arvidsim::testing::ArvidInstallation arvid;
};

TEST_F(TapePlayWithMpv, ThreeTapeRowsPlayFromTheirCopiesAndLeaveNone) {
  const QByteArray shortOne = SilentWav(1300), longOne = SilentWav(2300), last = SilentWav(700);
  arvid.AddTape("Jazz", {{"\\A\\x.wav", shortOne.toStdString()},
                         {"\\B\\x.wav", longOne.toStdString()},
                         {"\\c.wav", last.toStdString()}});
  arvid.Insert("Jazz");
  AddTapeRow("\\A\\", "x", shortOne.size());
  AddTapeRow("\\B\\", "x", longOne.size());
  AddTapeRow("\\", "c", last.size());
  list.SetRow(1);
  Global.Settings.ReadAhead = 2;
  bool copyMissingWhilePlaying = false;
  const bool ended = PlayWatching([&] {
    // The last row's copy goes once its track has ended, with no row after it to start.
    if (PlayState.PlayStopped == 1 || view.counters.empty() || view.counters.back() == 3) return;
    const PlaylistRow& playing = list.RowFields(view.counters.back());
    copyMissingWhilePlaying |= !QFile::exists(TempCopyName(playing, Global.Settings.TempDir));
  });

  EXPECT_TRUE(ended) << "the run hung";
  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  EXPECT_FALSE(copyMissingWhilePlaying);
  const auto shown = [&](const char* length) {
    return std::find_if(view.statuses.begin(), view.statuses.end(),
                        [&](const QString& text) { return text.startsWith(length); });
  };
  // The two files named x: the short one first, then the long one, each from its own copy.
  EXPECT_NE(shown("0:01 / "), view.statuses.end());
  EXPECT_LT(shown("0:01 / "), shown("0:02 / "));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(list.Cells(FieldReady, row), "-") << row;
}

}  // namespace

namespace {

// A tape row whose copy a slow deck delivers while the row is heard: ten seconds of sound at
// 16,000 bytes a second, over a deck of 24 KiB/s that needs about seven for the whole copy.
class GrowingTapePlay : public TapePlayWithMpv {
 protected:
  static constexpr int kTrackMs = 10000;
  static constexpr uint32_t kDeckKiBs = 24;

  void SetUp() override {
    TapePlayWithMpv::SetUp();
    if (HasFatalFailure()) return;
    Watch();
    track = SilentWav(kTrackMs, 8000, 1);
    arvid.AddTape("Jazz", {{"\\g.wav", track.toStdString()}});
    arvid.SetDeckRate(kDeckKiBs);
    arvid.Insert("Jazz");
    AddTapeRow("\\", "g", track.size());
    after = Add("after", "wav", "+", 600);
    list.SetRow(1);
  }

  // Every name in the temporary folder, pipes included.
  QStringList TempEntries() const {
    return QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  }

  bool GrowingRowHeard() const {
    return view.counters == std::vector<int>{1} && list.Cells(FieldReady, 1) == "-" &&
           PlayState.TapeSlot.State == SlotBusy;
  }

  QByteArray track;
  QString after;
};

TEST_F(GrowingTapePlay, IsHeardBeforeItsCopyIsWholeAndTheNextTrackJoinsIt) {
  PlayerWatch::Clock::time_point whole{};
  bool heardWhileGrowing = false;
  bool seekRefusedWhileGrowing = false;
  bool seekOpenAfter = false;
  const bool ended = PlayWatching([&] {
    heardWhileGrowing |= GrowingRowHeard();
    // Heard from its pipe, the copy cannot be moved in; the disk row after it can.
    if (GrowingRowHeard())
      seekRefusedWhileGrowing |= TrackSeekState() == SeekState::GrowingCopy && !SeekTrackBy(1000);
    if (list.Row() == 2 && PlayState.TrackHeard == 1)
      seekOpenAfter |= TrackSeekState() == SeekState::Open;
    if (whole == PlayerWatch::Clock::time_point{} && list.Cells(FieldReady, 1) == "+")
      whole = PlayerWatch::Clock::now();
  });
  ASSERT_TRUE(ended) << "the run hung";
  ASSERT_TRUE(EndsSeen(2));
  EXPECT_TRUE(heardWhileGrowing);
  EXPECT_TRUE(seekRefusedWhileGrowing);
  EXPECT_TRUE(seekOpenAfter);
  const std::vector<std::string> begun = watch->Begun();
  ASSERT_EQ(begun.size(), 2u);
  EXPECT_TRUE(QString::fromStdString(begun[0]).contains("feed-")) << begun[0];
  EXPECT_EQ(begun[1], after.toStdString());
  EXPECT_EQ(watch->Ends(), std::vector<std::string>({"eof", "eof"}));
  ASSERT_NE(whole, PlayerWatch::Clock::time_point{});
  EXPECT_LT(watch->HeardFrom()[0], whole) << "first heard once the copy was whole";
  EXPECT_LT(watch->ClockSpread()[0], std::chrono::milliseconds(500)) << "the clock stood still";
  EXPECT_TRUE(std::any_of(view.statuses.begin(), view.statuses.end(),
                          [](const QString& text) { return text.startsWith("0:10 / 0:0"); }))
      << "the length was not shown";
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_EQ(TempEntries(), QStringList());
}

// The deck winds some seconds to the file before its first bytes: the rate the rest will come at
// is what follows them, so the row is still heard while its copy grows.
TEST_F(GrowingTapePlay, IsHeardWhileItGrowsAfterAWindToIt) {
  arvid.AddTape("Jazz", {{"\\gap.bin", "", false, 14400 * 512}, {"\\g.wav", track.toStdString()}});
  arvid.Insert("Jazz");
  arvid.SetDeckMotion({60, 1000, 0});  // five seconds' wind after a second's approach
  // Counted from the wind's start, the deck's rate would look a third of what it is, and the row
  // would wait for two thirds of its copy; counted from the first bytes, a fifth is enough.
  uint32_t fetchedWhenHeard = 0;
  const bool ended = PlayWatching([&] {
    if (fetchedWhenHeard == 0 && GrowingRowHeard()) fetchedWhenHeard = PlayState.TapeSlot.BytesWritten;
  });
  ASSERT_TRUE(ended) << "the run hung";
  ASSERT_TRUE(EndsSeen(2));
  ASSERT_NE(fetchedWhenHeard, 0u) << "not heard while its copy grew";
  EXPECT_LT(fetchedWhenHeard, track.size() / 2);
  EXPECT_EQ(watch->Ends(), std::vector<std::string>({"eof", "eof"}));
}

// The row before it plays from disk while the tape row's copy grows: the copy is handed to the
// player ahead of its turn, and joins that track without being started on its own.
TEST_F(GrowingTapePlay, IsHandedAheadAndJoinsTheTrackBefore) {
  list.SetRowCount(2);
  list.SetRowFields(1, PlaylistRow{});
  const QString before = Add("before", "wav", "+", 4000);  // longer than the copy needs to start
  AddTapeRow("\\", "g", track.size());
  list.SetRow(1);
  const bool ended = PlayWatching([] {});
  ASSERT_TRUE(ended) << "the run hung";
  ASSERT_TRUE(EndsSeen(2));
  const std::vector<std::string> begun = watch->Begun();
  ASSERT_EQ(begun.size(), 2u);
  EXPECT_EQ(begun[0], before.toStdString());
  EXPECT_TRUE(QString::fromStdString(begun[1]).contains("feed-")) << begun[1];
  EXPECT_EQ(mpv->starts, 1) << "the growing copy was started on its own";
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_EQ(TempEntries(), QStringList());
}

// An Ogg Vorbis file quiet for its first half, loud for the second, as music often is: the rate
// its header names says little of its length. Heard while its copy grows, the status line gives
// the length the copied pages tell, close once half the copy is there (the quiet half alone
// tells a longer track), right to the second once the copy is whole.
class GrowingOggPlay : public TapePlayWithMpv {
 protected:
  static constexpr int kTrackSeconds = 10;

  void SetUp() override {
    TapePlayWithMpv::SetUp();
    if (HasFatalFailure()) return;
    Watch();
    const std::string path = temp.filePath("made.ogg").toStdString();
    const std::string command = "sox -R -n -r 44100 -c 2 '" + path +
                                "' synth 5 sine 440 gain -30 : synth 5 pinknoise gain -3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string track = platform::ReadWholeFile(path).value_or(std::string());
    QFile::remove(QString::fromStdString(path));
    arvid.AddTape("Jazz", {{"\\g.ogg", track}});
    // The copy takes about half the track: heard from early on, whole before the end.
    arvid.SetDeckRate(static_cast<uint32_t>(track.size() / 1024 / (kTrackSeconds / 2) + 1));
    arvid.Insert("Jazz");
    list.SetRowFields(1, PlaylistRow{"g", "ogg", "\\", "Tape", QString::number(track.size()), "-", "Jazz"});
    list.SetRow(1);
    size = track.size();
  }

  uint64_t size = 0;
};

TEST_F(GrowingOggPlay, ShowsTheLengthTheCopiedSoundTells) {
  bool heardWhileGrowing = false;
  std::vector<QString> late;  // shown once half the copy was there
  const bool ended = PlayWatching([&] {
    heardWhileGrowing |= view.counters == std::vector<int>{1} && list.Cells(FieldReady, 1) == "-" &&
                         PlayState.TapeSlot.State == SlotBusy;
    if (list.Cells(FieldReady, 1) == "+" || PlayState.TapeSlot.BytesWritten > size / 2)
      late.push_back(view.status);
  });
  ASSERT_TRUE(ended) << "the run hung";
  EXPECT_TRUE(heardWhileGrowing);
  std::vector<int> lengths;
  for (const QString& text : late) {
    const QStringList parts = text.section(QStringLiteral(" -- "), 0, 0).split(QStringLiteral(" / "));
    if (parts.size() == 2) lengths.push_back(parts[0].section(':', 0, 0).toInt() * 60 + parts[0].section(':', 1).toInt());
  }
  std::string seen;
  for (const QString& text : late) seen += text.toStdString() + " | ";
  for (const std::string& end : watch->Ends()) seen += "end " + end + " | ";
  ASSERT_FALSE(lengths.empty()) << seen;
  for (const int seconds : lengths) EXPECT_NEAR(seconds, kTrackSeconds, 2) << seen;
  EXPECT_EQ(lengths.back(), kTrackSeconds) << "once whole";
}

// Paused while heard, the feed waits with the player; resumed, the track plays on to its end.
TEST_F(GrowingTapePlay, PausedWhileHeardPlaysOnToItsEndWhenResumed) {
  enum { Playing, Paused, Resumed } phase = Playing;
  int ticksPaused = 0;
  const bool ended = PlayWatching([&] {
    if (phase == Playing && GrowingRowHeard()) {
      transport.Pause();
      phase = Paused;
    } else if (phase == Paused && watch->Paused() && ++ticksPaused == 200) {
      transport.Pause();
      phase = Resumed;
    }
  });
  ASSERT_TRUE(ended) << "the run hung";
  EXPECT_EQ(phase, Resumed);
  ASSERT_TRUE(EndsSeen(2));
  EXPECT_EQ(watch->Ends(), std::vector<std::string>({"eof", "eof"}));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_EQ(TempEntries(), QStringList());
}

struct GrowingPressCase {
  const char* what;
  void (Transport::*press)();
};

void PrintTo(const GrowingPressCase& c, std::ostream* out) { *out << c.what; }

class PressWhileGrowing : public GrowingTapePlay, public ::testing::WithParamInterface<GrowingPressCase> {};

TEST_P(PressWhileGrowing, LeavesNoCopyPipeOrPlayerWaiting) {
  bool pressed = false;
  const bool ended = PlayWatching([&] {
    if (pressed || !GrowingRowHeard()) return;
    pressed = true;
    (transport.*GetParam().press)();
  });
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(ended) << "the run hung";
  EXPECT_EQ(TempEntries(), QStringList());
  EXPECT_EQ(Player().IsPlaying(Global.PlayerInUse), 0);
}

INSTANTIATE_TEST_SUITE_P(Presses, PressWhileGrowing,
                         ::testing::Values(GrowingPressCase{"next", &Transport::Next},
                                           GrowingPressCase{"stop", &Transport::Stop},
                                           GrowingPressCase{"off", &Transport::Off}),
                         CaseName());

struct DamagedSectorCase {
  const char* what;
  const char* fault;  // put on the 200th sector after the file's first
  int32_t skipFile;
  bool cutShort;      // the track stops where the readable bytes end
};

void PrintTo(const DamagedSectorCase& c, std::ostream* out) { *out << c.what; }

class DamagedSectorWhileGrowing : public GrowingTapePlay,
                                  public ::testing::WithParamInterface<DamagedSectorCase> {};

// A sector past the start that never reads: left as zeros, the track plays to its end; under the
// skip-files policy it ends where the readable bytes end, which the status line says, and the row
// counts as failed. A driver error the deck recovers from costs nothing under either policy.
// Either way the run goes on with the next row.
TEST_P(DamagedSectorWhileGrowing, TheTrackEndsAndTheRunGoesOn) {
  const DamagedSectorCase& c = GetParam();
  Global.Settings.SkipFile = c.skipFile;
  Global.Arvid.RETRY_READ = 0;
  const uint32_t first = arvid.FirstSector("Jazz", "\\g.wav");
  arvid.SetFaults("Jazz", std::string(c.fault) + " " + std::to_string(first + 200) +
                              (std::string(c.fault) == "error" ? " 34 1\n" : "\n"));
  bool heardWhileGrowing = false;
  const bool ended = PlayWatching([&] { heardWhileGrowing |= GrowingRowHeard(); });
  ASSERT_TRUE(ended) << "the run hung";
  ASSERT_TRUE(EndsSeen(2)) << "files begun " << watch->Begun().size() << ", LED shown "
                           << view.counters.size() << " times";
  EXPECT_TRUE(heardWhileGrowing);
  EXPECT_EQ(watch->Begun().back(), after.toStdString());
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_EQ(list.Cells(FieldReady, 1), "-");
  const QString cut = QStringLiteral("Файл g не воспроизведён: не прочитан с ленты.");
  EXPECT_EQ(std::any_of(view.statuses.begin(), view.statuses.end(),
                        [&](const QString& text) { return text.startsWith(cut); }),
            c.cutShort);
  // ... and stays there with the next track's title (in the player's words when it tells why the
  // track stopped short).
  const QString failed = QStringLiteral("Файл g не воспроизведён: ");
  EXPECT_EQ(std::any_of(view.statuses.begin(), view.statuses.end(),
                        [&](const QString& text) {
                          return text.startsWith(failed) && text.contains(" -- ");
                        }),
            c.cutShort);
  EXPECT_EQ(TempEntries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Policies, DamagedSectorWhileGrowing,
    ::testing::Values(DamagedSectorCase{"dead_zeros", "dead", 0, false},
                      DamagedSectorCase{"dead_skip_file", "dead", 1, true},
                      DamagedSectorCase{"error_once_zeros", "error", 0, false},
                      DamagedSectorCase{"error_once_skip_file", "error", 1, false}),
    CaseName());

}  // namespace
