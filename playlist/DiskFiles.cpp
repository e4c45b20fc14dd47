#include "playlist/DiskFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SharedRuns.h"
#include "playlist/ListCodec.h"
#include "playlist/PlaylistModel.h"

namespace {

// Asked of the file system without opening the file: opening a named pipe waits for a writer, a
// device may act on being opened (a tape drive rewinds on close), and an open costs more than
// asking twice. The read permission is checked with the effective ids, as an open checks it.
QString SizeText(const QString& fullName) {
  const std::string path = fullName.toStdString();
  struct stat info;
  const bool readable = ::stat(path.c_str(), &info) == 0 &&
                        ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  if (!readable) return QStringLiteral("-1");
  return QString::number(static_cast<qint64>(info.st_size));
}

PlaylistRow RowOfSize(const QString& fullName, const QString& size) {
  PlaylistRow row;
  SetNameParts(row, fullName, '/');
  row.Medium = QStringLiteral("Disk");
  row.Size = size;
  row.Ready = IsVvs(row) ? QStringLiteral("-") : QStringLiteral("+");
  return row;
}

// Of adding many files, asking the file system for each one's size costs the most, one call after
// another: the rows are made in runs shared out among threads, each row in its own place.
std::vector<PlaylistRow> DiskFileRows(const QStringList& chosen) {
  constexpr qsizetype kFilesPerRun = 256;
  std::vector<PlaylistRow> rows(chosen.size());
  const std::size_t runs = (chosen.size() + kFilesPerRun - 1) / kFilesPerRun;
  platform::ShareRuns(runs, [&](const auto& nextRun, std::size_t) {
    for (std::size_t run = nextRun(); run < runs; run = nextRun()) {
      const qsizetype first = static_cast<qsizetype>(run) * kFilesPerRun;
      const qsizetype end = std::min(chosen.size(), first + kFilesPerRun);
      for (qsizetype file = first; file < end; ++file) rows[file] = DiskFileRow(chosen[file]);
    }
  });
  return rows;
}

bool CannotBeSaved(const PlaylistRow& row) { return !ListFileCanHold(row); }

// Linux allows any byte but "/" and NUL in a name; a list file cannot carry a line end in one, and
// a row that could not be saved and opened again would be lost with the next save.
void ReportRefused(std::size_t count) {
  platform::ShowMessageBox(
      QStringLiteral("Не добавлено файлов: %1. Такое имя не сохранить в списке: в нём перевод "
                     "строки или оно длиннее %2 символов.")
          .arg(count)
          .arg(kMaxListFieldChars)
          .toStdString(),
      "Внимание!", platform::Buttons::Ok);
}

}  // namespace

PlaylistRow DiskFileRow(const QString& fullName) { return RowOfSize(fullName, SizeText(fullName)); }

PlaylistRow DiskFileRowOfSize(const QString& fullName, qint64 size) {
  return RowOfSize(fullName, QString::number(size));
}

bool AddDiskFiles(PlaylistModel& list, const QStringList& chosen) {
  std::vector<PlaylistRow> rows = DiskFileRows(chosen);
  if (const std::size_t refused = std::erase_if(rows, CannotBeSaved)) ReportRefused(refused);
  if (rows.empty()) return false;
  list.AddEntries(std::move(rows));
  return true;
}
