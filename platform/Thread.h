#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace platform {

// Starts fn on a new detached thread whose stack is at least stackBytes (and never below the
// smallest stack that the C library and the sanitizers can live in). False when the thread could
// not be started; fn is then not run.
bool StartThread(std::function<void()> fn, std::size_t stackBytes);

// A thread whose end its owner waits for. Joining is the hand-over that every tool reading the
// program understands: what the thread wrote is then plainly the owner's to read and change.
class JoinableThread {
 public:
  JoinableThread() = default;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  // A thread still running when the owner goes (the program ending) is left to run out.
  ~JoinableThread();

  // As StartThread; false, with nothing started, while an earlier thread has not been joined.
  bool Start(std::function<void()> fn, std::size_t stackBytes);
  // Waits for the thread's end; does nothing when none was started since the last join.
  void Join();
  bool Joinable() const { return started_; }

 private:
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace platform
