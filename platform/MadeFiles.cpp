#include "platform/MadeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace platform {

namespace {

const char* const kRecordPrefix = "made-";
// A record between its making and its lock: not yet under a name a clearing looks for.
const char* const kUnlockedPrefix = ".made-";
constexpr size_t kRecordLimitBytes = 64ull * 1024 * 1024;
constexpr int kNameAttempts = 100;
// The kernel stamps a change with a clock that may lag the one read before it by a tick.
constexpr std::chrono::milliseconds kStampMargin{100};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex.empty() ? "-" : hex;
}

std::optional<std::string> FromHex(const std::string& hex) {
  if (hex == "-") return std::string();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t at = 0; at < hex.size(); at += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + at, "%2x", &value) != 1) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

std::string RandomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<unsigned> count{0};
    const unsigned fallback = static_cast<unsigned>(getpid()) * 7919u + count++;
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(fallback >> (i * 5));
  }
  std::string suffix;
  for (const unsigned char byte : random) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

struct Entry {
  bool made = false;
  // made: what the thing is on the disk
  unsigned long long dev = 0, ino = 0, uid = 0;
  // coming: when it was about to be made, and the folder it was to be made in
  long long seconds = 0, nanoseconds = 0;
  unsigned long long folderDev = 0, folderIno = 0;
  std::string folder, name;

  std::string Key() const { return folder + '\0' + name; }
};

std::vector<Entry> ParseRecord(const std::string& text) {
  std::vector<Entry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, folderHex, nameHex;
    Entry entry;
    words >> kind;
    if (kind == "made") {
      entry.made = true;
      words >> entry.dev >> entry.ino >> entry.uid;
    } else if (kind == "coming") {
      words >> entry.seconds >> entry.nanoseconds >> entry.folderDev >> entry.folderIno;
    } else {
      continue;
    }
    words >> folderHex >> nameHex;
    const std::optional<std::string> folder = FromHex(folderHex);
    const std::optional<std::string> name = FromHex(nameHex);
    // A line cut short by a kill is no entry.
    if (!words || !folder || !name || !posix::IsSafeComponent(*name)) continue;
    entry.folder = *folder;
    entry.name = *name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A folder of our own that we made: everything in it is ours.
bool DeleteFolder(int parent, const std::string& name, const struct stat& expected) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  DIR* listing = ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev &&
                         info.st_ino == expected.st_ino
                     ? ::fdopendir(fd)
                     : nullptr;
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* inside = ::readdir(listing)) {
    const std::string entry = inside->d_name;
    if (entry != "." && entry != "..") ::unlinkat(::dirfd(listing), entry.c_str(), 0);
  }
  ::closedir(listing);
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Delete(int folder, const std::string& name, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return DeleteFolder(folder, name, info);
  return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool IsWhatWasMade(const Entry& entry, const struct stat& info) {
  return info.st_dev == entry.dev && info.st_ino == entry.ino && info.st_uid == entry.uid;
}

// Written down as coming, and the record was cut before it was made: only a thing of ours of the
// kinds we make, in that very folder, and made (or changed) no earlier than it was written down.
bool IsWhatWasComing(const Entry& entry, int folder, const struct stat& info) {
  struct stat folderInfo {};
  if (::fstat(folder, &folderInfo) != 0 || folderInfo.st_dev != entry.folderDev ||
      folderInfo.st_ino != entry.folderIno)
    return false;
  if (info.st_uid != ::geteuid()) return false;
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
  const auto changed = std::chrono::seconds(info.st_ctim.tv_sec) +
                       std::chrono::nanoseconds(info.st_ctim.tv_nsec);
  const auto written = std::chrono::seconds(entry.seconds) +
                       std::chrono::nanoseconds(entry.nanoseconds);
  return changed + kStampMargin >= written;
}

// The latest first: what was made in a folder of ours goes before the folder.
int ClearEntries(const std::vector<Entry>& entries) {
  std::set<std::string> made;
  for (const Entry& entry : entries)
    if (entry.made) made.insert(entry.Key());
  int deleted = 0;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (!entry->made && made.count(entry->Key()) != 0) continue;
    const posix::Folder folder(entry->folder);
    struct stat info {};
    if (!folder.valid() ||
        ::fstatat(folder.get(), entry->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    const bool same = entry->made ? IsWhatWasMade(*entry, info)
                                  : IsWhatWasComing(*entry, folder.get(), info);
    if (same && Delete(folder.get(), entry->name, info)) ++deleted;
  }
  return deleted;
}

std::vector<std::string> NamesIn(const posix::Folder& folder) {
  std::vector<std::string> names;
  const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return names;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

bool IsRecordName(const std::string& name) {
  return name.rfind(kRecordPrefix, 0) == 0 || name.rfind(kUnlockedPrefix, 0) == 0;
}

// The record under name, when its process has ended: cleared, then removed while still locked,
// so no other start clears it a second time.
int ClearRecord(const posix::Folder& folder, const std::string& name) {
  posix::UniqueFd file(
      ::openat(folder.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  const std::optional<FileLock> lock = FileLock::Take(std::move(file));
  if (!lock) return 0;
  struct stat locked {}, named {};
  // Another start may have cleared and removed it between our open and our lock.
  if (::fstat(lock->get(), &locked) != 0 ||
      ::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      locked.st_ino != named.st_ino || locked.st_dev != named.st_dev)
    return 0;
  const std::optional<std::string> text = posix::ReadUpTo(lock->get(), kRecordLimitBytes);
  const int deleted = text ? ClearEntries(ParseRecord(*text)) : 0;
  folder.Delete(name);
  return deleted;
}

void StampNow(std::ostringstream& line) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  line << now.tv_sec << ' ' << now.tv_nsec;
}

std::unique_ptr<MadeFiles>& KeptRecord() {
  static std::unique_ptr<MadeFiles> record;
  return record;
}

}  // namespace

std::unique_ptr<MadeFiles> MadeFiles::Open(const std::string& recordFolder) {
  posix::Folder folder(recordFolder);
  if (!folder.valid()) return nullptr;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string suffix = RandomSuffix();
    const std::string unlocked = kUnlockedPrefix + suffix;
    const std::string name = kRecordPrefix + suffix;
    posix::UniqueFd file(::openat(folder.get(), unlocked.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND,
                                  0600));
    if (!file) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::optional<FileLock> lock = FileLock::Take(std::move(file));
    // A clearing by another start got to it first (and removes it): a name of its own again.
    if (!lock) continue;
    // Renamed only once locked: a clearing that finds it under its name finds it locked.
    if (::renameat(folder.get(), unlocked.c_str(), folder.get(), name.c_str()) != 0) {
      folder.Delete(unlocked);
      return nullptr;
    }
    return std::unique_ptr<MadeFiles>(new MadeFiles(std::move(folder), name, std::move(*lock)));
  }
  return nullptr;
}

MadeFiles::MadeFiles(posix::Folder recordFolder, std::string name, FileLock lock)
    : recordFolder_(std::move(recordFolder)), name_(std::move(name)), lock_(std::move(lock)) {}

MadeFiles::~MadeFiles() { recordFolder_.Delete(name_); }

void MadeFiles::Coming(const posix::Folder& folder, const std::string& name) {
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return;
  std::ostringstream line;
  line << "coming ";
  StampNow(line);
  line << ' ' << info.st_dev << ' ' << info.st_ino << ' ' << Hex(folder.path()) << ' ' << Hex(name)
       << '\n';
  Write(line.str());
}

void MadeFiles::Made(const posix::Folder& folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  std::ostringstream line;
  line << "made " << info.st_dev << ' ' << info.st_ino << ' ' << info.st_uid << ' '
       << Hex(folder.path()) << ' ' << Hex(name) << '\n';
  Write(line.str());
}

// One write per line on a file opened for appending: a kill leaves whole lines and at most one
// cut short, which reading skips.
void MadeFiles::Write(const std::string& line) {
  const std::lock_guard<std::mutex> hold(writing_);
  (void)posix::WriteAll(lock_.get(), line);
}

int MadeFiles::ClearOwn() {
  std::optional<std::string> text;
  {
    const std::lock_guard<std::mutex> hold(writing_);
    if (::lseek(lock_.get(), 0, SEEK_SET) != 0) return 0;
    text = posix::ReadUpTo(lock_.get(), kRecordLimitBytes);
  }
  return text ? ClearEntries(ParseRecord(*text)) : 0;
}

int MadeFiles::ClearLeft(const std::string& recordFolder) {
  const posix::Folder folder(recordFolder);
  if (!folder.valid()) return 0;
  int deleted = 0;
  for (const std::string& name : NamesIn(folder))
    if (IsRecordName(name)) deleted += ClearRecord(folder, name);
  return deleted;
}

void KeepMadeFilesRecord(std::unique_ptr<MadeFiles> record) { KeptRecord() = std::move(record); }

MadeFiles* MadeFilesRecord() { return KeptRecord().get(); }

namespace {

// Only the owner can add or replace a name in it.
bool OnlyOursToWrite(const posix::Folder& folder) {
  struct stat info {};
  return ::fstat(folder.get(), &info) == 0 && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string PrivateFolderIn(const std::string& parent, const std::string& prefix) {
  const posix::Folder folder(parent);
  if (!folder.valid() || OnlyOursToWrite(folder)) return parent;
  MadeFiles* record = MadeFilesRecord();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = prefix + RandomSuffix();
    if (record != nullptr) record->Coming(folder, name);
    if (::mkdirat(folder.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return parent;
    }
    if (record != nullptr) record->Made(folder, name);
    return parent + (parent.empty() || parent.back() == '/' ? "" : "/") + name + "/";
  }
  return parent;
}

}  // namespace platform
