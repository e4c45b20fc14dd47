#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

int CreateFileIn(const std::string& folder, const std::string& name) {
  const posix::Folder dir(folder);
  return dir.valid() ? dir.Create(name).release() : -1;
}

bool DeleteFileIn(const std::string& folder, const std::string& name) {
  const posix::Folder dir(folder);
  return dir.valid() && dir.Delete(name);
}

bool CopyFileInto(const std::string& source, const std::string& folder, const std::string& name) {
  // An open that may wait: copies run on a worker, and a pipe in the source's place holds the copy
  // until the pipe has a writer (the tests keep a copy busy that way); then it is refused.
  const posix::UniqueFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!from || fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const posix::Folder dir(folder);
  if (!dir.valid()) return false;
  posix::UniqueFd to = dir.Create(name);
  if (!to) return false;
  const bool copied = posix::CopyContents(from.get(), to.get()) &&
                      fchmod(to.get(), info.st_mode & 07777) == 0 && close(to.release()) == 0;
  if (!copied) dir.Delete(name);
  return copied;
}

bool SetReadOnly(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return chmod(path.c_str(), info.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetNormal(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  return posix::ReplaceFile(path, bytes, static_cast<mode_t>(newFileMode));
}

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  return posix::ReadRegularFile(path, static_cast<size_t>(maxBytes));
}

}  // namespace platform
