/*
 * Holds the player processes Lumbra started or adopted, and notes which window belongs to which
 * process id. EndIfStartedHere goes from window to id to held process, and does nothing when
 * either step finds none. Ended players are pruned at each Start and each listing of ids, and
 * windows without a held process go with them, so a process must be held before the next pruning
 * for its window to stay noted.
 */
#include "player/StartedPlayers.h"

#include <algorithm>

#include "platform/ProcessStart.h"
#include "platform/Spawn.h"

int StartedPlayers::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workingDir, int* startedPid) {
  int pid = 0;
  const int code = platform::SpawnDetached(program, args, workingDir, &pid);
  // Pruned before the new player is added, so an ended one whose id the system has given out again
  // does not stay beside it.
  ForgetEnded();
  if (pid > 0) players_.emplace_back(pid);
  if (startedPid != nullptr) *startedPid = pid;
  return code;
}

// Held first, checked after: the id may have gone to another process before it was held, never
// once it is.
bool StartedPlayers::Adopt(int pid, uint64_t startMark) {
  if (Holds(pid)) return true;
  platform::Process player(pid);
  if (!player.Running() || platform::ProcessStartMark(pid) != startMark) return false;
  players_.push_back(std::move(player));
  return true;
}

std::vector<int> StartedPlayers::RunningPids() {
  ForgetEnded();
  std::vector<int> pids;
  for (const platform::Process& player : players_) pids.push_back(player.Pid());
  return pids;
}

bool StartedPlayers::Holds(int pid) const {
  return std::any_of(players_.begin(), players_.end(),
                     [pid](const platform::Process& player) { return player.Pid() == pid; });
}

void StartedPlayers::NoteWindow(PlayerHandle window, int pid) {
  if (window != 0) windows_.push_back({window, pid});
}

int StartedPlayers::ProcessOf(PlayerHandle window) const {
  // The first note for a window wins; 0 means no process is known for it.
  for (const Window& noted : windows_)
    if (window != 0 && noted.window == window) return noted.pid;
  return 0;
}

bool StartedPlayers::EndIfStartedHere(PlayerHandle window) {
  const int pid = ProcessOf(window);
  const auto ours = std::find_if(players_.begin(), players_.end(), [pid](const platform::Process& player) {
    // Without the test for 0, an unknown window could match an entry whose id is 0.
    return pid != 0 && player.Pid() == pid;
  });
  if (ours == players_.end()) return false;
  ours->End(0);
  players_.erase(ours);
  // The player is already out of the list, so this also drops the windows noted for it.
  ForgetEnded();
  return true;
}

void StartedPlayers::EndAll() {
  for (platform::Process& player : players_) player.End(kQuitGraceMs);
  players_.clear();
  windows_.clear();
}

// A window whose player has gone is of no more use; a player the user started is never in
// players_, so its windows go too.
void StartedPlayers::ForgetEnded() {
  std::erase_if(players_, [](const platform::Process& player) { return !player.Running(); });
  // Must follow the pruning of players: if 10 has ended and 20 runs, windows noted for 10 go and
  // those for 20 stay.
  std::erase_if(windows_, [this](const Window& noted) {
    return std::none_of(players_.begin(), players_.end(),
                        [&noted](const platform::Process& player) { return player.Pid() == noted.pid; });
  });
}
