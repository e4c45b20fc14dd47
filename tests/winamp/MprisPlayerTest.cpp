// The bus-protocol link against a real player on a private session bus: mpv with Debian's bus
// plugin, started through a script of another name, silent (--ao=null).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "playback/PlayerHost.h"
#include "playback/WinAmpLink.h"
#include "tests/support/BusPlayer.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Pumping.h"
#include "tests/support/Wav.h"
#include "winamp/ChosenPlayer.h"
#include "winamp/MprisPlayer.h"

namespace {

bool OnTheBus(int pid) {
  const std::vector<int> pids = BusPlayerProcesses();
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// The test's folders and the player program, on a bus that no earlier test's player is left on.
class BusFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) << "needs a session bus";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_TRUE(PumpUntil([] { return BusPlayerProcesses().empty(); }));
    ASSERT_FALSE(QStandardPaths::findExecutable("mpv").isEmpty()) << "mpv is not installed";
    ASSERT_TRUE(runtimeDir.isValid() && musicDir.isValid() && programDir.isValid());
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8().constData(), 1);
    unsetenv("LUMBRA_PLAYER_ARGS");
    script = WriteBusPlayerScript(programDir.path());
    ASSERT_FALSE(script.empty());
    Global.Settings.WinAmpPath = script;
    Global.WinAmpWnd = 0;
    Global.WinAmpMissing = 0;
    Global.WinAmpVersion = kWinAmpNotFound;
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box);
      return platform::AnswerOk;
    });
  }

  void TearDown() override { platform::SetMessageBoxHandler({}); }

  std::string Music(const std::string& name, int lengthMs) {
    const std::string path = musicDir.path().toStdString() + "/" + name;
    const QByteArray wav = SilentWav(lengthMs);
    std::ofstream(path, std::ios::binary).write(wav.constData(), wav.size());
    return path;
  }

  QTemporaryDir runtimeDir;
  QTemporaryDir musicDir;
  QTemporaryDir programDir;
  std::string script;
  std::vector<platform::MessageBoxRequest> boxes;
};

class BusLinkTest : public BusFixture {
 protected:
  // Starts a player the way Lumbra does and waits for its window.
  WindowHandle StartPlayer() {
    EXPECT_GT(link->Launch(script, WinAmpWorkingDir(script)), 32);
    const WindowHandle window = FindWinAmpWindow(PlayerHost());
    EXPECT_NE(window, 0);
    return window;
  }

  void StartOnce(WindowHandle window, const std::string& path) {
    link->ClearList(window);
    link->AddFile(window, path);
    link->StartPlay(window);
  }

  // Starts a track as a play run does: a player that has not said it plays within a second is
  // asked again. Debian 12's bus plugin for mpv may take a file opened just after the player
  // started before its own report of being idle, and then says Stopped while it plays.
  bool PlayOne(WindowHandle window, const std::string& path) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      StartOnce(window, path);
      if (PumpUntil([&] { return link->IsPlaying(window) != 0; }, 1000)) return true;
    }
    return false;
  }

  // The player's interface called directly, past the link.
  void PlayerCall(WindowHandle window, const char* method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        link->BusName(window), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2.Player"), QString::fromLatin1(method));
    call.setArguments(args);
    QDBusConnection::sessionBus().call(call);
  }

  QString PlayerStatus(WindowHandle window) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        link->BusName(window), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
  }

  OwnedProcesses usersPlayers;
  OwnedLink<MprisPlayer> link{QDBusConnection::sessionBus()};
};

TEST_F(BusLinkTest, MissingPlayerIsLaunchedAndFoundByItsProcess) {
  EXPECT_FALSE(link->MayBeFound()) << "nothing was started that could be found";
  EXPECT_EQ(ConnectWinAmp(PlayerHost()), 1);
  ASSERT_NE(Global.WinAmpWnd, 0);
  EXPECT_EQ(Global.WinAmpMissing, 0);
  EXPECT_EQ(Global.WinAmpVersion, "mpv") << "the player's own name for itself";
  EXPECT_TRUE(link->BusName(Global.WinAmpWnd).startsWith(':')) << "known by its own connection";
  const int pid = link->ProcessId(Global.WinAmpWnd);
  EXPECT_TRUE(OnTheBus(pid));
  char exe[4096] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  EXPECT_EQ(QFileInfo(QString::fromUtf8(exe)).fileName(), QStringLiteral("mpv"));
  EXPECT_TRUE(boxes.empty());
}

// A player that gives no name for itself still answers: it is known by the name it took.
TEST_F(BusLinkTest, APlayerWithoutANameForItselfIsKnownByItsBusName) {
  Global.Settings.WinAmpPath = BARE_BUS_PLAYER;
  EXPECT_EQ(ConnectWinAmp(PlayerHost()), 1);
  ASSERT_NE(Global.WinAmpWnd, 0);
  EXPECT_EQ(Global.WinAmpMissing, 0);
  EXPECT_EQ(Global.WinAmpVersion, "bare");
  EXPECT_EQ(link->IsPlaying(Global.WinAmpWnd), 0);
  EXPECT_FALSE(link->IsGone(Global.WinAmpWnd));
}

// One the user started holds a player's name too, but it is not Lumbra's to drive.
TEST_F(BusLinkTest, APlayerTheUserStartedIsLeftAlone) {
  int usersPid = 0;
  ASSERT_GT(usersPlayers.Spawn(script, {}), 32);
  ASSERT_TRUE(PumpUntil([&] { return !BusPlayerProcesses().empty(); }));
  usersPid = BusPlayerProcesses().front();
  EXPECT_EQ(link->FindWindow(), 0);
  EXPECT_FALSE(link->MayBeFound());

  EXPECT_EQ(ConnectWinAmp(PlayerHost()), 1);
  ASSERT_NE(Global.WinAmpWnd, 0);
  EXPECT_NE(link->ProcessId(Global.WinAmpWnd), usersPid);
  EXPECT_EQ(BusPlayerProcesses().size(), 2u);
}

TEST_F(BusLinkTest, TrackPlaysPausesAndEnds) {
  const WindowHandle window = StartPlayer();
  EXPECT_EQ(link->IsPlaying(window), 0);
  EXPECT_EQ(link->LengthSeconds(window), 0);
  ASSERT_TRUE(PlayOne(window, Music("Первая (live) #1.wav", 1500)));
  ASSERT_TRUE(PumpUntil([&] { return link->PositionMs(window) > 0; }));
  link->TogglePause(window);
  PumpFor(100);
  const int pausedAt = link->PositionMs(window);
  PumpFor(300);
  EXPECT_EQ(link->IsPlaying(window), 1) << "a paused track still counts as playing";
  EXPECT_EQ(link->PositionMs(window), pausedAt);
  link->TogglePause(window);
  EXPECT_TRUE(PumpUntil([&] { return link->IsPlaying(window) == 0; }));
  EXPECT_GE(link->PositionMs(window), 0);
}

TEST_F(BusLinkTest, LengthPositionAndJump) {
  const WindowHandle window = StartPlayer();
  ASSERT_TRUE(PlayOne(window, Music("ten seconds.wav", 10000)));
  ASSERT_TRUE(PumpUntil([&] { return link->LengthSeconds(window) != 0; }));
  EXPECT_EQ(link->LengthSeconds(window), 10);
  ASSERT_TRUE(PumpUntil([&] { return link->PositionMs(window) > 0; }));
  link->TogglePause(window);
  EXPECT_LT(link->PositionMs(window), 7000);
  link->JumpTo(window, 8000);
  // The plugin moves to the start of the sound block the mark falls in, up to a fifth of a
  // second before it.
  EXPECT_TRUE(PumpUntil([&] { return link->PositionMs(window) >= 7750; })) << link->PositionMs(window);
  EXPECT_LT(link->PositionMs(window), 9000);
}

// A second track follows the first on the same player, as each track of a run does.
TEST_F(BusLinkTest, StopEndsTheTrackAndTheNextOnePlays) {
  const WindowHandle window = StartPlayer();
  ASSERT_TRUE(PlayOne(window, Music("long.wav", 60000)));
  link->Stop(window);
  EXPECT_TRUE(PumpUntil([&] { return link->IsPlaying(window) == 0; }));
  EXPECT_EQ(link->Version(window), "mpv") << "a stopped player still answers";

  EXPECT_TRUE(PlayOne(window, Music("next.wav", 60000)));
}

// A file the player cannot open leaves it with no track: that is not playing, whatever it says.
TEST_F(BusLinkTest, AFileThatCannotBeOpenedDoesNotPlay) {
  const WindowHandle window = StartPlayer();
  StartOnce(window, musicDir.path().toStdString() + "/gone.wav");
  PumpFor(1000);
  EXPECT_EQ(link->IsPlaying(window), 0);
  EXPECT_TRUE(PlayOne(window, Music("there.wav", 60000)));
}

// Debian 12's bus plugin for mpv, asked to play once a file could not be opened, says Playing
// with nothing loaded; a run that believed it would wait on that track for ever.
TEST_F(BusLinkTest, APlayerThatSaysItPlaysButHasNoTrackIsNotPlaying) {
  const WindowHandle window = StartPlayer();
  const QString gone = MprisPlayer::FileUri(musicDir.path().toStdString() + "/gone.wav");
  PlayerCall(window, "Pause");
  PlayerCall(window, "OpenUri", {gone});
  PumpFor(500);
  PlayerCall(window, "Play");
  PumpFor(200);
  if (PlayerStatus(window) != QStringLiteral("Playing")) GTEST_SKIP() << "this player tells the truth";
  EXPECT_EQ(link->IsPlaying(window), 0);
}

TEST_F(BusLinkTest, CloseQuitsThePlayerAndLeavesNoProcess) {
  const WindowHandle window = StartPlayer();
  const int pid = link->ProcessId(window);
  ASSERT_GT(pid, 0);
  link->Close(window);
  EXPECT_TRUE(PumpUntil([&] { return ProcessEnded(pid); })) << "the player did not quit";
  EXPECT_TRUE(link->IsGone(window));
  EXPECT_TRUE(PumpUntil([&] { return !OnTheBus(pid); }));
  EXPECT_EQ(link->FindWindow(), 0);
  EXPECT_FALSE(link->MayBeFound());
}

// A player that is killed leaves the bus with its process; the window it had answers nothing.
TEST_F(BusLinkTest, AKilledPlayersWindowIsGone) {
  const WindowHandle window = StartPlayer();
  const int pid = link->ProcessId(window);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return !OnTheBus(pid); }));
  EXPECT_TRUE(link->IsGone(window));
  EXPECT_EQ(link->Version(window), std::nullopt);
  EXPECT_EQ(link->IsPlaying(window), 0);
}

// A frozen player still holds its name but answers nothing: the one Lumbra started is ended and
// a new one takes its place.
TEST_F(BusLinkTest, APlayerThatStopsAnsweringIsEndedAndReplaced) {
  ASSERT_EQ(ConnectWinAmp(PlayerHost()), 1);
  const int frozen = link->ProcessId(Global.WinAmpWnd);
  ASSERT_EQ(kill(frozen, SIGSTOP), 0);
  bool replaced = false;
  PlayerLaunchHost host = PlayerHost();
  host.PlayerReplaced = [&] { replaced = true; };
  EXPECT_EQ(EnsureWinAmp(Global.WinAmpWnd, host), 1);
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(PumpUntil([&] { return ProcessEnded(frozen); })) << "the frozen player lives on";
  ASSERT_NE(Global.WinAmpWnd, 0);
  EXPECT_NE(link->ProcessId(Global.WinAmpWnd), frozen);
  EXPECT_EQ(Global.WinAmpVersion, "mpv");
}

// The program's link, with the path changed in between: the next search goes to the other
// backend, and Lumbra's own mpv never joins the bus.
class ChosenLinkTest : public BusFixture {
 protected:
  OwnedLink<ChosenPlayer> chosen{[] { return Global.Settings.WinAmpPath; }, QDBusConnection::sessionBus()};
};

TEST_F(ChosenLinkTest, AChangedPlayerPathTakesEffectAtTheNextSearch) {
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
  ASSERT_EQ(ConnectWinAmp(PlayerHost()), 1);
  const WindowHandle busWindow = Global.WinAmpWnd;
  EXPECT_EQ(Global.WinAmpVersion, "mpv");
  ASSERT_EQ(BusPlayerProcesses().size(), 1u);
  const std::string track = Music("a.wav", 300);
  EXPECT_EQ(Player().QueueNext(busWindow, track), nullptr) << "a bus player takes no track ahead";

  Player().Close(busWindow);
  Global.Settings.WinAmpPath = QStandardPaths::findExecutable("mpv").toStdString();
  ASSERT_EQ(ConnectWinAmp(PlayerHost()), 1);
  ASSERT_NE(Global.WinAmpWnd, 0);
  EXPECT_NE(Global.WinAmpWnd, busWindow);
  EXPECT_EQ(Global.WinAmpVersion.rfind("mpv ", 0), 0u) << "mpv over its socket: " << Global.WinAmpVersion;
  EXPECT_TRUE(Player().IsGone(busWindow));
  EXPECT_NE(Player().QueueNext(Global.WinAmpWnd, track), nullptr) << "mpv takes the track ahead";
  ASSERT_TRUE(PumpUntil([] { return BusPlayerProcesses().empty(); })) << "a player stays on the bus";
  PumpFor(500);
  EXPECT_TRUE(BusPlayerProcesses().empty()) << "the mpv Lumbra drives over its socket is on the bus";
}

}  // namespace
