#include "playback/PlayEngine.h"

#include <algorithm>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Thread.h"
#include "playback/CopyPlan.h"
#include "playback/DiskCopyWorker.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/PlayerHost.h"
#include "playback/RunningTitle.h"
#include "player/PlayerDiscovery.h"
#include "playlist/PlaylistModel.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

namespace {

constexpr int32_t kStartBudget = 4;
// Passes of the start poll; each waits for events at most the pump's few milliseconds, so a
// player gets about a second to report that the track has started.
constexpr int kStartPolls = 200;
constexpr int kFailuresToGiveUp = 2;

const QString kPlayerReplaced = QStringLiteral("Проигрыватель не отвечал и запущен заново.");
const QString kReady = QStringLiteral("+");
const QString kNotReady = QStringLiteral("-");

bool runActive = false;
int heldRow = 1;  // the list's row when the press of Play now held was made
int passWaitMs = kRunPassWaitMs;

// Handles what is pending, then sleeps until the next event for at most maxWaitMs.
void Pump(int maxWaitMs) {
  if (maxWaitMs > 0)
    platform::PumpMessages(maxWaitMs);
  else
    platform::PumpPendingMessages();
}

PlayerHandle PlayerInUse() { return Global.PlayerInUse; }

}  // namespace

void PlayEngine::Run() {
  events_.OnRunStart();
  if (RunStart()) Loop();
  RunEnd();
  events_.OnRunEnd();
}

bool PlayEngine::RunStart() {
  StartBudget = kStartBudget;
  view_.SetListCommandsEnabled(false);
  view_.SetRunButtons(true);
  PlayState.PlayStopped = 0;
  PlayState.AbortRequested = 0;
  view_.SetStatusText(QString());
  FetchRow = PlayRow = NextRow = CleanRow = list_.Row();
  PlayState.DiskSlot.State = SlotFree;
  PlayState.TapeSlot.State = SlotFree;
  CopyRoom = CopyRoomBytes(Global.Settings.CopyRoomMB, Global.Settings.TempDir);
  LookUpDeckTapeFiles();
  return true;
}

void PlayEngine::Loop() {
  const int waitMs = Player().TellsTrackEnds() ? passWaitMs : std::min(passWaitMs, kQuietPlayerPassWaitMs);
  for (;;) {
    Pump(waitMs);
    // A run that has given up on the player ends as a stopped one does: once no worker writes
    // the slots or a copy any more, so that none is left behind it.
    if (StopRequested() || PlayerCannotPlay) {
      // The player is left no pipe to wait on while the fetch finishes its request.
      DropFeeds();
      if (!WorkerBusy() && !MountBusy()) return;
      continue;
    }
    if (!FetchStep()) break;
    const int playing = PollStep();
    if (!CleanUpStep(playing)) break;
  }
  // A run over still lets its workers finish: the next run's would share their slots.
  while (WorkerBusy() || MountBusy()) Pump(waitMs);
}

void PlayEngine::RunEnd() {
  // With the run over nobody would show a track handed to the player ahead, or delete its copy:
  // it is taken back (stopped, if the player has moved on to it), and the track that plays ends
  // the play as it would have before.
  if (Following) Following->Withdraw();
  Following.reset();
  DropFeeds();
  DiscardUntakenCopies();
  EndTapeWait();
  PlayState.TrackHeard = 0;
  PlayState.TrackFromPipe = 0;
  view_.SetListCommandsEnabled(true);
  view_.SetStatusText(EndNote.isEmpty() ? QStringLiteral("Ожидание команды...") : EndNote);
  PlayState.PlayStopped = 1;
  view_.SetRunButtons(false);
}

bool PlayEngine::StopRequested() const {
  return PlayState.PlayStopped == 1 || PlayState.AbortRequested == 1;
}

// --- fetching

bool PlayEngine::FetchStep() {
  if (!TapeSideStep()) return false;
  if (FetchRow >= list_.RowCount()) return true;
  const PlaylistRow row = list_.RowFields(FetchRow);
  if (row.Ready == kReady) {
    ++FetchRow;
    return true;
  }
  if (row.Ready != kNotReady || !WithinReadAhead()) return true;
  if (IsDiskRow(row) && IsVvs(row)) return DiskSlotStep(row);
  if (IsTapeRow(row)) TapeRowStep(row);
  return true;
}

// Compared without sign, as the setting may hold anything the registry gave it. A row heard while
// its copy grew may have been passed before the fetch ended: its fetch is still taken up.
bool PlayEngine::WithinReadAhead() const {
  if (FetchRow < PlayRow) return true;
  return static_cast<uint32_t>(FetchRow - PlayRow) < static_cast<uint32_t>(Global.Settings.ReadAhead);
}

bool PlayEngine::DiskSlotStep(const PlaylistRow& row) {
  FetchSlot& slot = PlayState.DiskSlot;
  switch (slot.State.load()) {
    case SlotFree:
      return StartDiskCopy(row);
    case SlotDone:
      list_.SetCells(FieldReady, FetchRow, kReady);
      MoveFetchRowOn();
      slot.State = SlotFree;
      return true;
    case SlotFailed:
      MoveFetchRowOn();
      slot.State = SlotFree;
      return true;
    default:  // the worker still copies
      return true;
  }
}

bool PlayEngine::StartDiskCopy(const PlaylistRow& row) {
  FetchSlot& slot = PlayState.DiskSlot;
  slot.Source = SourceName(row).toStdString();
  slot.SetTarget(CopiesFolder(), TempCopyFileName(row).toStdString());
  slot.State = SlotBusy;
  if (platform::StartThread(DiskCopyWorker, kDiskCopyStackBytes)) return true;
  // No worker owns the slot, so nobody would ever free it: Off would wait for it forever.
  slot.State = SlotFree;
  return false;
}

// A finished or failed copy moves the fetch on, the last row included: otherwise a failed copy
// of the last row would be tried again in every pass and the run would never end.
void PlayEngine::MoveFetchRowOn() {
  if (FetchRow < list_.RowCount()) ++FetchRow;
}

// --- playing

int PlayEngine::PollStep() {
  const int playing = Player().IsPlaying(PlayerInUse());
  // Asked first: the track handed over ahead may have been heard, even to its end, since the
  // last pass, and then the row after it is the one to start.
  const bool nextLoading = FollowStep();
  if (playing != 0) {
    QueueStep();
    // The player that has moved on to the next track while the end of this one is still heard
    // tells the next one's position and length.
    ShowPlayPosition(!nextLoading);
    return playing;
  }
  RunTrackHeard = false;
  Following.reset();  // not heard before the player stopped: it is started anew in its turn
  view_.SetPauseUp();
  // A run told to stop starts nothing more, and does not bring back a player that Off or the
  // window's closing has just closed.
  if (StopRequested()) return playing;
  if (std::exchange(TrackOpen, false)) TakeEndOfTrack();
  if (PlayerCannotPlay) return playing;
  PlayerLaunchHost host = PlayerHost();
  host.PlayerReplaced = [this] { PlayerNote = kPlayerReplaced; };
  if (Global.PlayerMissing == 0 && !KeepPlayerConnection(EnsurePlayer(PlayerInUse(), host)))
    return playing;
  if (StopRequested()) return playing;  // asked for in a handler the reconnection pumped
  return StartStep();
}

int PlayEngine::StartStep() {
  PlayRow = NextRow;
  if (PlayRow >= list_.RowCount()) return 0;
  QString file;
  switch (TurnOf(PlayRow, &file)) {
    case Turn::Wait:
      return 0;
    case Turn::Pass:
      PassRow();
      return 0;
    case Turn::Play:
      break;
  }
  return StartTrack(file);
}

PlayEngine::Turn PlayEngine::TurnOf(int row, QString* file) {
  const PlaylistRow fields = list_.RowFields(row);
  if (row < FetchRow && fields.Ready == kNotReady) return Turn::Pass;  // its fetch failed
  if (fields.Ready != kReady) {
    if (!PlaysWhileGrowing(row, fields)) return Turn::Wait;  // not ready yet
    *file = FeedGrowingCopy(row, fields);
    return file->isEmpty() ? Turn::Wait : Turn::Play;
  }
  if (NeedsTempCopy(fields)) {
    *file = TempCopyName(fields, CopiesFolder());
    return Turn::Play;
  }
  // A disk row without name and type would hand the player its folder (or ".", where Lumbra
  // runs), and it would play every file there.
  if (IsDiskRow(fields) && NamesAFile(fields)) {
    *file = SourceName(fields);
    return Turn::Play;
  }
  // A row of no known carrier names no file the player could take either.
  return Turn::Pass;
}

void PlayEngine::PassRow() { NextRow = PlayRow + 1; }

int PlayEngine::StartTrack(const QString& file) {
  TrackNote = std::exchange(PlayerNote, QString());
  int playing = 0;
  std::optional<std::string> failure;
  for (;;) {
    Player().ClearList(PlayerInUse());
    Player().AddFile(PlayerInUse(), file.toStdString());
    Player().StartPlay(PlayerInUse());
    playing = WaitForStart(&failure);
    // A player that has said why it gave the track up would only say it again.
    if (playing != 0 || failure || StopRequested()) break;
    if (StartBudget == 0) {
      StartBudget = kStartBudget;  // go on as if it had started; the next row follows at once
      break;
    }
    --StartBudget;
  }
  TrackStarted();
  if (failure) {
    TrackFailed(*failure);
    return 0;
  }
  RunTrackHeard = playing != 0;
  TrackOpen = playing != 0;
  events_.OnTrackStart(PlayRow);
  return playing;
}

int PlayEngine::WaitForStart(std::optional<std::string>* failure) {
  for (int poll = 0; poll < kStartPolls && !StopRequested(); ++poll) {
    Pump(std::min(passWaitMs, platform::kPumpWaitMs));
    const int playing = Player().IsPlaying(PlayerInUse());
    if (playing != 0) return playing;
    *failure = Player().TrackFailure(PlayerInUse());
    if (*failure) return 0;
  }
  return 0;
}

// A player may learn a track's length only a moment after play has begun (mpv reads it when the
// file is opened), so until it reports one the length is asked again with the position.
//
// The tags' length is exact where known (for a tape row, once its copy is whole). A player reading
// a pipe does not know where it ends, and guesses: the run's own length of a growing copy, which
// the copied sound refines, stands before the player's guess, and is asked again while it grows.
void PlayEngine::TakeLength() {
  const qint64 tagsMs = list_.RowFields(PlayRow).Tags.LengthMs;
  const auto fed = Feeds.find(PlayRow);
  int seconds = 0;
  if (tagsMs > 0)
    seconds = static_cast<int>((tagsMs + 500) / 1000);
  else if (fed != Feeds.end() && fed->second.LengthSeconds > 0)
    seconds = fed->second.LengthSeconds;
  else
    seconds = Player().LengthSeconds(PlayerInUse());
  LengthText = TimeText(seconds);
  const bool growing = fed != Feeds.end() && tagsMs <= 0;
  LengthKnown = seconds > 0 && !growing;
}

// The LED, the status line and the clean-up move on to PlayRow, whose track is now heard.
void PlayEngine::TrackStarted() {
  TakeLength();
  PlayState.PlayingPath = list_.RowFields(PlayRow).Path.toStdString();
  PlayState.TrackHeard = 1;
  PlayState.TrackFromPipe = Feeds.count(PlayRow) != 0 ? 1 : 0;
  ShowTrackStarted();
  list_.SetRow(PlayRow);
  view_.ShowCounter(list_.Row());
  NextRow = PlayRow + 1;
  FollowAsked = false;
}

void PlayEngine::TakeEndOfTrack() {
  const std::optional<std::string> failure = Player().TrackFailure(PlayerInUse());
  if (failure)
    TrackFailed(*failure);
  else if (PlayRow != CutShortRow)
    TrackPlayed();
}

void PlayEngine::TrackPlayed() {
  FailedInARow = 0;
  EndNote.clear();
}

// The row is passed like one whose copy failed; the reason stays in the status line, with the
// next track's title and after the run. A run given up on the player ends as every run does: its
// reason is in the box and on the failed rows.
void PlayEngine::TrackFailed(const std::string& reason) {
  SayTrackFailed(reason);
  if (++FailedInARow < kFailuresToGiveUp) return;
  EndNote.clear();
  platform::ShowMessageBox(
      QStringLiteral("Проигрыватель не может воспроизводить файлы: %1. Воспроизведение остановлено.")
          .arg(QString::fromStdString(reason))
          .toStdString(),
      "Ошибка!", platform::Buttons::Ok);
  PlayerCannotPlay = true;
}

void PlayEngine::SayTrackFailed(const std::string& reason) {
  const QString text = QStringLiteral("Файл %1 не воспроизведён: %2.")
                           .arg(list_.RowFields(PlayRow).Name, QString::fromStdString(reason));
  view_.SetStatusText(text);
  PlayerNote = text;
  EndNote = text;
}

// --- handing the next row over ahead

bool PlayEngine::FollowStep() {
  if (!Following) return false;
  switch (Following->Progress()) {
    case QueuedTrack::Stage::Waiting:
      return false;
    case QueuedTrack::Stage::Loading:
      return true;
    case QueuedTrack::Stage::Heard:
      TakeFollowedTrack();
      return false;
    case QueuedTrack::Stage::Refused:
      // That was the player's first try at it; the others are made when its turn comes.
      if (StartBudget > 0) --StartBudget;
      break;
    case QueuedTrack::Stage::Dropped:
      break;
  }
  Following.reset();
  return false;
}

// Once a track of the run is heard, the next row that would be started is handed over as soon as
// it is ready; rows that would be passed are passed over.
void PlayEngine::QueueStep() {
  if (!RunTrackHeard || FollowAsked) return;
  for (int row = NextRow; row < list_.RowCount(); ++row) {
    QString file;
    const Turn turn = TurnOf(row, &file);
    if (turn == Turn::Wait) return;
    if (turn == Turn::Pass) continue;
    FollowAsked = true;
    FollowRow = row;
    Following = Player().QueueNext(PlayerInUse(), file.toStdString());
    return;
  }
}

// The player moves on to the track handed over as well from a track it gave up as from one it
// played through; the one now heard shows that it can sound.
void PlayEngine::TakeFollowedTrack() {
  Following.reset();
  if (std::exchange(TrackOpen, false)) {
    if (const std::optional<std::string> failure = Player().TrackFailure(PlayerInUse()))
      SayTrackFailed(*failure);
  }
  PlayRow = FollowRow;
  TrackNote = std::exchange(PlayerNote, QString());
  TrackStarted();
  TrackPlayed();
  events_.OnTrackFollow(PlayRow);
}

// --- cleaning up

bool PlayEngine::CleanUpStep(int playing) {
  if (CleanRow < PlayRow) {
    Feeds.erase(CleanRow);
    // A row passed while its copy is still fetched is deleted once the fetch has let it go.
    if (StillFetched(CleanRow)) return true;
    if (DeleteTempCopy(list_.RowFields(CleanRow))) {
      list_.SetCells(FieldReady, CleanRow, kNotReady);
      PlanStale = true;  // its room is free for a copy ahead
    }
    ++CleanRow;
    return true;
  }
  if (playing != 0) return true;
  return CleanRow != list_.RowCount();
}

// --- the status line

// The track is named by what the row knows now: its tags may come in while it plays.
QString PlayEngine::PlayingTitle() const { return TrackTitle(list_.RowFields(PlayRow)); }

void PlayEngine::ShowTrackStarted() {
  const QString title = PlayingTitle();
  if (Global.Settings.RunString == 0) {
    view_.SetStatusText(WithPlayerNote(LengthText + " -- " + title));
    return;
  }
  PlayState.TitleX = kTitleLeft;
  PlayState.TitleWidth = view_.TextWidth(title + " -- " + LengthText);
  view_.DrawTitle(WithPlayerNote(title + " -- " + LengthText), PlayState.TitleX);
}

void PlayEngine::ShowPlayPosition(bool askPlayer) {
  // The running title shows the position only when it is redrawn, once per tick: asking the
  // player in the passes between would cost a request each and change nothing on the screen.
  if (Global.Settings.RunString != 0 && PlayState.TitleTick != 1) return;
  if (askPlayer) {
    if (!LengthKnown) TakeLength();
    PositionText = TimeText(Player().PositionMs(PlayerInUse()) / 1000);
  }
  const QString title = PlayingTitle();
  if (Global.Settings.RunString == 0) {
    view_.SetStatusText(WithPlayerNote(LengthText + " / " + PositionText + " -- " + title));
    return;
  }
  PlayState.TitleWidth = view_.TextWidth(title) + view_.TextWidth(" -- ") +
                         view_.TextWidth(LengthText) + view_.TextWidth(" / ") +
                         view_.TextWidth(PositionText);
  view_.DrawTitle(WithPlayerNote(title + " -- " + LengthText + " / " + PositionText),
                 PlayState.TitleX);
  PlayState.TitleTick = 0;
}

QString PlayEngine::WithPlayerNote(const QString& text) const {
  return TrackNote.isEmpty() ? text : TrackNote + ' ' + text;
}

// --- runs

bool PlayRunActive() { return runActive; }

void SetPassWaitMs(int ms) { passWaitMs = ms; }

bool PlayRuns(PlaylistModel& list, PlayView& view, RunEvents& events) {
  if (ProgramClosing()) return false;
  if (runActive) {
    if (PlayState.PlayStopped == 1) {
      PlayState.PlayHeld = 1;
      heldRow = list.Row();
      view.SetRunButtons(true);
    }
    return false;
  }
  runActive = true;
  do {
    PlayState.PlayHeld = 0;
    PlayEngine(list, view, events).Run();
    // A held press plays from the row it was made on: the stopped run may still have moved the
    // list on to a track that began as it stopped.
    if (PlayState.PlayHeld == 1) list.SetRow(heldRow);
  } while (PlayState.PlayHeld == 1 && !ProgramClosing());
  runActive = false;
  return true;
}
