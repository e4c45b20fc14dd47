#include "platform/Posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace platform::posix {

namespace {

constexpr size_t kCopyChunk = 256 * 1024;
constexpr size_t kPageSize = 4096;
constexpr size_t kFirstReadChunk = 4096;
constexpr int kTemporaryNameAttempts = 100;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

struct DirDeleter {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// How much the rest of a regular file is likely to hold: its size, plus one byte so that the read
// which finds the end needs no larger buffer.
size_t SizeHint(int fd, size_t limit) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::min(limit, kFirstReadChunk);
  return std::min(limit, static_cast<size_t>(info.st_size) + 1);
}

std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

// A name no other writer uses: the process and a count make it unique among live writers, and a
// leftover of a dead process of the same number is simply skipped.
UniqueFd CreateTemporary(int folder, const std::string& name, std::string* temporaryName) {
  static std::atomic<unsigned> count{0};
  const std::string prefix = TemporaryPrefix(name) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *temporaryName = prefix + std::to_string(count++);
    UniqueFd file(::openat(folder, temporaryName->c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file || errno != EEXIST) return file;
  }
  return UniqueFd();
}

// The permission bits the replacement of name takes over: those of the regular file there now.
mode_t ModeToKeep(int folder, const std::string& name, mode_t newFileMode) {
  struct stat info;
  if (::fstatat(folder, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return newFileMode;
  return info.st_mode & 07777;
}

bool WriteSyncAndRename(int folder, int file, const std::string& temporaryName,
                        const std::string& name, mode_t mode, const Fill& fill) {
  return ::fchmod(file, mode) == 0 && fill(file) && ::fsync(file) == 0 &&
         ::renameat(folder, temporaryName.c_str(), folder, name.c_str()) == 0;
}

// An unnamed file in the folder: a writer killed while filling it leaves nothing behind. Invalid
// where the file system cannot make one.
UniqueFd CreateUnnamed(int folder) {
  return UniqueFd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
}

// Gives the filled unnamed file a temporary name of its own, the one moment it has a name before
// it replaces the target. Through /proc, as a link from the descriptor itself needs a privilege.
bool NameUnnamed(int folder, int file, const std::string& name, std::string* temporaryName) {
  static std::atomic<unsigned> count{0};
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  const std::string prefix = TemporaryPrefix(name) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *temporaryName = prefix + std::to_string(count++);
    if (::linkat(AT_FDCWD, self.c_str(), folder, temporaryName->c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FillSyncNameAndRename(int folder, int file, const std::string& name, mode_t mode,
                           const Fill& fill) {
  std::string temporaryName;
  if (::fchmod(file, mode) != 0 || !fill(file) || ::fsync(file) != 0 ||
      !NameUnnamed(folder, file, name, &temporaryName))
    return false;
  if (::renameat(folder, temporaryName.c_str(), folder, name.c_str()) == 0) return true;
  const int error = errno;
  ::unlinkat(folder, temporaryName.c_str(), 0);
  errno = error;
  return false;
}

}  // namespace

// ---- descriptors

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { Close(); }

int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool IsSafeComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > NAME_MAX) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// ---- reading and writing

ssize_t ReadSome(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

size_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  auto* at = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, at + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// A page-aligned buffer copies about twice as fast as a misaligned one.
bool CopyContents(int from, int to) {
  std::unique_ptr<char, FreeDeleter> buffer(
      static_cast<char*>(std::aligned_alloc(kPageSize, kCopyChunk)));
  if (!buffer) return false;
  for (;;) {
    const ssize_t got = ReadSome(from, buffer.get(), kCopyChunk);
    if (got <= 0) return got == 0;
    if (!WriteAll(to, std::string_view(buffer.get(), static_cast<size_t>(got)))) return false;
  }
}

UniqueFd OpenForReading(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

UniqueFd OpenRegularFile(const std::string& path) {
  UniqueFd file = OpenForReading(path);
  if (!file) return file;
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return UniqueFd();
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  return file;
}

// Straight into the string's own storage: the buffer lives on the heap, as the small stacks of
// worker threads want.
std::optional<std::string> ReadUpTo(int fd, size_t limit) {
  std::string bytes(SizeHint(fd, limit), '\0');
  size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(std::min(limit, 2 * bytes.size() + kFirstReadChunk));
    const ssize_t n = ReadSome(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
  const UniqueFd file = OpenRegularFile(path);
  if (!file) return std::nullopt;
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return std::nullopt;
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  // One byte more than allowed tells a file that grew past the limit while it was read.
  const size_t oneMore = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  std::optional<std::string> bytes = ReadUpTo(file.get(), oneMore);
  if (bytes && bytes->size() > maxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  return bytes;
}

// ---- inside a folder

Folder::Folder(const std::string& path)
    : fd_(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      path_(path) {}

UniqueFd Folder::Create(const std::string& name, mode_t mode) const {
  if (!IsSafeComponent(name)) {
    errno = EINVAL;
    return UniqueFd();
  }
  return UniqueFd(::openat(fd_.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool Folder::Delete(const std::string& name) const {
  if (!IsSafeComponent(name)) {
    errno = EINVAL;
    return false;
  }
  return ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

bool Folder::Sync() const { return ::fsync(fd_.get()) == 0; }

UniqueFd Folder::Replace(const std::string& name, const Fill& fill, mode_t newFileMode) const {
  if (!IsSafeComponent(name)) {
    errno = EINVAL;
    return UniqueFd();
  }
  const mode_t mode = ModeToKeep(fd_.get(), name, newFileMode);
  if (UniqueFd unnamed = CreateUnnamed(fd_.get())) {
    if (!FillSyncNameAndRename(fd_.get(), unnamed.get(), name, mode, fill)) return UniqueFd();
    if (!Sync()) return UniqueFd();
    return unnamed;
  }
  std::string temporaryName;
  UniqueFd file = CreateTemporary(fd_.get(), name, &temporaryName);
  if (!file) return file;
  if (!WriteSyncAndRename(fd_.get(), file.get(), temporaryName, name, mode, fill)) {
    const int error = errno;
    ::unlinkat(fd_.get(), temporaryName.c_str(), 0);
    errno = error;
    return UniqueFd();
  }
  // Without it a crash may still bring back the old file.
  if (!Sync()) return UniqueFd();
  return file;
}

void Folder::DeleteLeftoverTemporaries(const std::string& name) const {
  const std::string prefix = TemporaryPrefix(name);
  // A description of its own, so the listing does not move this folder's offset.
  const int listed = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  const std::unique_ptr<DIR, DirDeleter> dir(::fdopendir(listed));
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::string_view(entry->d_name).starts_with(prefix)) ::unlinkat(listed, entry->d_name, 0);
  }
}

bool ReplaceFileWith(const std::string& path, const Fill& fill, mode_t newFileMode) {
  const Folder folder(FolderOf(path));
  return folder.valid() && folder.Replace(NameOf(path), fill, newFileMode).valid();
}

bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode) {
  return ReplaceFileWith(path, [bytes](int fd) { return WriteAll(fd, bytes); }, newFileMode);
}

std::optional<std::string> LinkTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT) return current;  // a dangling link's target, to be created
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return current;
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    text.resize(static_cast<size_t>(length));
    // A relative link counts from the folder the link lies in.
    current = text.starts_with('/') ? text : FolderOf(current) + "/" + text;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace platform::posix
