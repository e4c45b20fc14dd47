#pragma once
// A process we started and may have to end. It is held by a pidfd, so a process id that the
// system has since given to another program can never be signalled by mistake.
namespace platform {

class Process {
 public:
  // Invalid (and Running() false) when the process has already gone.
  explicit Process(int pid);
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int Pid() const { return pid_; }
  bool Running() const;
  // Gives it graceMs to end by itself (after being asked to, say); then ends it for good, a
  // stopped one included. Returns once it has gone, or the system refused to end it.
  void End(int graceMs);

 private:
  bool WaitForExit(int timeoutMs) const;
  void Signal(int signal) const;

  int pid_ = 0;
  int pidfd_ = -1;
};

}  // namespace platform
