#include "platform/Process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// How long a killed process may take to be gone; the kernel's own work, never the program's.
constexpr int kKillWaitMs = 5000;

// Called through syscall(): the C library's header for them lacks C linkage for C++.
int OpenPidfd(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

Process::Process(int pid) : pid_(pid), pidfd_(pid > 0 ? OpenPidfd(pid) : -1) {}

Process::~Process() {
  if (pidfd_ >= 0) close(pidfd_);
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pidfd_(std::exchange(other.pidfd_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = std::exchange(other.pid_, 0);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

bool Process::Running() const { return pidfd_ >= 0 && !WaitForExit(0); }

// A pidfd turns readable once its process has ended.
bool Process::WaitForExit(int timeoutMs) const {
  pollfd watch{pidfd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&watch, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

void Process::Signal(int signal) const { syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0); }

void Process::End(int graceMs) {
  if (!Running() || WaitForExit(graceMs)) return;
  // A stopped process takes no other signal until it is continued; SIGKILL it takes anyway, but
  // continuing it first lets its threads see the end rather than wake into it later.
  Signal(SIGCONT);
  Signal(SIGKILL);
  WaitForExit(kKillWaitMs);
}

}  // namespace platform
