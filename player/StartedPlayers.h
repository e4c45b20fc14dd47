#pragma once
// The players Lumbra started, whichever link started them, so that one that stops answering or
// outlives the program can be ended, and a player the user started is never touched. Each link
// tells it the process behind every window it finds.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "player/PlayerHandle.h"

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
  // window reaches the process pid (as it was found: kept after the player goes silent).
  void NoteWindow(PlayerHandle window, int pid);
  // The process behind window when it was found, 0 for a window never noted.
  int ProcessOf(PlayerHandle window) const;
  // Ends the player behind window at once when it is one of ours: one that has stopped
  // answering cannot be asked to quit. True when it was ours and has gone.
  bool EndIfStartedHere(PlayerHandle window);
  // Ends every one that is still there a moment after it was asked to quit.
  void EndAll();

 private:
  struct Window {
    PlayerHandle window;
    int pid;
  };

  void ForgetEnded();

  std::vector<platform::Process> players_;
  std::vector<Window> windows_;
};
