// The link against a real mpv, started silent (--ao=null --vo=null) at a socket of the test's own.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "state/GlobalState.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "tests/support/CaseName.h"
#include "tests/support/OwnedMpvLink.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Pumping.h"
#include "tests/support/Wav.h"
#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"
#include "dialogs/PlayerPathQuestion.h"
#include "playback/PlayerHost.h"
#include "player/PlayerDiscovery.h"

namespace {

bool ProcessAlive(pid_t pid) { return pid > 0 && !ProcessEnded(pid); }

// A socket file at path with nobody listening, as a player that died leaves behind.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

class MpvPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtimeDir.isValid());
    ASSERT_TRUE(musicDir.isValid());
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8().constData(), 1);
    setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
    mpvPath = QStandardPaths::findExecutable("mpv").toStdString();
    ASSERT_FALSE(mpvPath.empty()) << "mpv is not installed";
    SetPlayerPathQuestion(AskForPlayerPath);
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    Global.PlayerVersion = kPlayerNotFound;
    Global.Settings.PlayerPath = mpvPath;
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box);
      return answer;
    });
  }

  void TearDown() override { platform::SetMessageBoxHandler({}); }

  std::string Music(const std::string& name, int lengthMs) {
    const std::string path = musicDir.path().toStdString() + "/" + name;
    const QByteArray wav = SilentWav(lengthMs);
    std::ofstream(path, std::ios::binary).write(wav.constData(), wav.size());
    return path;
  }

  // Starts a player the way Lumbra does and waits for its window; remembers its process.
  PlayerHandle StartPlayer() {
    EXPECT_GT(mpv->Launch(mpvPath, PlayerWorkingDir(mpvPath)), 32);
    const PlayerHandle window = FindPlayerInUse(PlayerHost());
    EXPECT_NE(window, 0);
    Remember(window);
    return window;
  }

  // A player as a user starts it, outside the link.
  int StartUsersPlayer() {
    const std::string socket = PlayerSocketPath();
    return usersPlayers.Spawn(mpvPath, MpvPlayer::LaunchArguments(socket), socket);
  }

  void Remember(PlayerHandle window) {
    if (const pid_t pid = mpv->ProcessId(window)) players.push_back(pid);
  }

  void PlayOne(PlayerHandle window, const std::string& path) {
    mpv->ClearList(window);
    mpv->AddFile(window, path);
    mpv->StartPlay(window);
  }

  QTemporaryDir runtimeDir;
  QTemporaryDir musicDir;
  std::string mpvPath;
  // Every player the test starts, ended when it ends whatever its outcome.
  OwnedProcesses usersPlayers;
  OwnedMpvLink mpv;
  std::vector<pid_t> players;  // every player seen, to look at and to signal
  std::vector<platform::MessageBoxRequest> boxes;
  int answer = platform::AnswerOk;
};

TEST_F(MpvPlayerTest, RunningPlayerIsFoundWithoutStartingAnother) {
  ASSERT_GT(StartUsersPlayer(), 32);
  ASSERT_TRUE(PumpUntil([&] { return mpv->FindWindow() != 0; }));
  Remember(mpv->FindWindow());
  Global.Settings.PlayerPath.clear();  // a launch would ask for the path
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_NE(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerMissing, 0);
  EXPECT_EQ(Global.PlayerVersion.rfind("mpv ", 0), 0u) << Global.PlayerVersion;
  EXPECT_LE(Global.PlayerVersion.size(), 15u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(players.size(), 1u);
}

TEST_F(MpvPlayerTest, PlayerInAFolderWithSpacesStartsInThatFolder) {
  const std::string folder = musicDir.path().toStdString() + "/Мой плеер";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(symlink(mpvPath.c_str(), (folder + "/mpv").c_str()), 0);
  Global.Settings.PlayerPath = folder + "/mpv";
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_NE(Global.PlayerInUse, 0);
  Remember(Global.PlayerInUse);
  ASSERT_EQ(players.size(), 1u);
  char cwd[4096] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(players[0]) + "/cwd").c_str(), cwd, sizeof cwd - 1), 0);
  EXPECT_EQ(std::string(cwd), folder);
}

TEST_F(MpvPlayerTest, BareProgramNameIsLookedUpOnPath) {
  EXPECT_GT(mpv->Launch("mpv", PlayerWorkingDir("mpv")), 32);
  const PlayerHandle window = FindPlayerInUse(PlayerHost());
  ASSERT_NE(window, 0);
  Remember(window);
}

TEST_F(MpvPlayerTest, SilentPlayerEndsTheVersionQueryAfterOneTry) {
  const PlayerHandle window = StartPlayer();
  ASSERT_EQ(players.size(), 1u);
  ASSERT_EQ(kill(players[0], SIGSTOP), 0);
  ASSERT_TRUE(PumpUntil([&] { return ProcessStopped(players[0]); }));
  EXPECT_EQ(QueryPlayerVersion(window), std::nullopt);
  EXPECT_TRUE(mpv->IsGone(window));
  kill(players[0], SIGCONT);
  // Once it answers again it is found again, under a new window.
  EXPECT_TRUE(PumpUntil([&] { return mpv->FindWindow() != 0; }));
  EXPECT_NE(QueryPlayerVersion(mpv->FindWindow()), std::nullopt);
}

TEST_F(MpvPlayerTest, StaleSocketIsNotAWindowAndANewPlayerReplacesIt) {
  const std::string path = PlayerSocketPath();
  ASSERT_FALSE(path.empty());
  LeaveStaleSocket(path);
  EXPECT_EQ(mpv->FindWindow(), 0);
  const PlayerHandle window = StartPlayer();
  EXPECT_NE(window, 0);
}

// No socket file, or one nobody answers at (a dead player's): no player can be running there, so
// a search need not wait.
TEST_F(MpvPlayerTest, PlayerMayBeFoundOnlyWhereItsSocketAnswers) {
  EXPECT_FALSE(mpv->MayBeFound());
  LeaveStaleSocket(PlayerSocketPath());
  EXPECT_FALSE(mpv->MayBeFound());
  StartPlayer();
  EXPECT_TRUE(mpv->MayBeFound());
}

TEST_F(MpvPlayerTest, SocketOfAnotherUserIsNotAWindow) {
  const std::string path = PlayerSocketPath();
  LeaveStaleSocket(path);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket to another user";
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(IsOurSocketFile(path));
  EXPECT_EQ(mpv->FindWindow(), 0);
}

// Listens at path as another user (root only): a server whose socket file is ours but whose
// process is not. Returns its process id, 0 when it could not be made.
pid_t ListenAsAnotherUser(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) == 0 && setuid(65534) == 0 && listen(fd, 8) == 0)
      for (;;) pause();
    _exit(1);
  }
  close(fd);
  return child > 0 ? child : 0;
}

bool Connectable(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

TEST_F(MpvPlayerTest, ListenerOfAnotherUserIsNotAWindow) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string path = PlayerSocketPath();
  const pid_t other = ListenAsAnotherUser(path);
  ASSERT_NE(other, 0);
  usersPlayers.Own(other);
  ASSERT_TRUE(PumpUntil([&] { return Connectable(path); }));
  EXPECT_TRUE(IsOurSocketFile(path));
  EXPECT_EQ(mpv->FindWindow(), 0);
}

TEST_F(MpvPlayerTest, SocketFolderIsMadePrivate) {
  const std::string folder = runtimeDir.path().toStdString() + "/lumbra";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(PlayerSocketPath(), folder + "/player.sock");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(MpvPlayerTest, SocketFolderThatIsALinkIsRefused) {
  const std::string folder = runtimeDir.path().toStdString() + "/lumbra";
  ASSERT_EQ(symlink(musicDir.path().toUtf8().constData(), folder.c_str()), 0);
  EXPECT_EQ(PlayerSocketPath(), "");
  EXPECT_EQ(mpv->FindWindow(), 0);
  EXPECT_LE(mpv->Launch(mpvPath, ""), 32);
}

TEST_F(MpvPlayerTest, SocketFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  const std::string folder = runtimeDir.path().toStdString() + "/lumbra";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(PlayerSocketPath(), "");
}

struct BadProgram {
  const char* name;
  mode_t mode;         // 0: the file is not made
  const char* content;
  const char* text;
};

void PrintTo(const BadProgram& c, std::ostream* out) { *out << c.name; }

class LaunchOfABadProgram : public MpvPlayerTest, public testing::WithParamInterface<BadProgram> {};

TEST_P(LaunchOfABadProgram, IsReportedAndMarksThePlayerMissing) {
  const std::string path = musicDir.path().toStdString() + "/" + GetParam().name;
  if (GetParam().mode != 0) {
    std::ofstream(path) << GetParam().content;
    ASSERT_EQ(chmod(path.c_str(), GetParam().mode), 0);
  }
  Global.Settings.PlayerPath = path;
  EXPECT_EQ(LaunchPlayer(PlayerHost()), LaunchResult::NotStarted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetParam().text);
  EXPECT_EQ(boxes[0].caption, "Ошибка!");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LaunchOfABadProgram,
    testing::Values(
        BadProgram{"Missing", 0, "", "Файл WINAMP.EXE ненайден в указанной директории."},
        BadProgram{"NotExecutable", 0644, "#!/bin/sh\n",
                   "Система запретила доступ к указанному файлу."},
        BadProgram{"NotAProgram", 0755, "just text\n",
                   "Файл WINAMP.EXE не является программой или повреждён."}),
    CaseName());

TEST_F(MpvPlayerTest, EmptyPathAnsweredNoLeavesThePlayerMissing) {
  Global.Settings.PlayerPath.clear();
  answer = platform::AnswerNo;
  // Where no mpv is installed: one on PATH would be taken without asking.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", musicDir.path().toUtf8());
  const bool connected = KeepPlayerConnection(ConnectPlayer(PlayerHost()));
  qputenv("PATH", path);
  EXPECT_FALSE(connected);
  EXPECT_EQ(Global.PlayerMissing, 1);
  EXPECT_EQ(Global.PlayerInUse, 0);
  EXPECT_EQ(boxes.size(), 1u);
}

// Off, and the program's end, leave no player of ours behind, whatever state it is in.
struct LeftPlayer {
  const char* what;
  void (*spoil)(pid_t player, const std::string& socketPath);
};

void PrintTo(const LeftPlayer& c, std::ostream* out) { *out << c.what; }

const LeftPlayer kLeftPlayers[] = {
    {"answering", [](pid_t, const std::string&) {}},
    {"frozen", [](pid_t player, const std::string&) { kill(player, SIGSTOP); }},
    {"socket_removed", [](pid_t, const std::string& path) { unlink(path.c_str()); }},
};

class PlayersAtTheEnd : public MpvPlayerTest, public testing::WithParamInterface<LeftPlayer> {};

TEST_P(PlayersAtTheEnd, AreAllEndedAfterTheyWereAskedToQuit) {
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  Remember(Global.PlayerInUse);
  ASSERT_EQ(players.size(), 1u);
  GetParam().spoil(players[0], PlayerSocketPath());
  mpv->Close(Global.PlayerInUse);

  mpv->EndStartedPlayers();

  EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(players[0]); }));
}

INSTANTIATE_TEST_SUITE_P(States, PlayersAtTheEnd, testing::ValuesIn(kLeftPlayers), CaseName());

// A user's mpv.conf may give the player a longer audio buffer than a request may wait for its
// answer. At a run's end the player plays that buffer out and answers nothing meanwhile: it is
// draining, not frozen, and stays the run's player.
TEST_F(MpvPlayerTest, PlayerPlayingOutALongAudioBufferIsNotTakenForFrozen) {
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null --audio-buffer=3", 1);
  const PlayerHandle window = StartPlayer();
  ASSERT_EQ(players.size(), 1u);
  PlayOne(window, Music("short.wav", 2000));
  ASSERT_TRUE(PumpUntil([&] { return mpv->IsPlaying(window) != 0; }));
  // Polled as a run polls it: its length and position tell the link the track is near its end.
  EXPECT_TRUE(PumpUntil([&] {
    mpv->LengthSeconds(window);
    mpv->PositionMs(window);
    return mpv->IsPlaying(window) == 0;
  }));
  EXPECT_FALSE(mpv->IsGone(window)) << "taken for frozen while it played out its buffer";
  int replaced = 0;
  PlayerLaunchHost host = PlayerHost();
  host.PlayerReplaced = [&] { ++replaced; };

  const PlayerConnection connection = EnsurePlayer(window, host);

  EXPECT_EQ(connection.window, window);
  EXPECT_EQ(replaced, 0);
  EXPECT_TRUE(ProcessAlive(players[0]));
}

// --- tracks handed over ahead

// Follows the track handed over until the player has made up its mind about it, pumping.
QueuedTrack::Stage Judged(QueuedTrack& track) {
  QueuedTrack::Stage stage = track.Progress();
  PumpUntil([&] {
    stage = track.Progress();
    return stage != QueuedTrack::Stage::Waiting && stage != QueuedTrack::Stage::Loading;
  });
  return stage;
}

// However late the next track comes, the player plays it after the one before, once: while that
// one still decodes, once it has been decoded (mpv would never reach an entry merely appended
// then), and when the player has gone idle.
TEST_F(MpvPlayerTest, TrackHandedAheadIsHeardAfterTheOneBeforeHoweverLateItCame) {
  const PlayerHandle window = StartPlayer();
  PlayerWatch watch(PlayerSocketPath());
  ASSERT_TRUE(watch.Connected());
  const std::string a = Music("a.wav", 1500), b = Music("b.wav", 700);
  struct {
    const char* what;
    std::function<bool()> handOverOnce;
  } const cases[] = {
      {"while_a_decodes", [] { return true; }},
      {"once_a_was_decoded", [&] { return !watch.Ends().empty(); }},
      {"once_the_player_is_idle", [&] { return mpv->IsPlaying(window) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    watch.Clear();
    PlayOne(window, a);
    ASSERT_TRUE(PumpUntil([&] { return mpv->IsPlaying(window) != 0; }));
    ASSERT_TRUE(PumpUntil(c.handOverOnce));
    std::unique_ptr<QueuedTrack> next = mpv->QueueNext(window, b);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Judged(*next), QueuedTrack::Stage::Heard);
    EXPECT_EQ(mpv->LengthSeconds(window), 0) << "b's own length, not a's";
    EXPECT_TRUE(PumpUntil([&] { return mpv->IsPlaying(window) == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return watch.Ends().size() == 2; }));
    EXPECT_EQ(watch.Begun(), std::vector<std::string>({a, b}));
    EXPECT_EQ(watch.Ends(), std::vector<std::string>({"eof", "eof"}));
  }
}

}  // namespace
