#pragma once
// The processes a test starts itself (a player "the user" started, a helper it forked), ended
// when the test ends whatever its outcome: a failed assertion leaves the test body early, and a
// process left behind, a stopped player above all, would outlive the whole test run.
#include <string>
#include <vector>

#include "platform/Process.h"

class OwnedProcesses {
 public:
  // How long a player that was asked to quit may take before it is killed.
  static constexpr int kQuitGraceMs = 2000;

  OwnedProcesses() = default;
  ~OwnedProcesses();
  OwnedProcesses(const OwnedProcesses&) = delete;
  OwnedProcesses& operator=(const OwnedProcesses&) = delete;

  // Starts program as platform::SpawnDetached does and owns what it started; a player's control
  // socket, when given, is where it is asked to quit. Returns SpawnDetached's result.
  int Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& playerSocket = {});
  // Owns a process the test started some other way.
  void Own(int pid, const std::string& playerSocket = {});
  // Ends every one still there: a stopped one is continued and killed, a player that takes the
  // request quits over its socket, any other is killed.
  void EndAll();

 private:
  struct Owned {
    platform::Process process;
    std::string playerSocket;
  };

  std::vector<Owned> owned_;
};
