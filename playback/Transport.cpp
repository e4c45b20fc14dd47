#include "playback/Transport.h"

#include "playback/OffCommand.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

Transport::Transport(PlaylistModel& list, PlayView& view, QObject* parent)
    : QObject(parent), list_(list), view_(view) {}

void Transport::Play() {
  // Off and the window's closing leave the player to the run they found on (see ClosePlayer):
  // it is closed here, once the runs are over.
  if (PlayRuns(list_, view_, *this) && ProgramClosing()) ClosePlayer();
}

void Transport::Stop() {
  PlayState.PlayStopped = 1;
  PlayState.PlayHeld = 0;
  Player().Stop(Global.PlayerInUse);
  view_.SetRunButtons(false);
}

void Transport::Next() {
  if (PlayState.PlayStopped == 1) {
    if (list_.Row() < list_.RowCount() - 1) list_.SetRow(list_.Row() + 1);
  } else {
    Player().Stop(Global.PlayerInUse);  // the run starts the next ready row when it sees it stopped
  }
  view_.SetNextUp();
}

void Transport::Pause() {
  Player().TogglePause(Global.PlayerInUse);
  if (running_) SetPaused(!paused_);
}

void Transport::Off() {
  view_.ShowClosingPanel(true);
  PlayState.AbortRequested = 1;
  PlayState.PlayStopped = 1;
  // Emptied first: a track handed to the player ahead would start where this one ends.
  Player().ClearList(Global.PlayerInUse);
  RunTrackToItsEnd();
  WaitUntilNoWorkerBusy();
  ClosePlayer();
  EndStartedPlayers();
  CloseArvidDriver();
  DeleteReadyCopies(list_);
  PlayState.AbortRequested = 1;
  view_.ShowClosingPanel(false);
  view_.CloseWindow();
}

void Transport::OnRunStart() {
  running_ = true;
  emit RunStarted();
}

void Transport::OnTrackStart(int row) {
  SetPaused(false);
  emit TrackStarted(row);
}

void Transport::OnTrackFollow(int row) { emit TrackStarted(row); }

void Transport::OnRunEnd() {
  SetPaused(false);
  running_ = false;
  emit RunEnded();
}

void Transport::SetPaused(bool paused) {
  // An unchanged state emits nothing, so track starts and run ends can clear the pause
  // unconditionally.
  if (paused == paused_) return;
  paused_ = paused;
  emit PauseChanged(paused);
}
