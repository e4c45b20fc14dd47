#pragma once
// The player behind one interface: the operations the play engine and the window drive it with, plus
// how its "window" is found and started. Each operation goes to the window it is given; a window
// of 0, or one whose player is gone, gets no answer: the call has no effect and yields 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player/QueuedTrack.h"
#include "player/PlayerHandle.h"

// Launch results from the shell's table that a link answers itself, having started nothing.
constexpr int kLaunchAccessDenied = 5;
constexpr int kLaunchFailed = 1;  // a failure with no code of its own

class PlayerLink {
 public:
  virtual ~PlayerLink() = default;

  // A live player's window, or 0. Never blocks for long: one bounded attempt.
  virtual PlayerHandle FindWindow() = 0;
  // False when no player can be there before Lumbra starts one, so a search need not wait for
  // one to appear. A link that cannot tell says true.
  virtual bool MayBeFound() { return true; }
  // Starts the player program; a shell-style result, above 32 when it was started.
  virtual int Launch(const std::string& program, const std::string& workingDir) = 0;

  virtual void ClearList(PlayerHandle window) = 0;
  virtual void AddFile(PlayerHandle window, const std::string& absolutePath) = 0;
  virtual void StartPlay(PlayerHandle window) = 0;
  virtual int IsPlaying(PlayerHandle window) = 0;       // nonzero while playing or paused
  virtual int PositionMs(PlayerHandle window) = 0;      // of the current track
  virtual int LengthSeconds(PlayerHandle window) = 0;   // of the current track
  virtual void JumpTo(PlayerHandle window, int positionMs) = 0;
  virtual void Stop(PlayerHandle window) = 0;
  virtual void TogglePause(PlayerHandle window) = 0;
  virtual void Close(PlayerHandle window) = 0;
  // The player's version as the text shown to the user; nullopt when the window does not answer.
  virtual std::optional<std::string> Version(PlayerHandle window) = 0;
  // Why the player gave up the track last handed to it with AddFile without playing it (a file it
  // cannot decode, no sound output to play it on): its reason, worded for the user, to follow a
  // colon. nullopt while that track plays or loads, once it has ended otherwise, and from a player
  // that cannot tell (so says the default).
  virtual std::optional<std::string> TrackFailure(PlayerHandle window) {
    (void)window;
    return std::nullopt;
  }
  // Moving within the current track and the player's volume. A track read from a pipe, a stream
  // or anything else the player cannot move in says false to CanSeek, and a move is then lost; so
  // are all four with a player that cannot tell (so say the defaults).
  virtual bool CanSeek(PlayerHandle window) {
    (void)window;
    return false;
  }
  // From where the track is now, forwards or (negative) backwards, within the track.
  virtual void Seek(PlayerHandle window, int offsetMs) {
    (void)window;
    (void)offsetMs;
  }
  // Percent, 100 as the player plays a file as it is; -1 when the window does not tell.
  virtual int Volume(PlayerHandle window) {
    (void)window;
    return -1;
  }
  virtual void SetVolume(PlayerHandle window, int percent) {
    (void)window;
    (void)percent;
  }
  // True once the window can no longer answer (0, closed, its player gone or silent), so a
  // caller that retries stops at once instead of asking a player that is not there.
  virtual bool IsGone(PlayerHandle window) { return window == 0; }
  // True when the player tells over its connection, unasked, that a track has ended, so that a
  // caller waiting for events hears of it at once.
  virtual bool TellsTrackEnds() const { return false; }
  // True when the player reads a file handed to it as a stream for as long as the stream lasts,
  // so that a copy still being fetched can be played while it grows (through a pipe). A player
  // that asks the file's length first, or reads it by its own means, cannot.
  virtual bool ReadsGrowingFiles() const { return false; }
  // Hands the player the track to follow the one it plays, so that the two join without a gap;
  // the result tells when it is heard. nullptr when this player cannot take a track ahead (so
  // says the default) or the window does not answer: the caller then starts the track itself
  // once the player has stopped.
  virtual std::unique_ptr<QueuedTrack> QueueNext(PlayerHandle window,
                                                 const std::string& absolutePath) {
    (void)window;
    (void)absolutePath;
    return nullptr;
  }

  // Ends the player behind the window when Lumbra started it: one that has stopped answering
  // cannot be asked to quit. True when it was ours and has gone; a player the user started is
  // never touched.
  virtual bool EndIfStartedHere(PlayerHandle window) {
    (void)window;
    return false;
  }
  // Ends every player Lumbra started that is still there a moment after it was asked to quit,
  // frozen ones included, so that none outlives the program.
  virtual void EndStartedPlayers() {}
};

class ChosenPlayer;

// The link every call goes to: the backend that found the window in use. The program installs
// its choice of backends at start, a test one link (mpv, a fake, ...).
PlayerLink& Player();
// The link a search for a player (FindWindow, MayBeFound, Launch) goes to; with the program's
// choice installed, the backend for the player path as it is now, which then takes every call.
PlayerLink& PlayerForSearch();
void SetPlayer(std::unique_ptr<PlayerLink> link);
void SetPlayerChoice(std::unique_ptr<ChosenPlayer> choice);

// A number for a new window, never given to another before, whichever backend asks: a window
// kept from one backend is then never taken for one of another.
PlayerHandle NewPlayerHandle();
