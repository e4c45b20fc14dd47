/*
 * Keeps a small text note naming two processes, a player and the program that started it, each by
 * id and start mark. Starting a player writes the note; a later process reads it back and adopts
 * the player only if the noted starter no longer runs, then rewrites the note with itself as
 * starter.
 */
#include "player/LeftPlayer.h"

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>

#include "platform/Files.h"
#include "platform/ProcessStart.h"
#include "player/StartedPlayers.h"

namespace {

// A process named by its id and its start, so that a later process under the same id is not it.
struct ProcessMark {
  int pid = 0;
  uint64_t start = 0;

  // An ended process yields no mark, and an empty optional never equals a number, so the result is
  // false.
  bool IsRunning() const { return pid > 0 && platform::ProcessStartMark(pid) == start; }
};

struct StartedNote {
  ProcessMark player;
  ProcessMark starter;
};

constexpr uint64_t kNoteLimitBytes = 256;

std::string NotePath(const std::string& socketPath) { return socketPath + ".started"; }

std::optional<ProcessMark> MarkOf(int pid) {
  const std::optional<uint64_t> start = platform::ProcessStartMark(pid);
  if (!start) return std::nullopt;
  return ProcessMark{pid, *start};
}

void WriteNote(const std::string& socketPath, const StartedNote& note) {
  std::ostringstream text;
  text << "player " << note.player.pid << ' ' << note.player.start << '\n'
       << "starter " << note.starter.pid << ' ' << note.starter.start << '\n';
  // A note that cannot be written only costs the next Lumbra the take-over after a crash.
  platform::WriteFileAtomically(NotePath(socketPath), text.str(), 0600);
}

std::optional<StartedNote> ReadNote(const std::string& socketPath) {
  const std::optional<std::string> bytes =
      platform::ReadWholeFile(NotePath(socketPath), kNoteLimitBytes);
  if (!bytes) return std::nullopt;
  std::istringstream text(*bytes);
  std::string playerWord, starterWord;
  StartedNote note;
  // A missing or malformed number fails the stream, so a damaged note counts as none. A valid one
  // reads "player 4321 9000", then "starter 4300 8500".
  text >> playerWord >> note.player.pid >> note.player.start >> starterWord >> note.starter.pid >>
      note.starter.start;
  if (!text || playerWord != "player" || starterWord != "starter") return std::nullopt;
  return note;
}

}  // namespace

void NotePlayerStartedHere(const std::string& socketPath, int playerPid) {
  const std::optional<ProcessMark> player = MarkOf(playerPid);
  const std::optional<ProcessMark> starter = MarkOf(getpid());
  // If either process has no mark, nothing is written and an earlier note stays as it was.
  if (player && starter) WriteNote(socketPath, {*player, *starter});
}

namespace {

bool TakeOver(const std::string& place, const StartedNote& note, StartedPlayers& started) {
  // The starter is checked first, so a player whose starter still runs is never adopted.
  if (note.starter.IsRunning() || !started.Adopt(note.player.pid, note.player.start)) return false;
  // With this process as the noted starter, others leave the player alone while it runs.
  NotePlayerStartedHere(place, note.player.pid);
  return true;
}

}  // namespace

bool TakeOverLeftPlayer(const std::string& socketPath, int playerPid, StartedPlayers& started) {
  const std::optional<StartedNote> note = ReadNote(socketPath);
  return note && note->player.pid == playerPid && TakeOver(socketPath, *note, started);
}

bool TakeOverNotedPlayer(const std::string& place, StartedPlayers& started) {
  const std::optional<StartedNote> note = ReadNote(place);
  return note && TakeOver(place, *note, started);
}
