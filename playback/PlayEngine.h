#pragma once
// One play run: walks the list from the current row down, copies the rows that need it ahead of
// play, hands each ready row to the player (ahead, while the row before plays, where the player
// can take a track ahead; otherwise when it has stopped), and deletes the copies of the rows
// already played. It lives inside the Play button's handler; every pass pumps the window's
// events, so the other handlers run nested in it and reach it through PlayState.
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "playlist/PlaylistRow.h"
#include "playback/CopyFeed.h"
#include "player/QueuedTrack.h"

class PlayView;
class PlaylistModel;

// What a run tells whoever follows it besides the window: the transport, and through it the
// desktop's media controls.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  virtual void OnRunStart() = 0;
  virtual void OnTrackStart(int row) = 0;
  // A track handed to the player ahead is heard: the player was not started anew, so a pause
  // stays as it was.
  virtual void OnTrackFollow(int row) = 0;
  virtual void OnRunEnd() = 0;
};

class PlayEngine {
 public:
  PlayEngine(PlaylistModel& list, PlayView& view, RunEvents& events)
      : list_(list), view_(view), events_(events) {}

  // Returns when the run has ended.
  void Run();

 private:
  bool RunStart();  // false: the run ends before its loop
  void Loop();
  void RunEnd();

  bool StopRequested() const;

  bool FetchStep();  // false: a worker could not be started
  bool WithinReadAhead() const;
  bool DiskSlotStep(const PlaylistRow& row);
  bool StartDiskCopy(const PlaylistRow& row);
  void MoveFetchRowOn();

  int PollStep();  // the player's last answer to "is playing"
  int StartStep();
  enum class Turn { Wait, Pass, Play };
  Turn TurnOf(int row, QString* file);  // file: what the player is handed when it plays
  void PassRow();
  int StartTrack(const QString& file);
  int WaitForStart(std::optional<std::string>* failure);
  void TakeLength();
  void TrackStarted();
  // What the player made of the track the run started, asked once it has stopped.
  void TakeEndOfTrack();
  void TrackPlayed();
  void TrackFailed(const std::string& reason);
  void SayTrackFailed(const std::string& reason);

  // Handing the next row to the player ahead.
  bool FollowStep();  // true while the player has moved on to it but the track before is heard
  void QueueStep();
  void TakeFollowedTrack();

  bool CleanUpStep(int playing);  // false: the run is over

  QString PlayingTitle() const;
  void ShowTrackStarted();
  void ShowPlayPosition(bool askPlayer);
  QString WithPlayerNote(const QString& text) const;

  // The tape side of a run: the cassette the rows need, the order of their copies.
  void LookUpDeckTapeFiles();
  bool TapeSideStep();  // false: the run ends (a mount failed, the tape is gone, no thread)
  void TapeRowStep(const PlaylistRow& row);
  bool NextTapeJob();
  int WantedTapeRow() const;  // FetchRow when it is a tape row whose copy is wanted now; else 0
  int RowToCopyAhead();
  uint64_t RoomLeft() const;
  bool StartMount(const QString& tape);
  bool TakeMount();
  void KeepMountedTape();
  void AskForCassette(const QString& tape);
  bool CassetteWaitStep();
  void EndTapeWait();
  QString DeckTape() const;
  // false: the fetch worker could not be started, or the tape is gone
  bool StartTapeFetch(int row);
  void TakeDoneTapeFetch();
  bool TakeFailedTapeFetch();
  void LearnCopyTags(int row);
  void SayCopyCutShort(int row);
  void ShowCopyProgress();
  int WindingSecondsLeft() const;
  QString ReasonToPassOver(const PlaylistRow& row) const;
  void PassOverTapeRow(const QString& reason);
  void DiscardUntakenCopies();

  // A tape row heard while its copy is still being fetched.
  struct Growth {
    std::atomic<CopyFeed::Growth> State{CopyFeed::Growth::Growing};
    std::atomic<uint64_t> Fetched{0};
  };
  struct Fed {
    std::unique_ptr<CopyFeed> Feed;
    int LengthSeconds = 0;  // from the sound copied so far, or the rate of its sound
  };
  void StartGrowth(int row);
  void FollowGrowth();
  void EndGrowth(CopyFeed::Growth how);
  void ProbeSoundRate(const PlaylistRow& row);
  void RefineGrowingLength(bool whole);
  bool PlaysWhileGrowing(int row, const PlaylistRow& fields) const;
  QString FeedGrowingCopy(int row, const PlaylistRow& fields);
  bool StillFetched(int row) const;
  void DropFeeds();

  PlaylistModel& list_;
  PlayView& view_;
  RunEvents& events_;

  int FetchRow = 1;  // the row examined for fetching
  int PlayRow = 1;   // the row playing, or about to be started
  int NextRow = 1;   // the row to start when the player is next found stopped
  int CleanRow = 1;  // the next row whose temporary copy may be deleted
  int32_t StartBudget = 0;  // extra start attempts left in this run
  // A track this run gave the player is heard: the row after it may be handed over ahead.
  bool RunTrackHeard = false;
  // The track the run started last has been seen playing, and the player has not yet been asked
  // how it ended.
  bool TrackOpen = false;
  // Tracks the player gave up one after the other, with its reason; at two the run ends: a
  // player that cannot sound would fail every track of the list in a moment.
  int FailedInARow = 0;
  bool PlayerCannotPlay = false;
  // The row handed over ahead for the track now heard, or the player's word that it cannot.
  bool FollowAsked = false;
  int FollowRow = 0;
  std::unique_ptr<QueuedTrack> Following;
  // Said in the status line with the next track, that of the player's replacement.
  QString PlayerNote;
  QString TrackNote;
  QString EndNote;   // said in the status line when the run ends, instead of the wait for a command
  QString LengthText;
  QString PositionText;
  bool LengthKnown = false;

  // The row whose copy the tape slot fetches, as the rule of a growing copy sees it.
  int GrowingRow = 0;
  std::chrono::steady_clock::time_point GrowingSince;
  // The deck's rate is told by what comes after the first bytes: the wind before them is no part
  // of how fast the rest will come.
  std::optional<std::chrono::steady_clock::time_point> GrowingFirstBytesAt;
  uint64_t GrowingFirstBytes = 0;
  double GrowingSoundRate = 0;     // bytes per second of its sound; 0 while not known
  uint32_t GrowingProbedAt = 0;    // the bytes there when its head was last read
  uint64_t GrowingMeasuredAt = 0;  // the bytes there when its length was last worked out
  int GrowingLengthSeconds = 0;    // that length; 0 while not known
  std::shared_ptr<Growth> GrowingProgress;
  bool GrowingHeard = false;       // the player was handed its copy while it grew
  int CutShortRow = 0;             // the row heard while its copy grew whose fetch failed
  std::map<int, Fed> Feeds;        // by row: the pipes handed to the player

  // The cassettes of the run.
  QString MountingTape;            // the tape the mount worker mounts
  std::vector<int> MountRows;      // the rows whose first sectors it looks up, as it was given them
  QString AwaitedTape;             // the tape asked for in the window; empty while none is
  std::chrono::steady_clock::time_point NextLookAt;  // when the deck is looked at again for it
  std::set<QString> PassedTapes;   // tapes whose rows the user has passed
  std::map<int, uint32_t> FirstSectors;  // rows of the tape in the deck: where their files begin
  std::set<int> FailedRows;        // rows whose copy failed, ahead of FetchRow among them
  // The copies made ahead: the room they may take, and their order, worked out anew when a copy
  // has been made or deleted or a tape mounted.
  uint64_t CopyRoom = 0;
  bool PlanStale = true;
  std::vector<int> CopyAhead;
  // Where the head is, as the last copy left it, and the wind to the copy now made.
  uint32_t HeadSector = 1;
  double WindSeconds = 0;
};

// Plays runs until no press of Play is held. A press while a stopped run still waits for its
// worker cannot start a second run over the same slots: it is held, and its run begins as soon
// as the old one has ended (Stop or closing the window drops it). False when this press ran
// none: it was held for the run already on, or the program is closing.
bool PlayRuns(PlaylistModel& list, PlayView& view, RunEvents& events);
bool PlayRunActive();

// How long a pass of a run sleeps at most for want of events. What a run waits for wakes it at
// once: the player's socket (a track's end), the user's input and the title timer; the bound only
// matters for a finished copy, a copy grown enough to be heard and the position shown to the
// second. Every pass costs a wake-up and a player request, so this bound is what keeps a long run
// near no CPU at all: five passes a second.
constexpr int kRunPassWaitMs = 200;
// A player that tells nothing unasked (one over the bus) has its track's end seen at the next
// pass: for it a pass waits no longer than a listener would notice between two tracks.
constexpr int kQuietPlayerPassWaitMs = 40;
// 0 only pumps without waiting: the baseline of the bench.
void SetPassWaitMs(int ms);
