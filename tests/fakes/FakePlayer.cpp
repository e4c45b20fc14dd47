#include "tests/fakes/FakePlayer.h"

#include <algorithm>

FakePlayer::FakePlayer() = default;

void FakePlayer::SetTrackLengthMs(const std::string& path, int lengthMs) { lengths_[path] = lengthMs; }

void FakePlayer::SetDefaultLengthMs(int lengthMs) { defaultLengthMs_ = lengthMs; }

void FakePlayer::SetVersionText(std::optional<std::string> text) { versionText_ = std::move(text); }

void FakePlayer::SetLaunchResult(int code) { launchResult_ = code; }

void FakePlayer::Advance(int ms) {
  nowMs_ += ms;
  EndTrackIfPlayedOut();
}

void FakePlayer::SetAdvancePerPoll(int ms) { advancePerPoll_ = ms; }

void FakePlayer::StartRunning() {
  window_ = ++lastWindow_;
  list_.clear();
  StopPlaying();
}

void FakePlayer::Kill() {
  window_ = 0;
  list_.clear();
  StopPlaying();
}

int FakePlayer::CountOf(const std::string& op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) { return call.op == op; }));
}

void FakePlayer::Record(const std::string& op, WindowHandle window, const std::string& text,
                        int value) {
  calls_.push_back(Call{op, window, text, value});
  // A copy: the hook may make calls of its own, which grow the record under a reference.
  const Call call = calls_.back();
  if (hook_) hook_(call);
}

int FakePlayer::LengthOf(const std::string& path) const {
  auto found = lengths_.find(path);
  return found != lengths_.end() ? found->second : defaultLengthMs_;
}

int FakePlayer::PositionNow() const {
  if (!playing_) return 0;
  const int position = (paused_ ? pausedAtMs_ : nowMs_) - startedAtMs_;
  return std::clamp(position, 0, trackLengthMs_);
}

void FakePlayer::EndTrackIfPlayedOut() {
  if (playing_ && !paused_ && nowMs_ - startedAtMs_ >= trackLengthMs_) StopPlaying();
}

void FakePlayer::StopPlaying() {
  playing_ = false;
  paused_ = false;
  track_.clear();
  trackLengthMs_ = 0;
}

WindowHandle FakePlayer::FindWindow() {
  Record("FindWindow", window_);
  return window_;
}

int FakePlayer::Launch(const std::string& program, const std::string& workingDir) {
  Record("Launch", 0, program + "|" + workingDir, launchResult_);
  if (launchResult_ > 32 && launchStartsPlayer_ && window_ == 0) StartRunning();
  return launchResult_;
}

void FakePlayer::ClearList(WindowHandle window) {
  Record("ClearList", window);
  if (Answers(window)) list_.clear();
}

void FakePlayer::AddFile(WindowHandle window, const std::string& absolutePath) {
  Record("AddFile", window, absolutePath);
  if (Answers(window)) list_.push_back(absolutePath);
}

void FakePlayer::StartPlay(WindowHandle window) {
  Record("StartPlay", window);
  if (!Answers(window) || list_.empty()) return;
  playing_ = true;
  paused_ = false;
  track_ = list_.front();
  trackLengthMs_ = LengthOf(track_);
  startedAtMs_ = nowMs_;
  started_.push_back(track_);
  EndTrackIfPlayedOut();
}

int FakePlayer::IsPlaying(WindowHandle window) {
  if (Answers(window) && advancePerPoll_ > 0) Advance(advancePerPoll_);
  const int answer = Answers(window) && playing_ ? 1 : 0;
  Record("IsPlaying", window, {}, answer);
  return answer;
}

int FakePlayer::PositionMs(WindowHandle window) {
  const int answer = Answers(window) ? PositionNow() : 0;
  Record("PositionMs", window, {}, answer);
  return answer;
}

int FakePlayer::LengthSeconds(WindowHandle window) {
  const int answer = Answers(window) && playing_ ? trackLengthMs_ / 1000 : 0;
  Record("LengthSeconds", window, {}, answer);
  return answer;
}

void FakePlayer::JumpTo(WindowHandle window, int positionMs) {
  Record("JumpTo", window, {}, positionMs);
  if (!Answers(window) || !playing_) return;
  const int position = std::max(positionMs, 0);
  startedAtMs_ = (paused_ ? pausedAtMs_ : nowMs_) - position;
  EndTrackIfPlayedOut();
}

void FakePlayer::Stop(WindowHandle window) {
  Record("Stop", window);
  if (!Answers(window)) return;
  list_.clear();
  StopPlaying();
}

void FakePlayer::TogglePause(WindowHandle window) {
  Record("TogglePause", window);
  if (!Answers(window) || !playing_) return;
  if (paused_) {
    startedAtMs_ += nowMs_ - pausedAtMs_;  // the paused stretch does not count as played
    paused_ = false;
  } else {
    pausedAtMs_ = nowMs_;
    paused_ = true;
  }
}

void FakePlayer::Close(WindowHandle window) {
  Record("Close", window);
  if (Answers(window)) Kill();
}

std::optional<std::string> FakePlayer::Version(WindowHandle window) {
  Record("Version", window);
  if (!Answers(window)) return std::nullopt;
  return versionText_;
}

bool FakePlayer::IsGone(WindowHandle window) { return !Answers(window); }
