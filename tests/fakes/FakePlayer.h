#pragma once
// An in-process player for unit tests: tracks are known by path with a length, time moves only
// when the test says so, and every call is recorded. It behaves like the mpv backend where the
// callers can tell: Stop also empties the list, ClearList keeps the track that plays, a paused
// track still counts as playing, a window that is gone answers nothing, and a frozen player it
// launched itself is ended while one the user started is left alone. It takes a track
// ahead only when told to; then, like mpv, it moves on to that track a moment before the join
// (telling its position and length from then on) and plays it from the exact end of the one
// before.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayerLink.h"

class FakePlayer : public PlayerLink {
 public:
  struct Call {
    std::string op;        // "FindWindow", "Launch", "ClearList", "AddFile", "StartPlay", ...
    PlayerHandle window = 0;
    std::string text;      // AddFile: the path; Launch: the program
    int value = 0;         // JumpTo: the position; Seek: the offset; SetVolume: the percent;
                           // IsPlaying, PositionMs, LengthSeconds, Volume: the answer
  };

  FakePlayer();

  // --- the player's world
  void SetTrackLengthMs(const std::string& path, int lengthMs);
  void SetDefaultLengthMs(int lengthMs);
  // The player gives the track up afterMs into it, saying reason, as mpv does with a file it
  // cannot decode (at once) or with no sound output to play on (a moment after it began). Taken
  // ahead, the track is refused.
  void SetTrackFailure(const std::string& path, const std::string& reason, int afterMs = 0);
  // The player cannot move within this track, as with a pipe: CanSeek says no, moves are lost.
  void SetTrackUnseekable(const std::string& path) { unseekable_.push_back(path); }
  void SetVersionText(std::optional<std::string> text);  // nullopt: the player never answers it
  // Launch answers this code; above 32 a player starts (its window can be found at once).
  void SetLaunchResult(int code);
  // false: a launch is accepted but no player ever appears (a program that is not a player).
  void SetLaunchStartsPlayer(bool starts) { launchStartsPlayer_ = starts; }

  // false (the start): QueueNext is the link's default, which cannot take a track ahead.
  void SetQueueAhead(bool on) { queueAhead_ = on; }
  // How long before the join the player moves on to the track taken ahead.
  static constexpr int kMoveOnLeadMs = 350;

  // --- the clock
  void Advance(int ms);
  // Every IsPlaying call moves the clock on by this much (0: only Advance moves it), so a play
  // loop that polls sees its tracks end without a test driving the clock.
  void SetAdvancePerPoll(int ms);
  int NowMs() const { return nowMs_; }

  // --- the player program
  void StartRunning();  // a player appears, as if the user had started it: a new window
  void Kill();          // the player dies: its window is gone, nothing is running
  // The player stops answering but stays there: it can be found, and asked nothing.
  void Freeze() { frozen_ = true; }
  bool Running() const { return window_ != 0; }
  PlayerHandle CurrentWindow() const { return window_; }

  // --- what the tests look at
  const std::vector<Call>& Calls() const { return calls_; }
  int CountOf(const std::string& op) const;
  void ClearCalls() { calls_.clear(); }
  // Runs after each call is recorded; a test can press buttons or kill the player from here.
  void SetCallHook(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }
  const std::vector<std::string>& List() const { return list_; }
  const std::vector<std::string>& Started() const { return started_; }  // every file play began with
  std::string CurrentTrack() const { return playing_ ? track_ : std::string(); }
  bool Paused() const { return playing_ && paused_; }

  // --- PlayerLink
  PlayerHandle FindWindow() override;
  // As with mpv, where only Lumbra starts a player at its socket: a player is there to be found
  // only while one runs.
  bool MayBeFound() override { return window_ != 0; }
  int Launch(const std::string& program, const std::string& workingDir) override;
  void ClearList(PlayerHandle window) override;
  void AddFile(PlayerHandle window, const std::string& absolutePath) override;
  void StartPlay(PlayerHandle window) override;
  int IsPlaying(PlayerHandle window) override;
  int PositionMs(PlayerHandle window) override;
  int LengthSeconds(PlayerHandle window) override;
  void JumpTo(PlayerHandle window, int positionMs) override;
  bool CanSeek(PlayerHandle window) override;
  void Seek(PlayerHandle window, int offsetMs) override;
  int Volume(PlayerHandle window) override;
  void SetVolume(PlayerHandle window, int percent) override;
  void Stop(PlayerHandle window) override;
  void TogglePause(PlayerHandle window) override;
  void Close(PlayerHandle window) override;
  std::optional<std::string> Version(PlayerHandle window) override;
  bool IsGone(PlayerHandle window) override;
  std::optional<std::string> TrackFailure(PlayerHandle window) override;
  std::unique_ptr<QueuedTrack> QueueNext(PlayerHandle window,
                                         const std::string& absolutePath) override;
  bool EndIfStartedHere(PlayerHandle window) override;
  void EndStartedPlayers() override;

 private:
  struct Ahead {
    std::string path;
    QueuedTrack::Stage stage = QueuedTrack::Stage::Waiting;
  };
  class AheadTrack;

  bool Answers(PlayerHandle window) const { return window != 0 && window == window_ && !frozen_; }
  void Record(const std::string& op, PlayerHandle window, const std::string& text = {},
              int value = 0);
  int LengthOf(const std::string& path) const;
  void NoteFailureOfTrackEnding();
  int PositionNow() const;
  bool Seekable() const;
  void EndTrackIfPlayedOut();
  void StopPlaying();
  bool FollowWithTrackAhead(int joinAtMs);
  bool MovedOn() const;
  void DropTracksAhead(bool keepTheOneMovedOnTo);
  void Withdraw(PlayerHandle window, const std::shared_ptr<Ahead>& ahead);

  std::map<std::string, int> lengths_;
  std::map<std::string, std::string> failures_;  // path -> the reason it is given up with
  std::vector<std::string> unseekable_;
  int volume_ = 100;
  int defaultLengthMs_ = 3000;
  std::optional<std::string> versionText_ = std::string("fake 1.0");
  int launchResult_ = 33;
  bool launchStartsPlayer_ = true;
  int nowMs_ = 0;
  int advancePerPoll_ = 0;

  PlayerHandle window_ = 0;
  PlayerHandle lastWindow_ = 0;
  bool frozen_ = false;
  bool launchedHere_ = false;  // the player running was started by Launch, not by the user
  std::vector<std::string> list_;
  bool playing_ = false;
  bool paused_ = false;
  std::string track_;
  int trackLengthMs_ = 0;
  int startedAtMs_ = 0;  // the clock reading at which the track would have begun without pauses
  int pausedAtMs_ = 0;
  bool queueAhead_ = false;
  bool trackFromStartPlay_ = false;  // the track playing is the one AddFile and StartPlay began
  std::optional<std::string> addedTrackFailure_;
  std::vector<std::shared_ptr<Ahead>> ahead_;  // taken ahead and not begun, in order

  std::vector<Call> calls_;
  std::vector<std::string> started_;
  std::function<void(const Call&)> hook_;
};
