// A play run with a real mpv, silent (--ao=null --vo=null), at a socket of the test's own.
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "PlayFixture.h"
#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "playback/OffCommand.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "playback/PlayerHost.h"
#include "tests/support/OwnedMpvLink.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Wav.h"
#include "winamp/MpvPlayer.h"
#include "winamp/WinAmpLink.h"

namespace {

class PlayWithMpv : public ::testing::Test {
 protected:
  static constexpr int kWatchdogMs = 60000;  // a run that has not ended by then has hung

  void SetUp() override {
    ASSERT_TRUE(runtime.isValid() && temp.isValid() && music.isValid());
    setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
    const QString mpvPath = QStandardPaths::findExecutable("mpv");
    ASSERT_FALSE(mpvPath.isEmpty()) << "mpv is not installed";
    ResetPlayState();
    Global.WinAmpPath = mpvPath.toStdString();
    Global.WinAmpWnd = 0;
    Global.WinAmpMissing = 0;
    Global.TempDir = temp.path().toStdString() + "/";
    Global.ReadAhead = 3;
    Global.RunString = 0;
    // Started directly: a first connection would look for a running player for five seconds.
    ASSERT_GT(Player().Launch(Global.WinAmpPath, WinAmpWorkingDir(Global.WinAmpPath)), 32);
    Global.WinAmpWnd = FindWinAmpWindow(PlayerHost());
    ASSERT_NE(Global.WinAmpWnd, 0);
    playerPid = link->ProcessId(Global.WinAmpWnd);
  }

  QString Add(const QString& name, const QString& type, const QString& ready, int lengthMs) {
    const QString path = music.path() + "/" + name + "." + type;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SilentWav(lengthMs));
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
  OwnedMpvLink link;  // every player the run starts ends with the test, whatever its outcome
  PlaylistModel list;
  // Presses Play and returns once the run has ended: false when it had to be stopped because it
  // had hung, with watch called every few milliseconds meanwhile.
  bool PlayWatching(const std::function<void()>& watch) {
    bool hung = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, watch);
    watcher.start(5);
    QTimer::singleShot(kWatchdogMs, [&] {
      hung = true;
      PlayState.PlayStopped = 1;
    });
    Transport(list, view).Play();
    return !hung;
  }

  RecordingView view;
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
  const QString copy = TempCopyName(list.RowFields(2), Global.TempDir);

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
  EXPECT_EQ(Player().IsPlaying(Global.WinAmpWnd), 0);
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

// Tape rows through the simulated libraries and a real mpv: a copy stays until the next row has
// started, and two files of one name in two folders play each their own bytes.
class TapePlayWithMpv : public PlayWithMpv {
 protected:
  void SetUp() override {
    PlayWithMpv::SetUp();
    UseRegistryHive(arvid.HivePath());
    Global.ArvidMissing = 0;
    Global.AvtDirCount = 1;
    Global.AvtDirs.assign(1, std::string());
    ASSERT_EQ(ReadArvidConfig(), 0);
    ASSERT_EQ(BindArvidLibraries(), 0);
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
  Global.ReadAhead = 2;
  bool copyMissingWhilePlaying = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The last row's copy goes once its track has ended, with no row after it to start.
    if (PlayState.PlayStopped == 1 || view.counters.empty() || view.counters.back() == 3) return;
    const PlaylistRow& playing = list.RowFields(view.counters.back());
    copyMissingWhilePlaying |= !QFile::exists(TempCopyName(playing, Global.TempDir));
  });
  watch.start(5);
  bool hung = false;
  QTimer::singleShot(kWatchdogMs, [&] {
    hung = true;
    PlayState.PlayStopped = 1;
  });
  Transport(list, view).Play();

  EXPECT_FALSE(hung);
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
