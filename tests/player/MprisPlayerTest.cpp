// The bus-protocol link against a real player on a private session bus: mpv with Debian's bus
// plugin, started through a script of another name, silent (--ao=null).
#include <QDBusArgument>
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

#include "state/GlobalState.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "playback/PlayerHost.h"
#include "tests/support/BusPlayer.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Pumping.h"
#include "tests/support/Wav.h"
#include "tests/player/PlayerContract.h"
#include "player/ChosenPlayer.h"
#include "player/MprisPlayer.h"
#include "player/PlayerDiscovery.h"

namespace {

bool OnTheBus(int pid) {
  const std::vector<int> pids = BusPlayerProcesses();
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// One of the player's own properties, asked past the link.
QVariant PlayerProperty(const QString& busName, const QString& property) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      busName, QStringLiteral("/org/mpris/MediaPlayer2"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.mpris.MediaPlayer2.Player") << property;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// What the player says of its play.
QString PlaybackStatus(const QString& busName) {
  return PlayerProperty(busName, QStringLiteral("PlaybackStatus")).toString();
}

// The address of the track the player names; empty for none.
QString PlaybackTrackUrl(const QString& busName) {
  const QVariantMap metadata = qdbus_cast<QVariantMap>(PlayerProperty(busName, QStringLiteral("Metadata")));
  return metadata.value(QStringLiteral("xesam:url")).toString();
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
    Global.Settings.PlayerPath = script;
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    Global.PlayerVersion = kPlayerNotFound;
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
  PlayerHandle StartPlayer() {
    EXPECT_GT(link->Launch(script, PlayerWorkingDir(script)), 32);
    const PlayerHandle window = FindPlayerInUse(PlayerHost());
    EXPECT_NE(window, 0);
    return window;
  }

  void StartOnce(PlayerHandle window, const std::string& path) {
    link->ClearList(window);
    link->AddFile(window, path);
    link->StartPlay(window);
  }

  // Starts a track as a play run does: a player that has not said it plays within a second is
  // asked again. Debian 12's bus plugin for mpv may take a file opened just after the player
  // started before its own report of being idle, and then says Stopped while it plays.
  bool PlayOne(PlayerHandle window, const std::string& path) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      StartOnce(window, path);
      if (PumpUntil([&] { return link->IsPlaying(window) != 0; }, 1000)) return true;
    }
    return false;
  }

  // The player's interface called directly, past the link.
  void PlayerCall(PlayerHandle window, const char* method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        link->BusName(window), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2.Player"), QString::fromLatin1(method));
    call.setArguments(args);
    QDBusConnection::sessionBus().call(call);
  }

  OwnedProcesses usersPlayers;
  OwnedLink<MprisPlayer> link{QDBusConnection::sessionBus()};
};

TEST_F(BusLinkTest, MissingPlayerIsLaunchedAndFoundByItsProcess) {
  EXPECT_FALSE(link->MayBeFound()) << "nothing was started that could be found";
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_NE(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerMissing, 0);
  EXPECT_EQ(Global.PlayerVersion, "mpv") << "the player's own name for itself";
  EXPECT_TRUE(link->BusName(Global.PlayerInUse).startsWith(':')) << "known by its own connection";
  const int pid = link->ProcessId(Global.PlayerInUse);
  EXPECT_TRUE(OnTheBus(pid));
  char exe[4096] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  EXPECT_EQ(QFileInfo(QString::fromUtf8(exe)).fileName(), QStringLiteral("mpv"));
  EXPECT_TRUE(boxes.empty());
}

// A player that gives no name for itself still answers: it is known by the name it took.
TEST_F(BusLinkTest, APlayerWithoutANameForItselfIsKnownByItsBusName) {
  Global.Settings.PlayerPath = BARE_BUS_PLAYER;
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_NE(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerMissing, 0);
  EXPECT_EQ(Global.PlayerVersion, "bare");
  EXPECT_EQ(link->IsPlaying(Global.PlayerInUse), 0);
  EXPECT_FALSE(link->IsGone(Global.PlayerInUse));
}

// One the user started holds a player's name too, but it is not Lumbra's to drive.
TEST_F(BusLinkTest, APlayerTheUserStartedIsNeverFound) {
  int usersPid = 0;
  ASSERT_GT(usersPlayers.Spawn(script, {}), 32);
  ASSERT_TRUE(PumpUntil([&] { return !BusPlayerProcesses().empty(); }));
  usersPid = BusPlayerProcesses().front();
  EXPECT_EQ(link->FindWindow(), 0);
  EXPECT_FALSE(link->MayBeFound());

  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_NE(Global.PlayerInUse, 0);
  EXPECT_NE(link->ProcessId(Global.PlayerInUse), usersPid);
  EXPECT_EQ(BusPlayerProcesses().size(), 2u);
}

// Debian 12's bus plugin for mpv, asked to play once a file could not be opened, says Playing
// with nothing loaded; a run that believed it would wait on that track for ever.
TEST_F(BusLinkTest, APlayerThatSaysItPlaysButHasNoTrackIsNotPlaying) {
  const PlayerHandle window = StartPlayer();
  const QString gone = MprisPlayer::FileUri(musicDir.path().toStdString() + "/gone.wav");
  PlayerCall(window, "Pause");
  PlayerCall(window, "OpenUri", {gone});
  PumpFor(500);
  PlayerCall(window, "Play");
  PumpFor(200);
  if (PlaybackStatus(link->BusName(window)) != QStringLiteral("Playing")) GTEST_SKIP() << "this player tells the truth";
  EXPECT_EQ(link->IsPlaying(window), 0);
}

// Once the player it started has quit, nothing is left that a search could find.
TEST_F(BusLinkTest, AClosedPlayerLeavesTheBusAndIsNotLookedFor) {
  const PlayerHandle window = StartPlayer();
  const int pid = link->ProcessId(window);
  ASSERT_GT(pid, 0);
  link->Close(window);
  EXPECT_TRUE(PumpUntil([&] { return !OnTheBus(pid); }));
  EXPECT_TRUE(PumpUntil([&] { return !link->MayBeFound(); }));
}

// A player that tells its play as Debian 12's bus plugin for mpv does: it sees a change of its
// pause only when it next looks, a moment later, and a file it opens leaves its status as it was.
class LaggingPlayerTest : public BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    openLog = programDir.path() + QStringLiteral("/opened");
    setenv("LUMBRA_PLAYER_ARGS", openLog.toUtf8().constData(), 1);
    Global.Settings.PlayerPath = LAGGING_BUS_PLAYER;
  }
  void TearDown() override {
    unsetenv("LUMBRA_PLAYER_ARGS");
    BusFixture::TearDown();
  }

  // Whether the link said the track plays before the player was done with it.
  bool SaidToPlay(PlayerHandle window, const std::string& track) {
    link->ClearList(window);
    link->AddFile(window, track);
    link->StartPlay(window);
    bool playing = false;
    bool named = false;
    EXPECT_TRUE(PumpUntil([&] {
      playing = link->IsPlaying(window) != 0;
      const bool namedNow = !PlaybackTrackUrl(link->BusName(window)).isEmpty();
      const bool ended = named && !namedNow;
      named = named || namedNow;
      return playing || ended;
    }));
    EXPECT_TRUE(PumpUntil([&] { return link->IsPlaying(window) == 0; }));
    return playing;
  }

  QString openLog;
  OwnedLink<MprisPlayer> link{QDBusConnection::sessionBus()};
};

// A pause and a play asked for one just after the other would be no change to it: it would say
// Stopped for the whole track, and a run, seeing no track begin, would open it again.
TEST_F(LaggingPlayerTest, AFileOpenedOnAnIdlePlayerIsSaidToPlay) {
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  const PlayerHandle window = Global.PlayerInUse;
  ASSERT_NE(window, 0);
  ASSERT_EQ(Global.PlayerVersion, "lagging");
  const std::string first = Music("first.wav", 300);
  const std::string second = Music("second.wav", 300);
  EXPECT_TRUE(SaidToPlay(window, first));
  EXPECT_TRUE(SaidToPlay(window, second)) << "the next track, once the first has ended";
  EXPECT_EQ(AddressesOpened(openLog),
            QStringList({MprisPlayer::FileUri(first), MprisPlayer::FileUri(second)}));
}

// The player contract over the bus: mpv with its bus plugin, started through a script of another
// name. It takes no track ahead, and its plugin moves to the start of the sound block a mark falls
// in, up to a fifth of a second before it.
class BusBackend {
 public:
  static constexpr bool kTakesTracksAhead = false;
  static constexpr int kJumpEarlyMs = 250;
  static constexpr int kJumpLateMs = 1000;
  // The bus protocol carries no reason for a track that could not be played.
  static constexpr bool kSaysWhyATrackFails = false;
  // Debian 12's bus plugin for mpv says it can seek in whatever it plays, a pipe included.
  static constexpr bool kTellsAPipeCannotSeek = false;

  void SetUp() {
    fixture_.SetUp();
    auto link = std::make_unique<MprisPlayer>(QDBusConnection::sessionBus());
    link_ = link.get();
    SetPlayer(std::move(link));
  }
  // Whatever the test's outcome: the player it talks to is asked to quit, then every one it
  // started that is still there is ended, frozen ones included.
  void TearDown() {
    if (link_) {
      link_->Close(link_->FindWindow());
      link_->EndStartedPlayers();
      SetPlayer(nullptr);
    }
    usersPlayers_.EndAll();
    fixture_.TearDown();
  }

  PlayerLink& Link() { return *link_; }
  std::string ProgramPath() { return fixture_.Script(); }
  std::string VersionPrefix() { return "mpv"; }
  std::string Folder() { return fixture_.Folder(); }
  std::string Track(const std::string& name, int lengthMs) { return fixture_.Music(name, lengthMs); }
  std::string MissingTrack() { return Folder() + "/gone.wav"; }
  std::string PipedTrack(const std::string& name, int lengthMs) {
    feed_ = FeedThroughAPipe(Track(name, lengthMs));
    return feed_ ? feed_->PipePath() : std::string();
  }
  // As a play run does: a player that has not said it plays within a second is asked again.
  // Debian 12's bus plugin for mpv may take a file opened just after the player started before
  // its own report of being idle, and then says Stopped while it plays.
  bool Play(PlayerHandle window, const std::string& path) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      link_->ClearList(window);
      link_->AddFile(window, path);
      link_->StartPlay(window);
      if (PumpUntil([&] { return link_->IsPlaying(window) != 0; }, 1000)) return true;
    }
    return false;
  }
  bool Until(const std::function<bool()>& condition) { return PumpUntil(condition); }
  void Wait(int ms) { PumpFor(ms); }
  // As the player says it on the bus.
  bool UntilPaused(PlayerHandle window, bool paused) {
    const QString wanted = paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
    return PumpUntil([&] { return PlaybackStatus(link_->BusName(window)) == wanted; });
  }

  int Id(PlayerHandle window) { return link_->ProcessId(window); }
  int StartUsersPlayer() {
    if (usersPlayers_.Spawn(ProgramPath(), {}) <= 32) return 0;
    if (!PumpUntil([] { return !BusPlayerProcesses().empty(); })) return 0;
    return BusPlayerProcesses().front();
  }
  // A killed player leaves the bus with its process.
  void Kill(int pid) {
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(PumpUntil([&] { return ProcessEnded(pid) && !OnTheBus(pid); }));
  }
  void Freeze(int pid) {
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(PumpUntil([&] { return ProcessStopped(pid); }));
  }
  bool Alive(int pid) { return pid > 0 && !ProcessEnded(pid); }

 private:
  // The bus fixture's folders and checks, without a test of its own.
  class Fixture : public BusFixture {
   public:
    void TestBody() override {}
    using BusFixture::Music;
    using BusFixture::SetUp;
    using BusFixture::TearDown;
    std::string Script() const { return script; }
    std::string Folder() const { return musicDir.path().toStdString(); }
  };

  Fixture fixture_;
  OwnedProcesses usersPlayers_;
  MprisPlayer* link_ = nullptr;
  std::unique_ptr<CopyFeed> feed_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Bus, PlayerContract, BusBackend);

namespace {

// The program's link, with the path changed in between: the next search goes to the other
// backend, and Lumbra's own mpv never joins the bus.
class ChosenLinkTest : public BusFixture {
 protected:
  OwnedLink<ChosenPlayer> chosen{[] { return Global.Settings.PlayerPath; }, QDBusConnection::sessionBus()};
};

TEST_F(ChosenLinkTest, AChangedPlayerPathTakesEffectAtTheNextSearch) {
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  const PlayerHandle busWindow = Global.PlayerInUse;
  EXPECT_EQ(Global.PlayerVersion, "mpv");
  ASSERT_EQ(BusPlayerProcesses().size(), 1u);
  const int busPid = BusPlayerProcesses().front();
  const std::string track = Music("a.wav", 300);
  EXPECT_EQ(Player().QueueNext(busWindow, track), nullptr) << "a bus player takes no track ahead";

  Global.Settings.PlayerPath = QStandardPaths::findExecutable("mpv").toStdString();
  EXPECT_EQ(Player().Version(busWindow), "mpv") << "until the next search the window found goes on";
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_NE(Global.PlayerInUse, 0);
  EXPECT_NE(Global.PlayerInUse, busWindow);
  EXPECT_EQ(Global.PlayerVersion.rfind("mpv ", 0), 0u) << "mpv over its socket: " << Global.PlayerVersion;
  EXPECT_TRUE(Player().IsGone(busWindow));
  EXPECT_NE(Player().QueueNext(Global.PlayerInUse, track), nullptr) << "mpv takes the track ahead";
  PumpFor(500);
  EXPECT_EQ(BusPlayerProcesses(), std::vector<int>{busPid})
      << "the mpv Lumbra drives over its socket is on the bus";

  // Every player Lumbra started ends with it, whichever backend started it.
  Player().EndStartedPlayers();
  EXPECT_TRUE(PumpUntil([&] { return ProcessEnded(busPid); })) << "the bus player outlives Lumbra";
}

}  // namespace
