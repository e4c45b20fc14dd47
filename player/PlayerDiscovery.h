#pragma once
// Finding, starting and identifying the player. What a search finds is handed back for the
// caller to keep: the link keeps no record of the program's. Main thread only: the waits pump
// messages, so any handler may run while they are in progress.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "player/PlayerHandle.h"

constexpr uint32_t kPlayerSearchTimeoutMs = 5000;
constexpr int kPlayerVersionQueries = 65535;
constexpr std::size_t kPlayerVersionSize = 15;  // the text fits a 16-byte field with its terminator
extern const char* const kPlayerNotFound;       // "not found."

// What the caller lends a launch: the link knows neither the window nor the play run.
struct PlayerLaunchHost {
  // True once the program is closing: a player started then would outlive it, and a question
  // would go to a user who has already left.
  std::function<bool()> ProgramClosing;
  // Asks the user for the player's path; true once one is set, false when declined.
  std::function<bool()> AskForPlayerPath;
  // The player program's path as it is set now; empty while none is.
  std::function<std::string()> PlayerPath;
  // Told when a player Lumbra had started stopped answering and was ended to start a new one.
  std::function<void()> PlayerReplaced = {};
  // Keeps a player path taken without asking (the mpv on PATH at a first start) as the one set,
  // as the parameters dialog keeps one the user gives.
  std::function<void(const std::string&)> StorePlayerPath = {};
};

enum class LaunchResult {
  Started,     // the program was started
  NotStarted,  // declined, closing, or failed (the failure has been shown)
};

enum class PlayerOutcome {
  Connected,  // a player answers, or one was started and is still to be found
  Missing,    // none could be started, or the one started does not answer
};

// What a search for the player found, for the caller to keep.
struct PlayerConnection {
  PlayerOutcome outcome = PlayerOutcome::Missing;
  PlayerHandle window = 0;  // 0: none found (yet)
  // The version text to show ("not found." after a query with no answer); nullopt when no
  // version was asked, so that the one shown stays.
  std::optional<std::string> version;
};

// The player's window, looked for up to 5000 ms; 0 when none appeared or the program began to close.
PlayerHandle FindPlayerInUse(const PlayerLaunchHost& host);
// The window's version text, cut to fit; nullopt when it never answered.
std::optional<std::string> QueryPlayerVersion(PlayerHandle window);
// Without a player path, takes the mpv on PATH, or asks for a path when there is none; then
// starts the player. Failures are shown. Once the program is closing it neither asks nor starts
// anything.
LaunchResult LaunchPlayer(const PlayerLaunchHost& host);
// Finds the player (a search that ends at once when none can be there), or starts it and finds
// it. A player found silent that Lumbra itself had started is ended and replaced by a new one.
PlayerConnection ConnectPlayer(const PlayerLaunchHost& host);
// The window as it is while it still answers, otherwise a fresh ConnectPlayer.
PlayerConnection EnsurePlayer(PlayerHandle window, const PlayerLaunchHost& host);

// "/usr/bin/mpv" -> "/usr/bin/"; a name without a folder has the empty working directory.
std::string PlayerWorkingDir(const std::string& programPath);
// The text shown when the player could not be started with this shell-style result.
std::string LaunchFailureText(int code);
