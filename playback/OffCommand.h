#pragma once
// The steps of the orderly way out, in the order Off takes them.
class PlaylistModel;

// Lets the player's track run to its end at once and waits until it has stopped. A paused player
// stays paused after the jump, so when it has not stopped within a short bound it is told to stop.
void RunTrackToItsEnd();
// Closes the player; while a play run is on, stops it instead and leaves the closing to the run's
// end. Handlers run nested in the run's pumps, also in the one of its reconnection to the player,
// which would start a new player in place of one closed under it.
void ClosePlayer();
// Ends every player Lumbra started that is still there after being asked to quit: a frozen one, or
// one whose socket has gone, would otherwise play on for good.
void EndStartedPlayers();
// Pumps until neither copy slot belongs to a worker and no mount runs.
void WaitUntilNoWorkerBusy();
// Closes the tape, the Arvid driver and its installation when a mount had opened them.
void CloseArvidDriver();
// Deletes the ready temporary copies of the list's tape and VVS rows; the marks stay as they are.
void DeleteReadyCopies(PlaylistModel& list);

// The program's end after its window was closed, perhaps under a run: the players it started
// are ended (closing the window asked the player to quit; one that cannot, or one started during
// a last search for it, must not outlive Lumbra), the tape a run mounted is closed and the copies
// made ahead of their turn are deleted, as Off does.
void EndAfterTheWindowClosed(PlaylistModel& list);

// The program's end when the window system has gone from under it and no event can be handled
// any more: the workers are told to stop, the players it started are ended and everything the
// run made (copies, pipes, its own folder) is deleted, without waiting for anything.
void EndWithoutTheWindowSystem();
