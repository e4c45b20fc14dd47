#pragma once
// Finding, starting and identifying the player, recorded in the WinAmp fields of Global. Each
// returns 1 on success and 0 on failure. Main thread only: the waits pump messages, so any
// handler may run (and change Global) while they are in progress.
#include <cstdint>
#include <functional>
#include <string>

#include "state/GlobalState.h"

constexpr uint32_t kWinAmpSearchTimeoutMs = 5000;
constexpr int kWinAmpVersionQueries = 65535;
constexpr std::size_t kWinAmpVersionSize = 15;  // the text fits a 16-byte field with its terminator
extern const char* const kWinAmpNotFound;       // "not found."

// What the caller lends a launch: the link knows neither the window nor the play run.
struct PlayerLaunchHost {
  // True once the program is closing: a player started then would outlive it, and a question
  // would go to a user who has already left.
  std::function<bool()> ProgramClosing;
  // Asks the user for the player's path; true once WinAmpPath is set, false when declined.
  std::function<bool()> AskForPlayerPath;
  // Told when a player Lumbra had started stopped answering and was ended to start a new one.
  std::function<void()> PlayerReplaced = {};
};

// The player's window, looked for up to 5000 ms; 0 when none appeared or the program began to close.
WindowHandle FindWinAmpWindow(const PlayerLaunchHost& host);
// Fills WinAmpVersion from the window's answer ("not found." without one).
int QueryWinAmpVersion(WindowHandle window);
// Asks for the player's path while none is set, then starts it; failures are shown. Once the
// program is closing it neither asks nor starts anything.
int LaunchWinAmp(const PlayerLaunchHost& host);
// Finds the player (a search that ends at once when none can be there), or starts it and finds it; sets WinAmpWnd and WinAmpMissing. A player found
// silent that Lumbra itself had started is ended and replaced by a new one.
int ConnectWinAmp(const PlayerLaunchHost& host);
// 1 while the window still answers, otherwise a fresh ConnectWinAmp.
int EnsureWinAmp(WindowHandle window, const PlayerLaunchHost& host);

// "/usr/bin/mpv" -> "/usr/bin/"; a name without a folder has the empty working directory.
std::string WinAmpWorkingDir(const std::string& programPath);
// The text shown when the player could not be started with this shell-style result.
std::string LaunchFailureText(int code);
