/*
 * Plays tracks on a clock that moves only when a test moves it or a poll is set to. The state is a
 * window handle, a list, the track being played and a queue of tracks taken ahead; positions are
 * worked out from start times, and EndTrackIfPlayedOut() goes on to the queue once the clock or a
 * jump passes the end. Calls that act on a window first go through Record(), which may run a
 * test's hook, and check Answers() before they touch the playback. StartRunning() or a successful
 * Launch() has to come first.
 */
#include "tests/fakes/FakePlayer.h"

#include <algorithm>

using Stage = QueuedTrack::Stage;

// Shares its Ahead entry with the player's queue, so the stage can still be read after the player
// has taken the entry out. The player is held by reference and has to outlive this object.
class FakePlayer::AheadTrack : public QueuedTrack {
 public:
  AheadTrack(FakePlayer& player, PlayerHandle window, std::shared_ptr<Ahead> ahead)
      : player_(player), window_(window), ahead_(std::move(ahead)) {}

  // Only Waiting is worked out on demand; other stages stay as set until the player changes them.
  // front() is reached only after MovedOn(), which is false for an empty queue.
  Stage Progress() override {
    if (ahead_->stage != Stage::Waiting) return ahead_->stage;
    if (!player_.Answers(window_))
      ahead_->stage = Stage::Dropped;
    else if (player_.MovedOn() && player_.ahead_.front() == ahead_)
      ahead_->stage = Stage::Loading;
    return ahead_->stage;
  }

  void Withdraw() override { player_.Withdraw(window_, ahead_); }

 private:
  FakePlayer& player_;
  PlayerHandle window_;
  std::shared_ptr<Ahead> ahead_;
};

FakePlayer::FakePlayer() = default;

void FakePlayer::SetTrackLengthMs(const std::string& path, int lengthMs) { lengths_[path] = lengthMs; }

void FakePlayer::SetDefaultLengthMs(int lengthMs) { defaultLengthMs_ = lengthMs; }

// When started by StartPlay(), the track runs for afterMs and then ends with the reason; taken
// ahead, it is refused when its turn comes, whatever afterMs is.
void FakePlayer::SetTrackFailure(const std::string& path, const std::string& reason, int afterMs) {
  failures_[path] = reason;
  lengths_[path] = afterMs;
}

void FakePlayer::SetVersionText(std::optional<std::string> text) { versionText_ = std::move(text); }

void FakePlayer::SetLaunchResult(int code) { launchResult_ = code; }

void FakePlayer::Advance(int ms) {
  nowMs_ += ms;
  EndTrackIfPlayedOut();
}

void FakePlayer::SetAdvancePerPoll(int ms) { advancePerPoll_ = ms; }

void FakePlayer::StartRunning() {
  // A new number each time, so handles from an earlier run no longer match.
  window_ = ++lastWindow_;
  frozen_ = false;
  launchedHere_ = false;
  list_.clear();
  DropTracksAhead(false);
  StopPlaying();
}

void FakePlayer::Kill() {
  window_ = 0;
  frozen_ = false;
  launchedHere_ = false;
  list_.clear();
  DropTracksAhead(false);
  StopPlaying();
}

int FakePlayer::CountOf(const std::string& op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) { return call.op == op; }));
}

void FakePlayer::Record(const std::string& op, PlayerHandle window, const std::string& text,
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
  // Once moved on, the next track is the one reported, and it stands at 0 until the current one
  // has played out.
  if (!playing_ || MovedOn()) return 0;
  const int position = (paused_ ? pausedAtMs_ : nowMs_) - startedAtMs_;
  return std::clamp(position, 0, trackLengthMs_);
}

void FakePlayer::EndTrackIfPlayedOut() {
  // A loop, because one step of the clock can pass several tracks. With lengths 1000, 2000 and
  // 5000 started at 0 and the clock at 3500, the second joins at 1000 and the third at 3000,
  // leaving position 500.
  while (playing_ && !paused_ && nowMs_ - startedAtMs_ >= trackLengthMs_) {
    // Must come first, while track_ still names the track that is ending.
    NoteFailureOfTrackEnding();
    if (!FollowWithTrackAhead(startedAtMs_ + trackLengthMs_)) StopPlaying();
  }
}

void FakePlayer::NoteFailureOfTrackEnding() {
  const auto failure = failures_.find(track_);
  // Only a track begun by StartPlay() leaves its reason; one taken ahead reports a refusal through
  // its stage.
  if (trackFromStartPlay_ && failure != failures_.end()) addedTrackFailure_ = failure->second;
  trackFromStartPlay_ = false;
}

// A track taken ahead that the player refuses is passed for the one after it, if any.
bool FakePlayer::FollowWithTrackAhead(int joinAtMs) {
  while (!ahead_.empty()) {
    const std::shared_ptr<Ahead> next = ahead_.front();
    ahead_.erase(ahead_.begin());
    started_.push_back(next->path);
    if (LengthOf(next->path) == 0 || failures_.contains(next->path)) {
      next->stage = Stage::Refused;
      continue;
    }
    next->stage = Stage::Heard;
    trackFromStartPlay_ = false;
    playing_ = true;
    track_ = next->path;
    trackLengthMs_ = LengthOf(next->path);
    startedAtMs_ = joinAtMs;
    return true;
  }
  return false;
}

bool FakePlayer::MovedOn() const {
  if (!playing_ || ahead_.empty()) return false;
  // Worked out here and not by PositionNow(), which calls this method and would recurse without
  // end.
  const int position = (paused_ ? pausedAtMs_ : nowMs_) - startedAtMs_;
  return trackLengthMs_ - position <= kMoveOnLeadMs;
}

void FakePlayer::DropTracksAhead(bool keepTheOneMovedOnTo) {
  const bool keepFront = keepTheOneMovedOnTo && MovedOn();
  for (std::size_t i = keepFront ? 1 : 0; i < ahead_.size(); ++i)
    ahead_[i]->stage = Stage::Dropped;
  // keepFront is true only when the queue has an entry, so resize never adds an empty pointer.
  ahead_.resize(keepFront ? 1 : 0);
}

// Like mpv: one the player has moved on to, or plays, is stopped with the list; one it has not
// begun is only left out.
void FakePlayer::Withdraw(PlayerHandle window, const std::shared_ptr<Ahead>& ahead) {
  Record("Withdraw", window, ahead->path);
  if (!Answers(window)) {
    ahead->stage = Stage::Dropped;
    return;
  }
  const bool begun = (MovedOn() && ahead_.front() == ahead) ||
                     (ahead->stage == Stage::Heard && playing_ && track_ == ahead->path);
  if (begun) {
    Stop(window);
  } else {
    // Compares pointers, so another entry with the same path stays queued.
    std::erase(ahead_, ahead);
  }
  // A stage of Heard or Refused is kept, so the holder can still tell what became of the track.
  if (ahead->stage == Stage::Waiting || ahead->stage == Stage::Loading) ahead->stage = Stage::Dropped;
}

void FakePlayer::StopPlaying() {
  playing_ = false;
  paused_ = false;
  track_.clear();
  trackLengthMs_ = 0;
}

PlayerHandle FakePlayer::FindWindow() {
  Record("FindWindow", window_);
  return window_;
}

int FakePlayer::Launch(const std::string& program, const std::string& workingDir) {
  Record("Launch", 0, program + "|" + workingDir, launchResult_);
  // A code of 32 or less is a failed launch, and a player already running is not started again.
  if (launchResult_ > 32 && launchStartsPlayer_ && window_ == 0) {
    StartRunning();
    launchedHere_ = true;
  }
  return launchResult_;
}

void FakePlayer::ClearList(PlayerHandle window) {
  Record("ClearList", window);
  if (!Answers(window)) return;
  list_.clear();
  // The current track plays on, and the one the player has moved on to stays queued; Stop() drops
  // both.
  DropTracksAhead(true);
}

void FakePlayer::AddFile(PlayerHandle window, const std::string& absolutePath) {
  Record("AddFile", window, absolutePath);
  if (!Answers(window)) return;
  list_.push_back(absolutePath);
  // A reason belongs to the track added last, so a new one clears it.
  addedTrackFailure_.reset();
}

void FakePlayer::StartPlay(PlayerHandle window) {
  Record("StartPlay", window);
  if (!Answers(window) || list_.empty()) return;
  playing_ = true;
  paused_ = false;
  track_ = list_.front();
  trackLengthMs_ = LengthOf(track_);
  startedAtMs_ = nowMs_;
  started_.push_back(track_);
  trackFromStartPlay_ = true;
  // A track of length 0 ends within this very call.
  EndTrackIfPlayedOut();
}

int FakePlayer::IsPlaying(PlayerHandle window) {
  // The clock moves before the answer, so a loop that polls until the track ends needs no real
  // waiting.
  if (Answers(window) && advancePerPoll_ > 0) Advance(advancePerPoll_);
  const int answer = Answers(window) && playing_ ? 1 : 0;
  Record("IsPlaying", window, {}, answer);
  return answer;
}

int FakePlayer::PositionMs(PlayerHandle window) {
  const int answer = Answers(window) ? PositionNow() : 0;
  Record("PositionMs", window, {}, answer);
  return answer;
}

int FakePlayer::LengthSeconds(PlayerHandle window) {
  // The answer is in whole seconds, rounded down: 183500 ms gives 183.
  const int lengthMs = MovedOn() ? LengthOf(ahead_.front()->path) : trackLengthMs_;
  const int answer = Answers(window) && playing_ ? lengthMs / 1000 : 0;
  Record("LengthSeconds", window, {}, answer);
  return answer;
}

void FakePlayer::JumpTo(PlayerHandle window, int positionMs) {
  Record("JumpTo", window, {}, positionMs);
  if (!Answers(window) || !playing_) return;
  const int position = std::max(positionMs, 0);
  // The start is moved instead of the clock: at 10000, a jump to 4000 sets the start to 6000. A
  // position at or past the length ends the track on the next line, unless it is paused.
  startedAtMs_ = (paused_ ? pausedAtMs_ : nowMs_) - position;
  EndTrackIfPlayedOut();
}

bool FakePlayer::Seekable() const {
  const std::string& track = MovedOn() ? ahead_.front()->path : track_;
  return playing_ && std::find(unseekable_.begin(), unseekable_.end(), track) == unseekable_.end();
}

bool FakePlayer::CanSeek(PlayerHandle window) {
  const bool answer = Answers(window) && Seekable();
  Record("CanSeek", window, {}, answer ? 1 : 0);
  return answer;
}

// Within the track, as mpv keeps a move backwards past its start at the start.
void FakePlayer::Seek(PlayerHandle window, int offsetMs) {
  Record("Seek", window, {}, offsetMs);
  if (!Answers(window) || !Seekable()) return;
  const int position = std::max(PositionNow() + offsetMs, 0);
  startedAtMs_ = (paused_ ? pausedAtMs_ : nowMs_) - position;
  EndTrackIfPlayedOut();
}

int FakePlayer::Volume(PlayerHandle window) {
  const int answer = Answers(window) ? volume_ : -1;
  Record("Volume", window, {}, answer);
  return answer;
}

void FakePlayer::SetVolume(PlayerHandle window, int percent) {
  Record("SetVolume", window, {}, percent);
  if (Answers(window)) volume_ = std::clamp(percent, 0, 100);
}

void FakePlayer::Stop(PlayerHandle window) {
  Record("Stop", window);
  if (!Answers(window)) return;
  list_.clear();
  DropTracksAhead(false);
  StopPlaying();
}

void FakePlayer::TogglePause(PlayerHandle window) {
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

void FakePlayer::Close(PlayerHandle window) {
  Record("Close", window);
  if (Answers(window)) Kill();
}

std::optional<std::string> FakePlayer::Version(PlayerHandle window) {
  Record("Version", window);
  if (!Answers(window)) return std::nullopt;
  return versionText_;
}

bool FakePlayer::IsGone(PlayerHandle window) { return !Answers(window); }

bool FakePlayer::EndIfStartedHere(PlayerHandle window) {
  Record("EndIfStartedHere", window);
  // A player brought up by StartRunning() alone is not ended, nor is one asked for by an outdated
  // handle.
  if (window == 0 || window != window_ || !launchedHere_) return false;
  Kill();
  return true;
}

void FakePlayer::EndStartedPlayers() {
  Record("EndStartedPlayers", 0);
  if (launchedHere_) Kill();
}

std::optional<std::string> FakePlayer::TrackFailure(PlayerHandle window) {
  Record("TrackFailure", window);
  return Answers(window) ? addedTrackFailure_ : std::nullopt;
}

// Like mpv's append-play: a player with nothing to play starts the track at once.
std::unique_ptr<QueuedTrack> FakePlayer::QueueNext(PlayerHandle window,
                                                   const std::string& absolutePath) {
  if (!queueAhead_) return PlayerLink::QueueNext(window, absolutePath);
  Record("QueueNext", window, absolutePath);
  if (!Answers(window)) return nullptr;
  auto ahead = std::make_shared<Ahead>(Ahead{absolutePath});
  ahead_.push_back(ahead);
  if (!playing_) {
    paused_ = false;
    // May refuse the track at once; the returned object then reports Refused.
    FollowWithTrackAhead(nowMs_);
  }
  return std::make_unique<AheadTrack>(*this, window, std::move(ahead));
}
