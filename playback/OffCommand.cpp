/*
 * Winds down playback and the program: the player, the workers, the tape driver, then the copies
 * on disk. Waits pump messages instead of blocking, so handlers can run nested inside them.
 * Workers must be idle before the driver is closed or copies are deleted, since a running fetch
 * still reads through that driver.
 */
#include "playback/OffCommand.h"

#include <algorithm>
#include <climits>

#include "arvid/TapeDriver.h"
#include "platform/MadeFiles.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/TapeMountWorker.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

namespace {

constexpr uint32_t kTrackEndWaitMs = 2000;

// True when the player reported stopped within the bound.
bool WaitUntilPlayerStopped(uint32_t boundMs) {
  const uint32_t start = platform::TickCount();
  while (Player().IsPlaying(Global.PlayerInUse) != 0) {
    if (platform::TickCount() - start > boundMs) return false;
    platform::PumpMessages();
  }
  return true;
}

}  // namespace

void RunTrackToItsEnd() {
  // The clamp keeps the milliseconds within int: at most 2147483 seconds, or 2147483000 ms. A
  // negative length becomes a jump to 0.
  const int lengthSeconds = std::clamp(Player().LengthSeconds(Global.PlayerInUse), 0, INT_MAX / 1000);
  Player().JumpTo(Global.PlayerInUse, lengthSeconds * 1000);
  if (WaitUntilPlayerStopped(kTrackEndWaitMs)) return;
  Player().Stop(Global.PlayerInUse);
  WaitUntilPlayerStopped(kTrackEndWaitMs);
}

void ClosePlayer() {
  if (PlayRunActive())
    Player().Stop(Global.PlayerInUse);
  else
    Player().Close(Global.PlayerInUse);
}

void EndStartedPlayers() { Player().EndStartedPlayers(); }

void WaitUntilNoWorkerBusy() {
  while (WorkerBusy() || MountBusy()) platform::PumpMessages();
  JoinFinishedTapeMount();
}

void CloseArvidDriver() {
  // The flag is cleared below, so a second call, as when the window closes after Off, returns
  // here.
  if (PlayState.Driver.DriverOpen != 1) return;
  TapeDriver driver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle);
  driver.CloseCatalogue();
  driver.CloseDriver();
  PlayState.Driver.DriverOpen = 0;
  PlayState.MountedTape.clear();
}

void DeleteReadyCopies(PlaylistModel& list) {
  // Row 0 is never visited: with a RowCount of 4, rows 1 to 3 are.
  for (int row = 1; row < list.RowCount(); ++row) {
    platform::PumpPendingMessages();
    DeleteTempCopy(list.RowFields(row));
  }
}

// Whatever else the run made and still stands (a feed's pipe, a copy no row names any more, the
// folder of the run's own) goes as well.
void DeleteMadeFiles() {
  if (platform::MadeFiles* record = platform::MadeFilesRecord()) record->ClearOwn();
}

void EndWithoutTheWindowSystem() {
  // The flags go first, so a run or worker that checks them starts nothing new during the
  // deletions.
  PlayState.PlayStopped = 1;
  PlayState.AbortRequested = 1;
  PlayState.WindowClosed = 1;
  EndStartedPlayers();
  DeleteMadeFiles();
}

void EndAfterTheWindowClosed(PlaylistModel& list) {
  WaitUntilNoWorkerBusy();
  EndStartedPlayers();
  CloseArvidDriver();
  DeleteReadyCopies(list);
  DeleteMadeFiles();
}
