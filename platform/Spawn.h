#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts program detached (no shell: the arguments reach it exactly as given) with the working
// directory workingDir (empty: ours), reading from and writing to /dev/null. Returns a shell-style result: above 32 when the program was
// started, otherwise 2 (not found), 3 (a path component is not a folder), 5 (access denied),
// 8 (out of memory), 11 (not an executable), 0 (out of processes) or 1 for any other failure.
// When startedPid is given, it receives the started program's process id (0 when none started).
constexpr int kSpawnStarted = 33;
int SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir, int* startedPid = nullptr);

}  // namespace platform
