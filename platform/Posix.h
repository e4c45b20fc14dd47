#pragma once
// The low-level file code every part of the tree stands on: Lumbra's platform layer, and the
// simulated Arvid libraries, which must not pull Qt into the programs that load them. Plain POSIX
// and the C++ standard library only.
//
// Files that come from outside are opened without blocking and must be regular files, so a named
// pipe or a device put in their place cannot hang the caller. Names inside a folder are one path
// component and are never followed as links. A file is saved by writing a temporary file beside
// it, syncing it, renaming it over the old one and syncing the folder, so a crash leaves the old
// or the new file whole.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Hands the descriptor over; this object no longer closes it.
  int release();

 private:
  void Close();
  int fd_;
};

// One path component: not empty, not "." or "..", no "/" and no NUL, at most NAME_MAX bytes.
bool IsSafeComponent(std::string_view name);

// read() that goes on after a signal: the bytes read, 0 at the end of the file, -1 with errno.
ssize_t ReadSome(int fd, void* buffer, size_t size);
// Reads from offset until size bytes are in or the file ends; the bytes read (fewer on an error,
// with errno set).
size_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
// Writes every byte, going on after signals and short writes; false with errno on an error.
bool WriteAll(int fd, std::string_view bytes);
// Copies the rest of from into to.
bool CopyContents(int from, int to);

// Opens path for reading with O_NONBLOCK, so a named pipe without a writer does not wait for one.
UniqueFd OpenForReading(const std::string& path);
// The same for a regular file only: a folder fails with EISDIR, a pipe, socket or device with
// EINVAL, anything else with open()'s errno.
UniqueFd OpenRegularFile(const std::string& path);
// The first limit bytes of the rest of the file (all of it when it is shorter); nullopt with errno.
std::optional<std::string> ReadUpTo(int fd, size_t limit);
// The content of a regular file of at most maxBytes; nullopt with errno set otherwise (as
// OpenRegularFile, and EFBIG for a file over the limit, also one that grew while it was read).
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes);

// Writes the content of a file being replaced; false abandons the replacement.
using Fill = std::function<bool(int fd)>;

// A folder opened once, so that every name used inside it is looked up in that same folder.
class Folder {
 public:
  // "" is the current folder.
  explicit Folder(const std::string& path);

  bool valid() const { return fd_.valid(); }
  int get() const { return fd_.get(); }
  // The path it was opened by.
  const std::string& path() const { return path_; }

  // Creates or truncates name for writing (a new file gets mode); a link in its place is
  // refused (ELOOP), an unsafe name too (EINVAL).
  UniqueFd Create(const std::string& name, mode_t mode = 0600) const;
  // Deletes name itself, also when it is a link.
  bool Delete(const std::string& name) const;
  bool Sync() const;

  // Replaces name atomically with what fill writes. The new file keeps the permission bits of the
  // regular file it replaces, else gets newFileMode. Returns the new file, still open, or an
  // invalid descriptor with errno when a step failed; a failed sync of the folder counts, although
  // the new file is then already in place.
  UniqueFd Replace(const std::string& name, const Fill& fill, mode_t newFileMode) const;
  // Deletes the temporary files that replacements of name left when their process was killed.
  // Only for a caller that knows no other replacement of name is under way (it holds a lock).
  void DeleteLeftoverTemporaries(const std::string& name) const;

 private:
  UniqueFd fd_;
  std::string path_;
};

// Folder::Replace for a path: the folder is the part before the last "/".
bool ReplaceFileWith(const std::string& path, const Fill& fill, mode_t newFileMode = 0644);
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode = 0644);

// The file path names once the symbolic links in its last component are followed, also when the
// last of them dangles; path itself when it is no link. nullopt with errno when a link cannot be
// read, or ELOOP after 40 of them. A save through it replaces the file the link points at and
// leaves the link a link.
std::optional<std::string> LinkTarget(const std::string& path);

// "/a/b/c" -> "/a/b" and "c"; a name without a "/" is in ".".
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace platform::posix
