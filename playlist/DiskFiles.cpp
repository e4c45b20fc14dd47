#include "playlist/DiskFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "playlist/StringGrid.h"

namespace {

// Non-blocking, so a named pipe typed into the dialog cannot hang the window waiting for a writer.
QString SizeText(const QString& fullName) {
  const int fd = open(fullName.toStdString().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return QStringLiteral("-1");
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  close(fd);
  return known ? QString::number(static_cast<qint64>(info.st_size)) : QStringLiteral("-1");
}

bool IsEmptyList(const StringGrid& grid) {
  return grid.RowCount() == 2 && grid.Cells(FieldName, 1).isEmpty() &&
         grid.Cells(FieldType, 1).isEmpty();
}

}  // namespace

PlaylistRow DiskFileRow(const QString& fullName) {
  PlaylistRow row;
  const qsizetype slash = fullName.lastIndexOf('/');
  const qsizetype dot = fullName.lastIndexOf('.');
  if (dot >= 0 && dot > slash) {
    row.Name = fullName.mid(slash + 1, dot - slash - 1);
    row.Type = fullName.mid(dot + 1);
    row.Path = fullName.left(slash + 1);
  }
  row.Carry = QStringLiteral("Disk");
  row.Size = SizeText(fullName);
  row.Ready = IsVvs(row) ? QStringLiteral("-") : QStringLiteral("+");
  return row;
}

bool AddDiskFiles(StringGrid& grid, const QStringList& chosen) {
  if (chosen.isEmpty()) return false;
  std::vector<PlaylistRow> rows;
  rows.reserve(chosen.size());
  for (const QString& name : chosen) rows.push_back(DiskFileRow(name));
  if (IsEmptyList(grid)) {
    grid.SetRowFields(1, rows.front());
    rows.erase(rows.begin());
  }
  grid.AppendRows(std::move(rows));
  return true;
}
