#pragma once
// A disk copy that the test holds: the copy worker waits inside it until the test lets it go,
// then makes the real copy. A test can watch what Stop, Off or closing do while a copy runs,
// without sleeping and without a source that blocks (the real copy refuses such sources).
#include <condition_variable>
#include <mutex>

class HeldCopy {
 public:
  HeldCopy();   // in place of the worker's copy from now on
  ~HeldCopy();  // lets a held copy go and puts the real copy back

  // True while a worker waits in the copy.
  bool Holding() const;
  // Lets the held copy go on. False while no copy has come to wait yet; true from the moment one
  // was let go.
  bool Release();

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::condition_variable left_;
  bool waiting_ = false;
  bool let_go_ = false;
};
