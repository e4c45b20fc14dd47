/*
 * Keeps a process handle for each player started here, so that only these can be ended through it.
 * Start adds to the list, EndNow and EndAll take from it, and ended processes are dropped at the
 * next Start or RunningPids.
 */
#include "winamp/StartedPlayers.h"

#include <algorithm>

#include "platform/Spawn.h"

int StartedPlayers::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workingDir) {
  int pid = 0;
  const int code = platform::SpawnDetached(program, args, workingDir, &pid);
  ForgetEnded();
  if (pid > 0) players_.emplace_back(pid);
  return code;
}

std::vector<int> StartedPlayers::RunningPids() {
  ForgetEnded();
  std::vector<int> pids;
  for (const platform::Process& player : players_) pids.push_back(player.Pid());
  return pids;
}

// Does not drop ended players first, so it can still be true for one that has just exited.
bool StartedPlayers::Holds(int pid) const {
  return std::any_of(players_.begin(), players_.end(),
                     [pid](const platform::Process& player) { return player.Pid() == pid; });
}

void StartedPlayers::EndNow(int pid) {
  const auto ours = std::find_if(players_.begin(), players_.end(),
                                 [pid](const platform::Process& player) { return player.Pid() == pid; });
  if (ours == players_.end()) return;
  // Zero grace: this player gets no time to quit by itself.
  ours->End(0);
  players_.erase(ours);
}

void StartedPlayers::EndAll() {
  for (platform::Process& player : players_) player.End(kQuitGraceMs);
  players_.clear();
}

void StartedPlayers::ForgetEnded() {
  std::erase_if(players_, [](const platform::Process& player) { return !player.Running(); });
}
