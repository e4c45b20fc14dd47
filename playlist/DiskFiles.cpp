#include "playlist/DiskFiles.h"

#include <sys/stat.h>

#include <vector>

#include "platform/Posix.h"
#include "playlist/PlaylistModel.h"

namespace {

// Non-blocking, so a named pipe typed into the dialog cannot hang the window waiting for a writer.
QString SizeText(const QString& fullName) {
  const platform::posix::UniqueFd file = platform::posix::OpenForReading(fullName.toStdString());
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0) return QStringLiteral("-1");
  return QString::number(static_cast<qint64>(info.st_size));
}

bool IsEmptyList(const PlaylistModel& list) {
  return list.RowCount() == 2 && list.Cells(FieldName, 1).isEmpty() &&
         list.Cells(FieldType, 1).isEmpty();
}

}  // namespace

PlaylistRow DiskFileRow(const QString& fullName) {
  PlaylistRow row;
  const qsizetype slash = fullName.lastIndexOf('/');
  const QString fileName = fullName.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf('.');
  row.Name = dot >= 0 ? fileName.left(dot) : fileName;
  row.Type = dot >= 0 ? fileName.mid(dot + 1) : QString();
  row.Path = fullName.left(slash + 1);
  row.Carry = QStringLiteral("Disk");
  row.Size = SizeText(fullName);
  row.Ready = IsVvs(row) ? QStringLiteral("-") : QStringLiteral("+");
  return row;
}

bool AddDiskFiles(PlaylistModel& list, const QStringList& chosen) {
  if (chosen.isEmpty()) return false;
  std::vector<PlaylistRow> rows;
  rows.reserve(chosen.size());
  for (const QString& name : chosen) rows.push_back(DiskFileRow(name));
  if (IsEmptyList(list)) {
    list.SetRowFields(1, rows.front());
    rows.erase(rows.begin());
  }
  list.AppendRows(std::move(rows));
  return true;
}
