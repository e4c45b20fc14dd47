// The player contract run against the in-process fake and against a real mpv, started silent
// (--ao=null --vo=null) at a socket of the test's own. The bus player runs it in its own program,
// on a private session bus.
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "tests/fakes/FakePlayer.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Pumping.h"
#include "tests/support/Wav.h"
#include "tests/player/PlayerContract.h"
#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"

namespace {

// Exact to the millisecond on a clock that moves only when the test says so.
class FakeBackend {
 public:
  static constexpr bool kTakesTracksAhead = true;
  static constexpr int kJumpEarlyMs = 0;
  static constexpr int kJumpLateMs = 0;
  static constexpr bool kSaysWhyATrackFails = true;
  static constexpr bool kTellsAPipeCannotSeek = true;
  // The clock's step while a test waits for something to happen.
  static constexpr int kStepMs = 50;

  void SetUp() {
    ASSERT_TRUE(musicDir_.isValid());
    auto fake = std::make_unique<FakePlayer>();
    fake_ = fake.get();
    fake_->SetQueueAhead(true);
    SetPlayer(std::move(fake));
  }
  void TearDown() { SetPlayer(nullptr); }

  PlayerLink& Link() { return *fake_; }
  std::string ProgramPath() { return "/opt/player/mpv"; }
  std::string VersionPrefix() { return "fake 1.0"; }
  std::string Folder() { return musicDir_.path().toStdString(); }
  std::string Track(const std::string& name, int lengthMs) {
    const std::string path = Folder() + "/" + name;
    fake_->SetTrackLengthMs(path, lengthMs);
    return path;
  }
  // Given up at once, in mpv's words for a file it cannot open.
  std::string MissingTrack() {
    const std::string path = Folder() + "/gone.wav";
    fake_->SetTrackFailure(path, "файл не удалось открыть");
    return path;
  }
  std::string PipedTrack(const std::string& name, int lengthMs) {
    const std::string path = Track(name, lengthMs);
    fake_->SetTrackUnseekable(path);
    return path;
  }
  bool Play(PlayerHandle window, const std::string& path) {
    fake_->ClearList(window);
    fake_->AddFile(window, path);
    fake_->StartPlay(window);
    return fake_->IsPlaying(window) != 0;
  }
  // A bound on the fake's own clock, far past any track the tests make.
  bool Until(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 600000; waited += kStepMs) {
      if (condition()) return true;
      fake_->Advance(kStepMs);
    }
    return condition();
  }
  void Wait(int ms) { fake_->Advance(ms); }
  bool UntilPaused(PlayerHandle, bool paused) { return fake_->Paused() == paused; }

  // A fake player is known by its window: it has one, until it ends.
  int Id(PlayerHandle window) { return static_cast<int>(fake_->Running() ? window : 0); }
  int StartUsersPlayer() {
    fake_->StartRunning();
    return static_cast<int>(fake_->CurrentWindow());
  }
  void Kill(int id) {
    if (Alive(id)) fake_->Kill();
  }
  void Freeze(int id) {
    if (Alive(id)) fake_->Freeze();
  }
  bool Alive(int id) { return id != 0 && fake_->CurrentWindow() == id; }

 private:
  QTemporaryDir musicDir_;  // only to be the folder a relative name is taken from
  FakePlayer* fake_ = nullptr;
};

// The position mpv reports lags what it has decoded by its output buffer.
class MpvBackend {
 public:
  static constexpr bool kTakesTracksAhead = true;
  static constexpr int kJumpEarlyMs = 500;
  static constexpr int kJumpLateMs = 500;
  static constexpr bool kSaysWhyATrackFails = true;
  static constexpr bool kTellsAPipeCannotSeek = true;

  void SetUp() {
    ASSERT_TRUE(runtimeDir_.isValid() && musicDir_.isValid());
    setenv("XDG_RUNTIME_DIR", runtimeDir_.path().toUtf8().constData(), 1);
    setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
    mpvPath_ = QStandardPaths::findExecutable("mpv").toStdString();
    ASSERT_FALSE(mpvPath_.empty()) << "mpv is not installed";
    auto mpv = std::make_unique<MpvPlayer>();
    mpv_ = mpv.get();
    SetPlayer(std::move(mpv));
  }
  // Whatever the test's outcome: the player it talks to is asked to quit, then every one it
  // started that is still there is ended, frozen ones included.
  void TearDown() {
    if (!mpv_) return;
    mpv_->Close(mpv_->FindWindow());
    mpv_->EndStartedPlayers();
    SetPlayer(nullptr);
    usersPlayers_.EndAll();
  }

  PlayerLink& Link() { return *mpv_; }
  std::string ProgramPath() { return mpvPath_; }
  std::string VersionPrefix() { return "mpv "; }
  std::string Folder() { return musicDir_.path().toStdString(); }
  std::string Track(const std::string& name, int lengthMs) {
    const std::string path = Folder() + "/" + name;
    const QByteArray wav = SilentWav(lengthMs);
    std::ofstream(path, std::ios::binary).write(wav.constData(), wav.size());
    return path;
  }
  std::string MissingTrack() { return Folder() + "/gone.wav"; }
  std::string PipedTrack(const std::string& name, int lengthMs) {
    feed_ = FeedThroughAPipe(Track(name, lengthMs));
    return feed_ ? feed_->PipePath() : std::string();
  }
  bool Play(PlayerHandle window, const std::string& path) {
    mpv_->ClearList(window);
    mpv_->AddFile(window, path);
    mpv_->StartPlay(window);
    return PumpUntil([&] { return mpv_->IsPlaying(window) != 0; });
  }
  bool Until(const std::function<bool()>& condition) { return PumpUntil(condition); }
  void Wait(int ms) { PumpFor(ms); }
  // As a second client of the player's socket sees it.
  bool UntilPaused(PlayerHandle, bool paused) {
    PlayerWatch watch(PlayerSocketPath());
    return watch.Connected() && PumpUntil([&] { return watch.Paused() == paused; });
  }

  // Asked before anything is done to it: a player that does not answer cannot say.
  int Id(PlayerHandle window) { return mpv_->ProcessId(window); }
  int StartUsersPlayer() {
    const std::string socket = PlayerSocketPath();
    if (usersPlayers_.Spawn(mpvPath_, MpvPlayer::LaunchArguments(socket), socket) <= 32) return 0;
    if (!PumpUntil([&] { return mpv_->FindWindow() != 0; })) return 0;
    return mpv_->ProcessId(mpv_->FindWindow());
  }
  void Kill(int pid) {
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(PumpUntil([&] { return ProcessEnded(pid); }));
  }
  void Freeze(int pid) {
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(PumpUntil([&] { return ProcessStopped(pid); }));
  }
  bool Alive(int pid) { return pid > 0 && !ProcessEnded(pid); }

 private:
  QTemporaryDir runtimeDir_;
  QTemporaryDir musicDir_;
  std::string mpvPath_;
  OwnedProcesses usersPlayers_;
  MpvPlayer* mpv_ = nullptr;
  std::unique_ptr<CopyFeed> feed_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PlayerContract, FakeBackend);
INSTANTIATE_TYPED_TEST_SUITE_P(Mpv, PlayerContract, MpvBackend);
