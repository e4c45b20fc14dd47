/*
 * Wraps the POSIX file helpers for small files, turning errno into a ReadResult where the caller
 * needs to know why a read failed.
 */
#include "arvidsim/FileBytes.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/Posix.h"

namespace arvidsim {

namespace posix = platform::posix;

ReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out) {
  std::optional<std::string> bytes = posix::ReadRegularFile(path, maxBytes);
  if (bytes) {
    *out = std::move(*bytes);
    return ReadResult::Ok;
  }
  // ENOTDIR counts as missing too: part of the path is not a directory, so the file cannot exist.
  if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
  return errno == EFBIG ? ReadResult::TooLarge : ReadResult::Failed;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  return posix::ReplaceFile(path, bytes, 0644);
}

// Failures are not reported to the caller. O_APPEND puts each write at the current end of the file
// even with several writers, and O_NOFOLLOW refuses a symbolic link as the last path part.
void AppendLine(const std::string& path, std::string_view line) {
  const posix::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (file) posix::WriteAll(file.get(), std::string(line) + '\n');
}

// An empty dir becomes "/", the root, not the current directory.
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace arvidsim
