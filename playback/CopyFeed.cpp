#include "playback/CopyFeed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/Files.h"

namespace {

// How often the feed looks for new bytes of the copy: the fetch tells nobody when a request has
// come in, and a request is a quarter of a second of tape or more.
constexpr int kLookMs = 50;
constexpr size_t kPourBytes = 64 * 1024;

using platform::posix::Folder;
using platform::posix::UniqueFd;

// Our own pipe under name, and nothing else.
bool IsOurPipe(const Folder& dir, const std::string& name) {
  struct stat there;
  return fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISFIFO(there.st_mode) && there.st_uid == geteuid();
}

}  // namespace

std::string CopyFeed::PipeNameFor(const std::string& copyName) { return "feed-" + copyName; }

std::unique_ptr<CopyFeed> CopyFeed::Start(const std::string& folder, const std::string& copyName,
                                          const std::string& pipeName, Progress progress) {
  const Folder dir(folder);
  if (!platform::MakeOwnPipeIn(dir, pipeName)) return nullptr;
  std::unique_ptr<CopyFeed> feed(new CopyFeed(folder, copyName, pipeName, std::move(progress)));
  // Read and write: it opens without waiting for the player, and the player's own open never
  // waits either, as a writer is there from the start until the feed ends (then the name is gone).
  feed->pipe_ = UniqueFd(openat(dir.get(), pipeName.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!feed->pipe_ || fstat(feed->pipe_.get(), &info) != 0 || !S_ISFIFO(info.st_mode) || feed->wake_ < 0)
    return nullptr;  // the destructor removes the pipe
  feed->thread_ = std::thread(&CopyFeed::Feed, feed.get());
  return feed;
}

CopyFeed::CopyFeed(const std::string& folder, const std::string& copyName,
                   const std::string& pipeName, Progress progress)
    : folder_(folder), copyName_(copyName), pipeName_(pipeName),
      pipePath_(platform::PathIn(folder, pipeName)), progress_(std::move(progress)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CopyFeed::~CopyFeed() {
  stop_ = true;
  if (wake_ >= 0) {
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  EndPipe();
  if (wake_ >= 0) close(wake_);
}

// Closing the pipe is the track's end for the player.
void CopyFeed::Feed() {
  const Folder dir(folder_);
  const UniqueFd copy(openat(dir.get(), copyName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (copy && fstat(copy.get(), &info) == 0 && S_ISREG(info.st_mode)) Pour(copy.get(), pipe_.get());
  EndPipe();
  done_ = true;
}

// Copies the copy's bytes into the pipe as they come in, until the copy will grow no more, the
// player has left, or the feed is stopped.
void CopyFeed::Pour(int from, int to) {
  std::vector<char> buffer(kPourBytes);
  while (!stop_) {
    // Asked before the bytes: a fetch that has stopped has written all it ever will.
    const Growth growth = progress_.State();
    const uint64_t fetched = progress_.Fetched();
    if (fed_ >= fetched) {
      if (growth != Growth::Growing) return;
      Wait(-1, kLookMs);
      continue;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPourBytes, fetched - fed_));
    const size_t got = platform::posix::ReadAt(from, buffer.data(), want, fed_);
    if (got == 0 || !WriteAll(to, buffer.data(), got)) return;
    fed_ += got;
  }
}

bool CopyFeed::WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0 && !stop_) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote > 0) {
      bytes += wrote;
      size -= static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EAGAIN) {
      Wait(fd, -1);  // the player has not taken what is in the pipe yet
    } else if (wrote < 0 && errno != EINTR) {
      return false;
    }
  }
  return size == 0;
}

// Sleeps until the feed is stopped, the pipe fd (if any) takes bytes again, or timeoutMs pass.
void CopyFeed::Wait(int fd, int timeoutMs) const {
  pollfd fds[2] = {{wake_, POLLIN, 0}, {fd, POLLOUT, 0}};
  poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
}

// The name goes before the last writer: a player that opened the pipe by name in between would
// wait in open() for a writer that never comes.
void CopyFeed::EndPipe() {
  RemovePipe();
  pipe_ = UniqueFd();
}

void CopyFeed::RemovePipe() {
  const Folder dir(folder_);
  if (dir.valid() && IsOurPipe(dir, pipeName_)) dir.Delete(pipeName_);
}
