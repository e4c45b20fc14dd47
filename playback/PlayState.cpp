/*
 * Defines the shared play record, resets part of it, and derives from its words whether workers
 * run or the program is closing.
 */
#include "playback/PlayState.h"

PlayStateRecord PlayState;

void ResetPlayState() {
  PlayState.PlayStopped = 1;
  PlayState.AbortRequested = 0;
  PlayState.Driver.DriverOpen = 0;
  PlayState.MountedTape.clear();
  PlayState.PlayHeld = 0;
  PlayState.WindowClosed = 0;
  PlayState.TrackHeard = 0;
  PlayState.TrackFromPipe = 0;
  PlayState.DiskSlot.State = SlotFree;
  PlayState.TapeSlot.State = SlotFree;
}

bool WorkerBusy() {
  return PlayState.DiskSlot.State == SlotBusy || PlayState.TapeSlot.State == SlotBusy;
}

// MountResult also starts out as MountRunning, so it tells of a running mount only together with
// MountStarted.
bool MountBusy() { return PlayState.MountStarted == 1 && PlayState.MountResult == MountRunning; }

bool ProgramClosing() { return PlayState.AbortRequested == 1 || PlayState.WindowClosed == 1; }
