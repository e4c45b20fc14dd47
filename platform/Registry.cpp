/*
 * Keeps a tree of keys and typed values in one hive file that several processes may read and
 * write. A read goes through WithTree, which takes the State mutex, lets Current reload the cached
 * Snapshot when the file's stamp differs, and copies the answer out. A write goes through Modify,
 * which also locks a neighbouring file before it looks at the hive, runs the edit on the cached
 * tree and, if that changed something, replaces the whole file. A failed replacement drops the
 * cache. RegBatch gathers changes so that Apply writes them all at once.
 */
#include "platform/Registry.h"

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/ErrorText.h"
#include "platform/Posix.h"
#include "platform/RegistryFormat.h"

namespace platform {

namespace {

using posix::UniqueFd;

// Which file a parsed tree came from. The snapshot keeps that file open, so its inode number cannot
// be handed to a later file while we compare against it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  // Seconds and nanoseconds in one number: 5 s and 20 ns give 5000000020.
  int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Absent, Malformed and Unreadable all read as an empty tree but differ on a write: Absent is
// simply created, Malformed is moved aside first, and Unreadable stops the write, since its
// content could not be seen.
enum class HiveStatus { Absent, Good, Malformed, Unreadable };

// Settings are the user's own business.
constexpr mode_t kNewHiveMode = 0600;

struct Snapshot {
  HiveStatus status = HiveStatus::Absent;
  FileStamp stamp;
  UniqueFd file;
  // Must match the file that stamp describes; after an edit that could not be written it does not,
  // and State::Modify discards the snapshot.
  RegKey root;
  std::string problem;  // what is wrong with a malformed or unreadable file
  int error = 0;        // why an unreadable file could not be read
};

// Creates every missing folder of path, private to the user, as a settings folder should be.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 so that a leading "/" does not give an empty prefix. "/a/b" makes "/a",
  // then "/a/b": at npos substr takes the whole path, and the loop ends.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST also comes from a plain file of that name, so the last component is checked here. A
  // link to a folder passes, because stat follows it.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// Why a write failed, for the user: the file or folder and the system's reason.
std::string WriteFailure(const std::string& path, int error) { return path + ": " + ErrorText(error); }

std::string DescribeMalformed(const std::string& path, const RegParseError& error) {
  std::string where = path;
  // The line number is left out when the parser gives none above 0.
  if (error.line > 0) where += ", строка " + std::to_string(error.line);
  return where + ": " + error.what + ". Файл прочитан как пустой; перед следующей записью он будет " +
         "переименован в " + path + ".bad (или .bad.2, .bad.3…, если такой файл уже есть).";
}

// State::Modify keeps the promise made in this text by refusing every edit while the status is
// Unreadable.
std::string DescribeUnreadable(const std::string& path, int error) {
  return path + ": " + ErrorText(error) + ". Файл прочитан как пустой и не будет перезаписан.";
}

// Reads and parses the hive without changing anything on disk. Failures are recorded in the
// snapshot instead of returned, so callers always get a tree, if need be an empty one.
Snapshot LoadHive(const std::string& path) {
  Snapshot snapshot;
  snapshot.file = posix::OpenRegularFile(path);  // a pipe in its place must not hang the program
  struct stat st;
  // No file yet is a normal start: the status stays Absent, with no problem to report.
  if (!snapshot.file.valid() && errno == ENOENT) return snapshot;
  if (!snapshot.file.valid() || ::fstat(snapshot.file.get(), &st) != 0) {
    snapshot.status = HiveStatus::Unreadable;
    snapshot.error = errno;
    snapshot.problem = DescribeUnreadable(path, errno);
    return snapshot;
  }
  // The stamp is taken before the content is read. If another program changes the file in place
  // meanwhile, its new size or time no longer equals this stamp, and the next access loads it
  // again.
  snapshot.stamp = StampOf(st);
  // One byte past the limit is enough for the parser to call the file too large.
  const std::optional<std::string> bytes = posix::ReadUpTo(snapshot.file.get(), kMaxHiveFileBytes + 1);
  if (!bytes) {
    snapshot.status = HiveStatus::Unreadable;
    snapshot.error = errno;
    snapshot.problem = DescribeUnreadable(path, errno);
    return snapshot;
  }
  if (std::optional<RegParseError> error = ParseHive(*bytes, snapshot.root)) {
    snapshot.status = HiveStatus::Malformed;
    snapshot.problem = DescribeMalformed(path, *error);
    // The parser may have filled part of the tree before it met the error; half a hive must not
    // pass for the whole. The stamp and the open file stay, so the same broken file is not parsed
    // on every access.
    snapshot.root = RegKey();
    return snapshot;
  }
  snapshot.status = HiveStatus::Good;
  return snapshot;
}

// Moves a malformed hive out of the way without replacing an earlier one: "<hive>.bad", then
// "<hive>.bad.2" and so on.
bool MoveAside(const std::string& path) {
  // With ".bad" and ".bad.2" taken, the third attempt renames to ".bad.3". RENAME_NOREPLACE makes
  // the check and the rename one step, so a file that appears in between is not overwritten.
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    std::string target = path + ".bad";
    if (attempt > 1) target += "." + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == ENOENT) return true;  // nothing left to keep
    if (errno != EEXIST) return false;
  }
  // Every name is taken: errno is still EEXIST, the write fails and the malformed hive stays where
  // it is.
  return false;
}

// Replaces the hive with the text of root so that a crash leaves the old or the new file. Only
// called under the hive lock, when no other writer can be mid-write: temporary files of writers
// that were killed are cleared away first. When the folder's fsync fails, the new file is in place
// but a crash may still bring back the old one: the caller hears of a failed write and reads the
// file afresh.
bool ReplaceHive(const std::string& path, Snapshot& snapshot) {
  const posix::Folder folder(posix::FolderOf(path));
  if (!folder.valid()) return false;
  const std::string name = posix::NameOf(path);
  folder.DeleteLeftoverTemporaries(name);
  const std::string text = FormatHive(snapshot.root);
  UniqueFd file = folder.Replace(
      name, [&text](int fd) { return posix::WriteAll(fd, text); }, kNewHiveMode);
  // The stamp comes from the descriptor of the file just written, not from the path, so it
  // describes our own content. The next Matches then finds the cache current and does not parse
  // what we wrote.
  struct stat st;
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return false;
  snapshot.status = HiveStatus::Good;
  snapshot.stamp = StampOf(st);
  snapshot.file = std::move(file);
  snapshot.problem.clear();
  return true;
}

// The advisory lock every writer of one hive takes, in every process.
class HiveLock {
 public:
  // Locks a separate file because each save renames a new file over the hive: a lock on the hive
  // itself would stay with the old inode while another writer locked the new one. O_CLOEXEC keeps
  // a program started meanwhile from holding the lock on.
  explicit HiveLock(const std::string& hivePath)
      : file_(::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!file_.valid()) return;
    int result;
    // flock waits without a time limit for the other writer; a signal only restarts the wait.
    do {
      result = ::flock(file_.get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  bool Held() const { return held_; }

 private:
  UniqueFd file_;  // closing it releases the lock
  bool held_ = false;
};

std::vector<uint8_t> Bytes(const void* data, uint32_t size) {
  const auto* begin = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(begin, begin + size);
}

// Strings are stored with their closing NUL, which counts in the size: "ab" takes 3 bytes.
std::vector<uint8_t> StringBytes(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Lowest byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
std::vector<uint8_t> DwordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Type and data must both be equal for the value to count as unchanged. Returning false here is
// what spares the file a rewrite when a program saves the same settings again.
bool SetIfDifferent(RegKey& key, const RegValue& value) {
  const RegValue* old = key.Value(value.name);
  if (old && old->type == value.type && old->data == value.data) return false;
  key.SetValue(value.name, value.type, value.data);
  return true;
}

}  // namespace

// Checks a change when it is added, so that ApplyChange can rely on it: a DeleteKey path has at
// least one component, and a value has a valid name and a permitted size.
void RegBatch::Add(Kind kind, std::string_view key, RegValue value) {
  std::optional<std::vector<std::string>> path = SplitKeyPath(key);
  if (!path || (kind == Kind::DeleteKey && path->empty()) ||
      (kind == Kind::SetValue && (!IsValidValueName(value.name) || value.data.size() > kMaxValueBytes))) {
    // One bad change spoils the batch for good: Apply then refuses all of it instead of writing a
    // part.
    valid_ = false;
    return;
  }
  changes_.push_back(Change{kind, std::move(*path), std::move(value)});
}

void RegBatch::DeleteKey(std::string_view key) { Add(Kind::DeleteKey, key); }

void RegBatch::CreateKey(std::string_view key) { Add(Kind::CreateKey, key); }

void RegBatch::SetValue(std::string_view key, std::string_view name, RegType type, std::vector<uint8_t> data) {
  Add(Kind::SetValue, key, RegValue{std::string(name), type, std::move(data)});
}

void RegBatch::SetString(std::string_view key, std::string_view name, std::string_view text) {
  SetValue(key, name, RegType::Sz, StringBytes(text));
}

void RegBatch::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  SetValue(key, name, RegType::Dword, DwordBytes(value));
}

// The cache and what goes with it. Registry takes the mutex before calling Current or Modify;
// neither locks it itself.
struct Registry::State {
  std::mutex mutex;
  ProblemHandler problemHandler;
  std::optional<Snapshot> snapshot;
  // The last problem handed out, with the stamp of its file. The same fault in the same file is
  // told once, while a changed file or another message is told again.
  std::optional<std::pair<FileStamp, std::string>> reported;

  // The tree of the hive as the file is now; sets problem when the file is malformed or unreadable
  // and this has not been reported yet.
  Snapshot& Current(const std::string& path, std::string& problem) {
    if (!snapshot || !Matches(path, *snapshot)) snapshot = LoadHive(path);
    if (!snapshot->problem.empty()) {
      std::pair<FileStamp, std::string> report(snapshot->stamp, snapshot->problem);
      if (reported != report) {
        problem = snapshot->problem;
        reported = std::move(report);
      }
    }
    return *snapshot;
  }

  static bool Matches(const std::string& path, const Snapshot& snapshot) {
    struct stat st;
    // A missing file matches only a snapshot of a missing file. Other stat errors force a reload,
    // which records the reason.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT && snapshot.status == HiveStatus::Absent;
    // A hive that could not be opened has no descriptor and never matches, so each access tries it
    // again.
    return snapshot.file.valid() && StampOf(st) == snapshot.stamp;
  }

  // why says what stopped the write; it stays empty when the edit itself was refused.
  bool Modify(const std::string& path, const std::function<Edit(RegKey&)>& edit, std::string& problem,
              std::string& why) {
    const auto fail = [&why](const std::string& what, int error) {
      why = WriteFailure(what, error);
      return false;
    };
    const std::string folder = posix::FolderOf(path);
    // The folder comes first, because the lock file is created in it.
    if (!MakeFolders(folder)) return fail(folder, errno);
    const HiveLock lock(path);
    if (!lock.Held()) return fail(path + ".lock", errno);
    // Read only once the lock is held: a tree loaded earlier could lack what another process has
    // just written, and saving it would undo that write.
    Snapshot& current = Current(path, problem);
    if (current.status == HiveStatus::Unreadable) return fail(path, current.error);
    const Edit result = edit(current.root);
    // Nothing is written unless the tree changed. Unchanged counts as success, Refused as failure;
    // a malformed file is not moved aside in either case.
    if (result != Edit::Changed) return result == Edit::Unchanged;
    const bool written = (current.status != HiveStatus::Malformed || MoveAside(path)) &&
                         ReplaceHive(path, current);
    if (written) return true;
    // Before the reset, which closes the snapshot's file and could overwrite errno.
    fail(path, errno);
    snapshot.reset();  // the edit is in memory only: read the file again next time
    return false;
  }
};

Registry::Registry(std::string hiveFile) : hivePath_(std::move(hiveFile)), state_(std::make_unique<State>()) {}
Registry::~Registry() = default;
// A moved-from registry has no State left; it may only be destroyed or assigned to.
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;

std::string Registry::DefaultHivePath() {
  // A set but empty variable counts as unset. Otherwise its value is the path of the hive file
  // itself, not of a folder.
  if (const char* path = std::getenv("LUMBRA_REGISTRY"); path && *path) return path;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  const std::string configHome =
      config && config[0] == '/' ? std::string(config) : QDir::homePath().toStdString() + "/.config";
  return configHome + "/lumbra/registry.reg";
}

void Registry::SetProblemHandler(ProblemHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->problemHandler = std::move(handler);
}

// Runs read on the current tree under the mutex and returns its result by value. read must hand
// back copies, since a pointer into the tree may dangle once another thread reloads it.
template <class Read>
auto Registry::WithTree(Read read) const {
  std::string problem;
  ProblemHandler handler;
  auto result = [&] {
    std::lock_guard lock(state_->mutex);
    const RegKey& root = state_->Current(hivePath_, problem).root;
    if (!problem.empty()) handler = state_->problemHandler;
    return read(root);
  }();
  // Called after the mutex is released, so a handler that uses this registry does not deadlock on
  // it.
  if (handler) handler(problem);
  return result;
}

// edit runs under both the mutex and the hive lock, so it must work on root alone and not call the
// registry. It must also report Changed whenever it touched the tree, or the cache would differ
// from the file.
bool Registry::Modify(const std::function<Edit(RegKey& root)>& edit, std::string* why) {
  std::string problem, failure;
  ProblemHandler handler;
  bool result;
  {
    std::lock_guard lock(state_->mutex);
    result = state_->Modify(hivePath_, edit, problem, failure);
    // Overwritten on success too: an empty text with a false result means that the edit was
    // refused.
    if (why) *why = std::move(failure);
    if (!problem.empty()) handler = state_->problemHandler;
  }
  if (handler) handler(problem);
  return result;
}

bool Registry::KeyExists(std::string_view key) const {
  const auto path = SplitKeyPath(key);
  return path && WithTree([&](const RegKey& root) { return root.Find(*path) != nullptr; });
}

bool Registry::CreateKey(std::string_view key, std::string* why) {
  const auto path = SplitKeyPath(key);
  return path && Modify(
                     [&](RegKey& root) {
                       if (root.Find(*path)) return Edit::Unchanged;
                       root.FindOrAdd(*path);
                       return Edit::Changed;
                     },
                     why);
}

bool Registry::DeleteKey(std::string_view key) {
  auto path = SplitKeyPath(key);
  if (!path || path->empty()) return false;
  const std::string name = std::move(path->back());
  path->pop_back();
  // A key that does not exist makes this false, unlike in a batch, where deleting it is simply no
  // change.
  return Modify([&](RegKey& root) {
    RegKey* parent = root.Find(*path);
    return parent && parent->RemoveSubkey(name) ? Edit::Changed : Edit::Refused;
  });
}

// Each call looks at the tree afresh, so an index may name another subkey after a write in
// between.
std::optional<std::string> Registry::SubkeyName(std::string_view key, uint32_t index) const {
  const auto path = SplitKeyPath(key);
  if (!path) return std::nullopt;
  return WithTree([&](const RegKey& root) -> std::optional<std::string> {
    const RegKey* parent = root.Find(*path);
    const RegKey* subkey = parent ? parent->SubkeyAt(index) : nullptr;
    if (!subkey) return std::nullopt;
    return subkey->Name();
  });
}

// size holds the buffer's capacity on entry and the value's length on success. With a buffer of 2
// for a 4-byte dword the result is false, and size and buffer stay as they were.
bool Registry::QueryValue(std::string_view key, std::string_view name, void* buffer, uint32_t* size,
                          RegType* type) const {
  if (!size) return false;
  const std::optional<RegValue> value = Value(key, name);
  if (!value || value->data.size() > *size) return false;
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  *size = static_cast<uint32_t>(value->data.size());
  if (type) *type = value->type;
  return true;
}

std::optional<RegValue> Registry::Value(std::string_view key, std::string_view name) const {
  const auto path = SplitKeyPath(key);
  if (!path) return std::nullopt;
  return WithTree([&](const RegKey& root) -> std::optional<RegValue> {
    const RegKey* found = root.Find(*path);
    const RegValue* value = found ? found->Value(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
  });
}

std::vector<RegValue> Registry::Values(std::string_view key) const {
  const auto path = SplitKeyPath(key);
  if (!path) return {};
  return WithTree([&](const RegKey& root) {
    const RegKey* found = root.Find(*path);
    return found ? found->Values() : std::vector<RegValue>();
  });
}

bool Registry::SetValue(std::string_view key, std::string_view name, RegType type, const void* data,
                        uint32_t size) {
  const auto path = SplitKeyPath(key);
  if (!path || !IsValidValueName(name) || size > kMaxValueBytes || (!data && size > 0)) return false;
  std::vector<uint8_t> bytes = size > 0 ? Bytes(data, size) : std::vector<uint8_t>();
  const RegValue value{std::string(name), type, std::move(bytes)};
  return Modify([&](RegKey& root) {
    // FindOrAdd can add the key even though Unchanged may follow, but a new key has no such value
    // yet, so SetIfDifferent then reports a change and the key is saved with it.
    return SetIfDifferent(root.FindOrAdd(*path), value) ? Edit::Changed : Edit::Unchanged;
  });
}

bool Registry::SetValues(std::string_view key, const std::vector<RegValue>& values, std::string* why) {
  RegBatch batch;
  // All values go into one write, and one invalid name or size refuses the whole list.
  for (const RegValue& value : values) batch.SetValue(key, value.name, value.type, value.data);
  return Apply(batch, why);
}

bool Registry::SetString(std::string_view key, std::string_view name, std::string_view text) {
  const std::vector<uint8_t> bytes = StringBytes(text);
  return SetValue(key, name, RegType::Sz, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool Registry::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  const std::vector<uint8_t> bytes = DwordBytes(value);
  return SetValue(key, name, RegType::Dword, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool Registry::DeleteValue(std::string_view key, std::string_view name) {
  const auto path = SplitKeyPath(key);
  return path && Modify([&](RegKey& root) {
           RegKey* found = root.Find(*path);
           return found && found->RemoveValue(name) ? Edit::Changed : Edit::Refused;
         });
}

bool Registry::Apply(const RegBatch& batch, std::string* why) {
  if (!batch.valid_) {
    if (why) *why = "недопустимое имя или размер";
    return false;
  }
  return Modify(
      [&](RegKey& root) {
        Edit edit = Edit::Unchanged;
        // Changes run in the order they were added, so deleting a key and then setting a value in
        // it leaves the key with that value only. One real change is enough to save the tree.
        for (const RegBatch::Change& change : batch.changes_) {
          if (ApplyChange(root, change)) edit = Edit::Changed;
        }
        return edit;
      },
      why);
}

// Applies one change to the tree in memory and tells whether it altered anything; saving is left
// to Modify.
bool Registry::ApplyChange(RegKey& root, const RegBatch::Change& change) {
  switch (change.kind) {
    case RegBatch::Kind::DeleteKey: {
      // end() - 1 needs a path that is not empty, which RegBatch::Add ensures for DeleteKey.
      std::vector<std::string> parentPath(change.path.begin(), change.path.end() - 1);
      RegKey* parent = root.Find(parentPath);
      return parent && parent->RemoveSubkey(change.path.back());
    }
    case RegBatch::Kind::CreateKey:
      if (root.Find(change.path)) return false;
      root.FindOrAdd(change.path);
      return true;
    case RegBatch::Kind::SetValue:
      return SetIfDifferent(root.FindOrAdd(change.path), change.value);
  }
  return false;
}

}  // namespace platform
