#include "platform/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/Posix.h"

extern char** environ;

namespace platform {

namespace {

int ShellCodeFor(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case ENOEXEC: return 11;
    case EAGAIN: return 0;  // out of processes: the system's resources
    default: return 1;
  }
}

[[noreturn]] void ReportAndExit(int reportFd) {
  int error = errno;
  (void)!write(reportFd, &error, sizeof error);
  _exit(127);
}

// Runs between fork and exec, so only async-signal-safe calls. The child's own start failure
// travels back through a close-on-exec pipe: an exec that works closes it empty, one that fails
// writes its errno.
[[noreturn]] void ExecInChild(const char* program, char* const* argv, const char* workingDir,
                              int reportFd) {
  setsid();  // detached: the player outlives us and is not in our terminal's process group
  if (*workingDir && chdir(workingDir) != 0) ReportAndExit(reportFd);
  execve(program, argv, environ);
  ReportAndExit(reportFd);
}

// A relative path names a file from where we are, not from the working folder the child moves to.
std::string FromHere(const std::string& program) {
  if (program.empty() || program.front() == '/') return program;
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  return error ? program : (here / program).string();
}

}  // namespace

int SpawnDetached(const std::string& requested, const std::vector<std::string>& args,
                  const std::string& workingDir) {
  const std::string program = FromHere(requested);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ShellCodeFor(errno);
  // Double fork, so the player is not our child and no zombie is left when it ends.
  const pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return ShellCodeFor(errno);
  }
  if (middle == 0) {
    close(report[0]);
    const pid_t player = fork();
    if (player < 0) ReportAndExit(report[1]);
    if (player == 0) ExecInChild(program.c_str(), argv.data(), workingDir.c_str(), report[1]);
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int childError = 0;
  const ssize_t got = posix::ReadSome(report[0], &childError, sizeof childError);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) return ShellCodeFor(childError);
  return kSpawnStarted;
}

}  // namespace platform
