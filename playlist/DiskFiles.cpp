#include "playlist/DiskFiles.h"

#include <sys/stat.h>

#include <vector>

#include "platform/MessageBox.h"
#include "platform/Posix.h"
#include "playlist/ListCodec.h"
#include "playlist/PlaylistModel.h"

namespace {

// Non-blocking, so a named pipe typed into the dialog cannot hang the window waiting for a writer.
QString SizeText(const QString& fullName) {
  const platform::posix::UniqueFd file = platform::posix::OpenForReading(fullName.toStdString());
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0) return QStringLiteral("-1");
  return QString::number(static_cast<qint64>(info.st_size));
}

PlaylistRow RowOfSize(const QString& fullName, const QString& size) {
  PlaylistRow row;
  SetNameParts(row, fullName, '/');
  row.Carry = QStringLiteral("Disk");
  row.Size = size;
  row.Ready = IsVvs(row) ? QStringLiteral("-") : QStringLiteral("+");
  return row;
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
  std::vector<PlaylistRow> rows;
  rows.reserve(chosen.size());
  for (const QString& name : chosen) rows.push_back(DiskFileRow(name));
  if (const std::size_t refused = std::erase_if(rows, CannotBeSaved)) ReportRefused(refused);
  if (rows.empty()) return false;
  list.AddEntries(std::move(rows));
  return true;
}
