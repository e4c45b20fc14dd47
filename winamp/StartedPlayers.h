#pragma once
// The players one link started, so that it can end them when they stop answering or the program
// ends, and never touches a player the user started.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Process.h"

class StartedPlayers {
 public:
  // How long a player that was asked to quit may take before it is ended.
  static constexpr int kQuitGraceMs = 1000;

  // Starts program detached; a shell-style result, above 32 when it was started. startedPid, when
  // given, receives its process id (0 when none started).
  int Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& workingDir, int* startedPid = nullptr);
  // Takes a player another process started as one of ours, when pid still is the process that
  // started at startMark (see platform::ProcessStartMark).
  bool Adopt(int pid, uint64_t startMark);
  // The process ids of those still running, oldest first.
  std::vector<int> RunningPids();
  bool Holds(int pid) const;
  // Ends the one with pid at once; one that is not ours is never touched.
  void EndNow(int pid);
  // Ends every one that is still there a moment after it was asked to quit.
  void EndAll();

 private:
  void ForgetEnded();

  std::vector<platform::Process> players_;
};
