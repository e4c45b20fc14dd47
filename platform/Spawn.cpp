#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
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

// The program reads and writes nothing of ours: a terminal or a pipe we were given stays ours, so
// whoever reads our output sees its end when we end, not when a player we left running does.
bool UseNullStandardStreams() {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return false;
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (dup2(null, stream) < 0) return false;
  if (null > STDERR_FILENO) close(null);
  return true;
}

// Runs between fork and exec, so only async-signal-safe calls. The child's own start failure
// travels back through a close-on-exec pipe: an exec that works closes it empty, one that fails
// writes its errno.
[[noreturn]] void ExecInChild(const char* program, char* const* argv, const char* workingDir,
                              int reportFd) {
  setsid();  // detached: the player outlives us and is not in our terminal's process group
  // Started with a standard stream closed, we may have been given one of its numbers for the pipe.
  if (reportFd <= STDERR_FILENO) reportFd = fcntl(reportFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (!UseNullStandardStreams()) ReportAndExit(reportFd);
  // Signals we hold for ourselves would stay held in the program for good: a player nobody can
  // end with a plain kill.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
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
                  const std::string& workingDir, int* startedPid) {
  if (startedPid != nullptr) *startedPid = 0;
  const std::string program = FromHere(requested);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ShellCodeFor(errno);
  // The middle process tells which process id the program got; it is not our child.
  int told[2];
  if (pipe2(told, O_CLOEXEC) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return ShellCodeFor(error);
  }
  // Double fork, so the player is not our child and no zombie is left when it ends.
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    for (int fd : {report[0], report[1], told[0], told[1]}) close(fd);
    return ShellCodeFor(error);
  }
  if (middle == 0) {
    close(report[0]);
    close(told[0]);
    const pid_t player = fork();
    if (player < 0) ReportAndExit(report[1]);
    if (player == 0) ExecInChild(program.c_str(), argv.data(), workingDir.c_str(), report[1]);
    (void)!write(told[1], &player, sizeof player);
    _exit(0);
  }
  close(report[1]);
  close(told[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int childError = 0;
  const ssize_t got = posix::ReadSome(report[0], &childError, sizeof childError);
  close(report[0]);
  pid_t player = 0;
  const bool toldPid =
      posix::ReadSome(told[0], &player, sizeof player) == static_cast<ssize_t>(sizeof player);
  close(told[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) return ShellCodeFor(childError);
  if (startedPid != nullptr && toldPid) *startedPid = player;
  return kSpawnStarted;
}

}  // namespace platform
