/*
 * Swaps the worker's copy for one that waits on a condition variable, and on destruction lets the
 * waiter leave before the mutex goes.
 */
#include "tests/fakes/HeldCopy.h"

#include "playback/DiskCopyWorker.h"

HeldCopy::HeldCopy() {
  SetDiskCopy([this](const std::string& source, const std::string& folder, const std::string& name) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      waiting_ = true;
      released_.wait(lock, [this] { return let_go_; });
      waiting_ = false;
      // Notified while the lock is held, so the destructor cannot finish its wait and destroy
      // left_ before this call is done.
      left_.notify_all();
    }
    // Nothing of this object is touched from here on: it may be gone already.
    return platform::CopyFileInto(source, folder, name);
  });
}

HeldCopy::~HeldCopy() {
  std::unique_lock<std::mutex> lock(mutex_);
  let_go_ = true;
  released_.notify_all();
  left_.wait(lock, [this] { return !waiting_; });
  SetDiskCopy(nullptr);
}

bool HeldCopy::Holding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

bool HeldCopy::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_ && !let_go_) return false;
    let_go_ = true;
  }
  released_.notify_all();
  return true;
}
