// A play run with a real mpv, silent (--ao=null --vo=null), at a socket of the test's own.
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "PlayFixture.h"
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
    SetPlayer(std::make_unique<MpvPlayer>());
    Global.WinAmpPath = mpvPath.toStdString();
    Global.WinAmpWnd = 0;
    Global.WinAmpMissing = 0;
    Global.TempDir = temp.path().toStdString() + "/";
    Global.ReadAhead = 3;
    Global.RunString = 0;
    // Started directly: a first connection would look for a running player for five seconds.
    ASSERT_GT(Player().Launch(Global.WinAmpPath, WinAmpWorkingDir(Global.WinAmpPath)), 32);
    Global.WinAmpWnd = FindWinAmpWindow();
    ASSERT_NE(Global.WinAmpWnd, 0);
    playerPid = static_cast<MpvPlayer&>(Player()).ProcessId(Global.WinAmpWnd);
  }

  void TearDown() override {
    Player().Close(Global.WinAmpWnd);
    if (playerPid > 0) kill(playerPid, SIGTERM);
    SetPlayer(nullptr);
  }

  QString Add(const QString& name, const QString& type, const QString& ready, int lengthMs) {
    const QString path = music.path() + "/" + name + "." + type;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SilentWav(lengthMs));
    const PlaylistRow row{name,  type, music.path() + "/", "Disk", QString::number(file.size()),
                          ready, {}};
    const int index = grid.RowFields(1).Name.isEmpty() ? 1 : grid.RowCount();
    if (index == grid.RowCount()) grid.SetRowCount(index + 1);
    grid.SetRowFields(index, row);
    return path;
  }

  QTemporaryDir runtime;
  QTemporaryDir temp;
  QTemporaryDir music;
  StringGrid grid;
  RecordingView view;
  int playerPid = 0;
};

TEST_F(PlayWithMpv, ThreeTracksPlayEndToEndAndTheVvsCopyIsGoneAfterwards) {
  Add("one", "wav", "+", 2300);
  const QString vvs = Add("two", "vvs", "-", 700);
  Add("three", "wav", "+", 700);
  grid.SetRow(1);
  QFile vvsFile(vvs);
  ASSERT_TRUE(vvsFile.open(QIODevice::ReadOnly));
  const QByteArray vvsBytes = vvsFile.readAll();
  vvsFile.close();
  const QString copy = temp.path() + "/two.wav";

  bool copySeen = false;
  bool hung = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { copySeen = copySeen || QFile::exists(copy); });
  watch.start(5);
  QTimer::singleShot(kWatchdogMs, [&] {
    hung = true;
    PlayState.PlayStopped = 1;
  });
  PlayRuns(grid, view);

  EXPECT_FALSE(hung);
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
  EXPECT_EQ(grid.Cells(FieldReady, 2), QStringLiteral("-"));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
  EXPECT_EQ(Player().IsPlaying(Global.WinAmpWnd), 0);
}

}  // namespace
