/*
 * Runs a std::function on a new pthread, detached or joinable. Both kinds go through Create, which
 * passes a heap-held function to RunJob as the thread's raw argument. For a joinable thread,
 * started_ records that the handle still has to be joined or detached.
 */
#include "platform/Thread.h"

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// The stacks the workers ask for were sized for another system; below this the C library's own
// calls (and a sanitizer's bookkeeping) do not fit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSmallestStack = 1024 * 1024;
#else
constexpr std::size_t kSmallestStack = 64 * 1024;
#endif

void* RunJob(void* raw) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(raw));
  (*job)();
  return nullptr;
}

bool Create(pthread_t* thread, int detachState, std::function<void()> fn, std::size_t stackBytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, detachState);
  // A request of 4096 bytes becomes 65536 in a build without sanitizers.
  pthread_attr_setstacksize(&attributes, std::max(stackBytes, kSmallestStack));
  auto job = std::make_unique<std::function<void()>>(std::move(fn));
  const bool started = pthread_create(thread, &attributes, RunJob, job.get()) == 0;
  pthread_attr_destroy(&attributes);
  // RunJob owns the job now and may already have deleted it; after a failed start the unique_ptr
  // here still frees it.
  if (started) job.release();
  return started;
}

}  // namespace

bool StartThread(std::function<void()> fn, std::size_t stackBytes) {
  pthread_t thread;
  return Create(&thread, PTHREAD_CREATE_DETACHED, std::move(fn), stackBytes);
}

JoinableThread::~JoinableThread() {
  if (started_) pthread_detach(thread_);
}

bool JoinableThread::Start(std::function<void()> fn, std::size_t stackBytes) {
  // Starting again would overwrite thread_, the handle needed to join the earlier thread.
  if (started_) return false;
  started_ = Create(&thread_, PTHREAD_CREATE_JOINABLE, std::move(fn), stackBytes);
  return started_;
}

void JoinableThread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

}  // namespace platform
