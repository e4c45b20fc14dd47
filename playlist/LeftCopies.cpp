#include "playlist/LeftCopies.h"

#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/Files.h"
#include "platform/ProcessStart.h"

namespace {

// Name, ".PID-TAG", then the type's ".EXT" or nothing, as TempCopyFileName makes them.
const QRegularExpression kOwnPart(QStringLiteral("\\.([1-9][0-9]{0,9})-[1-9][0-9]*$"));

// The start of a process is known to a clock tick and the wall clock may have been stepped
// since: a process counts as younger than a file only by a clear margin, and a doubt keeps the file.
constexpr std::chrono::seconds kStartMargin{2};

std::chrono::system_clock::time_point LastWritten(const struct stat& info) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Gone, or the id now belongs to a process that cannot have written the file.
bool CannotBeItsOwners(int pid, const struct stat& info) {
  const auto started = platform::ProcessStartTime(pid);
  return !started || *started > LastWritten(info) + kStartMargin;
}

bool IsLeftCopy(const std::string& name, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
  const std::vector<int> owners = CopyOwnerCandidates(QString::fromStdString(name));
  return !owners.empty() && std::all_of(owners.begin(), owners.end(),
                                        [&info](int pid) { return CannotBeItsOwners(pid, info); });
}

std::vector<std::string> NamesIn(const platform::posix::Folder& folder) {
  std::vector<std::string> names;
  DIR* listing = fdopendir(fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
  closedir(listing);
  return names;
}

}  // namespace

std::vector<int> CopyOwnerCandidates(const QString& fileName) {
  std::vector<int> pids;
  const qsizetype lastDot = fileName.lastIndexOf('.');
  for (const QString& reading : {fileName, lastDot > 0 ? fileName.left(lastDot) : QString()}) {
    const QRegularExpressionMatch own = kOwnPart.match(reading);
    if (!own.hasMatch()) continue;
    bool fits = false;
    const int pid = own.captured(1).toInt(&fits);
    if (fits) pids.push_back(pid);
  }
  return pids;
}

int DeleteLeftCopies(const std::string& tempDir) {
  const platform::posix::Folder folder(tempDir);
  if (!folder.valid()) return 0;
  int deleted = 0;
  for (const std::string& name : NamesIn(folder)) {
    struct stat info {};
    if (!platform::IsSafeComponent(name) ||
        fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (IsLeftCopy(name, info) && folder.Delete(name)) ++deleted;
  }
  return deleted;
}
