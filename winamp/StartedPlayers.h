#pragma once
// The players one link started, so that it can end them when they stop answering or the program
// ends, and never touches a player the user started.
#include <string>
#include <vector>

#include "platform/Process.h"

class StartedPlayers {
 public:
  // How long a player that was asked to quit may take before it is ended.
  static constexpr int kQuitGraceMs = 1000;

  // Starts program detached; a shell-style result, above 32 when it was started.
  int Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& workingDir);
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
