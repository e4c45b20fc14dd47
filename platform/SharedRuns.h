#pragma once
// Work cut into runs and shared out among the machine's threads, the calling thread among them.
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <future>
#include <system_error>
#include <vector>

namespace platform {

// The threads that share out work of this many runs: one for a single run, as starting a thread
// would cost more than it saves; never more than the machine runs at once.
inline std::size_t ThreadsForRuns(std::size_t runs) {
  const std::size_t machine = static_cast<std::size_t>(std::max(QThread::idealThreadCount(), 1));
  return std::clamp<std::size_t>(runs, 1, machine);
}

// Each thread calls threadWork(nextRun, thread) once, thread 0 being the calling one; nextRun()
// hands it the next run not yet taken, or `runs` when none is left. A thread the system holds
// back thus does not hold up the others, and a helper that cannot be started leaves its share to
// them. Returns when every run is done.
template <typename ThreadWork>
void ShareRuns(std::size_t runs, const ThreadWork& threadWork) {
  std::atomic<std::size_t> next = 0;
  const auto nextRun = [&next] { return next++; };
  std::vector<std::future<void>> helping;
  try {
    for (std::size_t thread = 1; thread < ThreadsForRuns(runs); ++thread)
      helping.push_back(
          std::async(std::launch::async, [&threadWork, &nextRun, thread] { threadWork(nextRun, thread); }));
  } catch (const std::system_error&) {
  }
  threadWork(nextRun, std::size_t{0});
  for (std::future<void>& helper : helping) helper.get();
}

}  // namespace platform
