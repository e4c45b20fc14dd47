#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<FileLock> FileLock::Take(const std::string& path) {
  return Take(posix::UniqueFd(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)));
}

// flock() locks belong to the open file description, not to the process: a player started by
// the holder gets none (the descriptor is closed on exec), and the lock outlives no one.
std::optional<FileLock> FileLock::Take(posix::UniqueFd file) {
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid())
    return std::nullopt;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return FileLock(std::move(file));
}

}  // namespace platform
