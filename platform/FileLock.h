#pragma once
// A lock that tells whether a process still runs, however far away its id is (another PID
// namespace, an id given out again): a lock on a file, held by an open file description, which
// the kernel lets go the moment the process ends, by a kill or a crash as well. Process ids say
// nothing of the kind.
#include <optional>
#include <string>

#include "platform/Posix.h"

namespace platform {

class FileLock {
 public:
  // Takes the lock on the file at path, made owner-only if missing; a link there is refused.
  // nullopt when another holds it, or the file cannot be opened as a regular file of this user.
  static std::optional<FileLock> Take(const std::string& path);
  // The same for a file already open.
  static std::optional<FileLock> Take(posix::UniqueFd file);

  // The locked file's descriptor; the lock goes with it.
  int get() const { return file_.get(); }

 private:
  explicit FileLock(posix::UniqueFd file) : file_(std::move(file)) {}
  posix::UniqueFd file_;
};

}  // namespace platform
