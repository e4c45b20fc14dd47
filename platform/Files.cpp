#include "platform/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;
constexpr std::size_t kPageSize = 4096;

// Closes a descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

int OpenFolder(const std::string& folder) {
  return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A page-aligned buffer copies about twice as fast as a misaligned one.
bool CopyContents(int from, int to) {
  std::unique_ptr<char, FreeDeleter> buffer(
      static_cast<char*>(std::aligned_alloc(kPageSize, kCopyChunk)));
  if (!buffer) return false;
  for (;;) {
    const ssize_t got = read(from, buffer.get(), kCopyChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer.get(), static_cast<std::size_t>(got))) return false;
  }
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsSafeComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > NAME_MAX) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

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
  if (!IsSafeComponent(name)) return -1;
  Fd dir(OpenFolder(folder));
  if (!dir) return -1;
  return openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0600);
}

bool DeleteFileIn(const std::string& folder, const std::string& name) {
  if (!IsSafeComponent(name)) return false;
  Fd dir(OpenFolder(folder));
  if (!dir) return false;
  return unlinkat(dir.get(), name.c_str(), 0) == 0;
}

bool CopyFileInto(const std::string& source, const std::string& folder, const std::string& name) {
  if (!IsSafeComponent(name)) return false;
  Fd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from) return false;
  struct stat info;
  if (fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  Fd dir(OpenFolder(folder));
  if (!dir) return false;
  Fd to(openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
               0600));
  if (!to) return false;
  const bool copied = CopyContents(from.get(), to.get()) &&
                      fchmod(to.get(), info.st_mode & 07777) == 0 && close(to.release()) == 0;
  if (!copied) unlinkat(dir.get(), name.c_str(), 0);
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
  struct stat old;
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode;
  const std::string folder = FolderOf(path);
  const std::string temp = NameOf(path) + ".tmp-XXXXXX";
  Fd dir(OpenFolder(folder));
  if (!dir) return false;
  std::string tempPath = folder + "/" + temp;
  Fd out(mkostemp(tempPath.data(), O_CLOEXEC));
  if (!out) return false;
  const std::string tempName = NameOf(tempPath);
  const bool written = WriteAll(out.get(), bytes.data(), bytes.size()) &&
                       fchmod(out.get(), mode) == 0 && fsync(out.get()) == 0 &&
                       close(out.release()) == 0 &&
                       renameat(dir.get(), tempName.c_str(), dir.get(), NameOf(path).c_str()) == 0;
  if (!written) {
    unlinkat(dir.get(), tempName.c_str(), 0);
    return false;
  }
  fsync(dir.get());
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  // Without blocking, so a named pipe in place of the file cannot hang the caller.
  Fd in(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return std::nullopt;
  struct stat info;
  if (fstat(in.get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return std::nullopt;
  }
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(in.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    if (content.size() + static_cast<std::size_t>(got) > maxBytes) {  // it grew while we read
      errno = EFBIG;
      return std::nullopt;
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
