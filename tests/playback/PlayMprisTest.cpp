// A play run through the program's own player link with a player other than mpv: a real mpv with
// Debian's bus plugin, started through a script of another name and driven over a private
// session bus, silent (--ao=null); and, for the one fault a real player shows only now and then,
// a stand-in that tells its play the way that plugin does when it reads mpv's state late.
#include <QDBusConnection>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

#include "PlayFixture.h"
#include "platform/Pump.h"
#include "player/PlayerDiscovery.h"
#include "tests/support/BusPlayer.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Wav.h"
#include "player/ChosenPlayer.h"
#include "player/MprisPlayer.h"

namespace {

class PlayOverTheBus : public ::testing::Test {
 protected:
  static constexpr int kWatchdogMs = 60000;  // a run that has not ended by then has hung

  void SetUp() override {
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) << "needs a session bus";
    ASSERT_FALSE(QStandardPaths::findExecutable("mpv").isEmpty()) << "mpv is not installed";
    ASSERT_TRUE(temp.isValid() && music.isValid() && programDir.isValid());
    ResetPlayState();
    Global.Settings.PlayerPath = WriteBusPlayerScript(programDir.path());
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    Global.Settings.TempDir = temp.path().toStdString() + "/";
    Global.Settings.ReadAhead = 3;
    Global.Settings.RunString = 0;
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box.text);
      return platform::AnswerOk;
    });
  }

  void TearDown() override { platform::SetMessageBoxHandler({}); }

  void Add(const QString& name, int lengthMs) {
    QFile file(music.path() + "/" + name + ".wav");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SilentWav(lengthMs));
    const PlaylistRow row{name, "wav", music.path() + "/", "Disk", QString::number(file.size()), "+", {}};
    const int index = list.RowFields(1).Name.isEmpty() ? 1 : list.RowCount();
    if (index == list.RowCount()) list.SetRowCount(index + 1);
    list.SetRowFields(index, row);
  }

  bool PlayWatching(const std::function<void()>& watch) {
    Transport transport(list, view);
    return ::PlayWatching(transport, watch, kWatchdogMs);
  }

  QTemporaryDir temp;
  QTemporaryDir music;
  QTemporaryDir programDir;
  // The program's link; every player the run starts ends with the test, whatever its outcome.
  OwnedLink<ChosenPlayer> link{[] { return Global.Settings.PlayerPath; }, QDBusConnection::sessionBus()};
  PlaylistModel list;
  RecordingView view;
  std::vector<std::string> boxes;
};

// The files the player's own log says it played until their sound ran out, in that order; a
// file it was told to leave for another before then is not among them.
QStringList FilesPlayedToTheirEnd(const QString& logPath) {
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) return {};
  QStringList played;
  QString opened;
  const QString openingDone = QStringLiteral("Opening done: ");
  while (!log.atEnd()) {
    const QString line = QString::fromUtf8(log.readLine()).trimmed();
    if (const qsizetype at = line.indexOf(openingDone); at >= 0) opened = line.mid(at + openingDone.size());
    if (line.contains(QStringLiteral("finished playback, success (reason 0)"))) played << opened;
  }
  return played;
}

// The files the player's own log says it opened, in order.
QStringList FilesOpened(const QString& logPath) {
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) return {};
  QStringList opened;
  const QString openingDone = QStringLiteral("Opening done: ");
  while (!log.atEnd()) {
    const QString line = QString::fromUtf8(log.readLine()).trimmed();
    if (const qsizetype at = line.indexOf(openingDone); at >= 0) opened << line.mid(at + openingDone.size());
  }
  return opened;
}

// The run starts the player itself, and each track plays to its end before the next begins.
TEST_F(PlayOverTheBus, ThreeTracksPlayEndToEnd) {
  const QString log = temp.path() + QStringLiteral("/player.log");
  setenv("LUMBRA_PLAYER_ARGS", ("--log-file=" + log).toUtf8().constData(), 1);
  const QStringList names = {QStringLiteral("Первая песня"), QStringLiteral("two (live) #2"),
                             QStringLiteral("three")};
  Add(names[0], 2300);
  Add(names[1], 1300);
  Add(names[2], 1300);
  list.SetRow(1);
  EXPECT_TRUE(PlayWatching([] {})) << "the run hung";
  unsetenv("LUMBRA_PLAYER_ARGS");

  EXPECT_EQ(view.counters, std::vector<int>({1, 2, 3}));
  QStringList files;
  for (const QString& name : names) files << music.path() + "/" + name + ".wav";
  EXPECT_EQ(FilesPlayedToTheirEnd(log), files);
  EXPECT_EQ(FilesOpened(log), files) << "a track was begun again";
  const auto lengthShown = std::find_if(view.statuses.begin(), view.statuses.end(),
                                        [](const QString& text) { return text.startsWith("0:02 / "); });
  EXPECT_NE(lengthShown, view.statuses.end()) << "the first track's length never showed";
  EXPECT_EQ(Global.PlayerVersion, "mpv");
  EXPECT_EQ(Global.PlayerMissing, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Player().IsPlaying(Global.PlayerInUse), 0);
  EXPECT_EQ(view.status, QStringLiteral("Ожидание команды..."));
}

// Stop during a track stops the player, which stays for the next run.
TEST_F(PlayOverTheBus, StopStopsThePlayerAndLeavesIt) {
  Add(QStringLiteral("long"), 60000);
  list.SetRow(1);
  bool stopped = false;
  EXPECT_TRUE(PlayWatching([&] {
    if (!stopped && view.status.startsWith(QStringLiteral("1:00 / 0:01 -- "))) {
      Transport(list, view).Stop();
      stopped = true;
    }
  })) << "the run hung";
  ASSERT_TRUE(stopped);
  EXPECT_EQ(view.counters, std::vector<int>({1}));
  // The player stops a moment after it was told to, in its own time.
  bool playerStopped = false;
  for (int pass = 0; pass < 3000 && !playerStopped; ++pass) {
    platform::PumpMessages(10);
    playerStopped = Player().IsPlaying(Global.PlayerInUse) == 0;
  }
  EXPECT_TRUE(playerStopped);
  EXPECT_EQ(Player().Version(Global.PlayerInUse), "mpv");
  EXPECT_EQ(BusPlayerProcesses().size(), 1u);
}

// Off in the middle of a track winds the run down and closes the player: no process is left.
TEST_F(PlayOverTheBus, OffDuringARunLeavesNoPlayer) {
  Add(QStringLiteral("long"), 60000);
  Add(QStringLiteral("after"), 60000);
  list.SetRow(1);
  int pid = 0;
  EXPECT_TRUE(PlayWatching([&] {
    if (pid == 0 && view.status.startsWith(QStringLiteral("1:00 / 0:01 -- "))) {
      pid = BusPlayerProcesses().empty() ? -1 : BusPlayerProcesses().front();
      Transport(list, view).Off();
    }
  })) << "the run hung";
  ASSERT_GT(pid, 0);
  EXPECT_EQ(view.windowCloses, 1);
  EXPECT_EQ(view.counters, std::vector<int>({1}));
  bool ended = false;
  for (int pass = 0; pass < 3000 && !ended; ++pass) {
    platform::PumpMessages(10);
    ended = ProcessEnded(pid);
  }
  EXPECT_TRUE(ended) << "the player outlived Off";
  EXPECT_TRUE(Player().IsGone(Global.PlayerInUse));
}

// A player that tells its play as Debian 12's bus plugin for mpv does, whose every change of
// pause is seen only a moment later: each track is opened once, and the run follows it.
TEST_F(PlayOverTheBus, APlayerThatSeesItsPauseLateHasEachTrackOpenedOnce) {
  const QString openLog = temp.path() + QStringLiteral("/opened");
  setenv("LUMBRA_PLAYER_ARGS", openLog.toUtf8().constData(), 1);
  Global.Settings.PlayerPath = LAGGING_BUS_PLAYER;
  Add(QStringLiteral("one"), 300);
  Add(QStringLiteral("two"), 300);
  list.SetRow(1);
  EXPECT_TRUE(PlayWatching([] {})) << "the run hung";
  unsetenv("LUMBRA_PLAYER_ARGS");

  EXPECT_EQ(AddressesOpened(openLog),
            QStringList({MprisPlayer::FileUri((music.path() + "/one.wav").toStdString()),
                         MprisPlayer::FileUri((music.path() + "/two.wav").toStdString())}));
  EXPECT_EQ(view.counters, std::vector<int>({1, 2}));
  EXPECT_EQ(Global.PlayerVersion, "lagging");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
