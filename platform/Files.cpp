/*
 * Looks up, creates, copies, deletes and rewrites files, leaving most of the low-level work to the
 * posix layer. New files and pipes take the same path: ClearNameFor frees the name, then
 * MadeAndWrittenDown makes the entry and notes it in the record, if there is one. CopyFileInto
 * builds on CreateOwnFileIn and tells a taken name from other failures by errno, so that value has
 * to survive on the way back.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/MadeFiles.h"

namespace platform {

namespace {

std::function<void(const std::string&)>& BeforeCreate() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

// Follows links, so a dangling link counts as missing, as does a path that cannot be examined; a
// folder counts as existing.
bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

namespace {

// What stands under the name goes when it is ours; one of another user's makes the name taken.
bool ClearNameFor(const posix::Folder& dir, const std::string& name) {
  if (!posix::IsSafeComponent(name)) {
    errno = EINVAL;
    return false;
  }
  struct stat there;
  // The link itself is examined, not its target, so the owner test and the deletion concern the
  // entry under this name. A failed look counts as a free name, and the creation that follows has
  // the last word.
  if (fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (there.st_uid != geteuid()) {
    errno = EEXIST;
    return false;
  }
  return dir.Delete(name);
}

// Written down before it is made, so that a kill in between leaves nothing unnamed in the record.
template <typename Make>
auto MadeAndWrittenDown(const posix::Folder& dir, const std::string& name, Make make) {
  MadeFiles* record = MadeFilesRecord();
  if (record != nullptr) record->Coming(dir, name);
  auto made = make();
  // Made is called only on success, so after a failure the record cannot overwrite the errno the
  // caller reads.
  if (made && record != nullptr) record->Made(dir, name);
  return made;
}

}  // namespace

posix::UniqueFd CreateOwnFileIn(const posix::Folder& dir, const std::string& name) {
  if (!ClearNameFor(dir, name)) return posix::UniqueFd();
  if (BeforeCreate()) BeforeCreate()(name);
  // Exclusive: whatever appeared under the name since is not opened either.
  return MadeAndWrittenDown(dir, name, [&] {
    return posix::UniqueFd(openat(dir.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  });
}

bool MakeOwnPipeIn(const posix::Folder& dir, const std::string& name) {
  if (!dir.valid() || !ClearNameFor(dir, name)) return false;
  // mkfifoat() fails when anything already has the name, so it needs no flag for exclusive
  // creation.
  return MadeAndWrittenDown(dir, name, [&] { return mkfifoat(dir.get(), name.c_str(), 0600) == 0; });
}

void SetBeforeCreateHook(std::function<void(const std::string& name)> hook) {
  BeforeCreate() = std::move(hook);
}

std::string PathIn(const std::string& folder, const std::string& name) {
  // "/tmp" and "/tmp/" with "a" both give "/tmp/a"; an empty folder gives plain "a", not "/a" in
  // the root.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

bool DeleteFileIn(const std::string& folder, const std::string& name) {
  const posix::Folder dir(folder);
  return dir.valid() && dir.Delete(name);
}

CopyResult CopyFileInto(const std::string& source, const std::string& folder,
                        const std::string& name) {
  // The source is opened before the target name is touched, so an unreadable source does not cost
  // an earlier copy. Its mode is then read from the open descriptor, not looked up by path again.
  const posix::UniqueFd from = posix::OpenRegularFile(source);
  struct stat info;
  if (!from || fstat(from.get(), &info) != 0) return CopyResult::Failed;
  const posix::Folder dir(folder);
  if (!dir.valid()) return CopyResult::Failed;
  posix::UniqueFd to = CreateOwnFileIn(dir, name);
  if (!to) return errno == EEXIST ? CopyResult::NameTaken : CopyResult::Failed;
  // The target stays owner-only until its contents are complete. fchmod() ignores the umask, so
  // 0664 arrives as 0664. close() is part of the test because a write error may surface only
  // there, and release() keeps the destructor from closing the descriptor again.
  const bool copied = posix::CopyContents(from.get(), to.get()) &&
                      fchmod(to.get(), info.st_mode & 07777) == 0 && close(to.release()) == 0;
  if (copied) return CopyResult::Copied;
  dir.Delete(name);
  return CopyResult::Failed;
}

bool SetReadOnly(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // For example, 0664 becomes 0444.
  return chmod(path.c_str(), info.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetNormal(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // Only the owner's bits come back: a file taken from 0664 to 0444 by SetReadOnly ends as 0644.
  return chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  return posix::ReplaceFile(path, bytes, static_cast<mode_t>(newFileMode));
}

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  return posix::ReadRegularFile(path, static_cast<size_t>(maxBytes));
}

}  // namespace platform
