#include "playlist/TapeFiles.h"

#include "playlist/PlaylistModel.h"

namespace {

bool IsEmptyList(const PlaylistModel& list) {
  return list.RowCount() == 2 && !NamesAFile(list.RowFields(1));
}

}  // namespace

PlaylistRow TapeFileRow(const QString& tapePath, const QString& size, const QString& tapeName) {
  PlaylistRow row;
  const qsizetype slash = tapePath.lastIndexOf('\\');
  const QString fileName = tapePath.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf('.');
  row.Name = dot >= 0 ? fileName.left(dot) : fileName;
  row.Type = dot >= 0 ? fileName.mid(dot + 1) : QString();
  row.Path = tapePath.left(slash + 1);
  row.Carry = QStringLiteral("Tape");
  row.Size = size;
  row.Ready = QStringLiteral("-");
  row.TapeName = tapeName;
  return row;
}

bool AddTapeFiles(PlaylistModel& list, const std::vector<TapeSelectionEntry>& entries,
                  const QString& tapeName) {
  if (entries.empty()) return false;
  std::vector<PlaylistRow> rows;
  rows.reserve(entries.size());
  for (const TapeSelectionEntry& entry : entries)
    rows.push_back(TapeFileRow(entry.Path, entry.Size, tapeName));
  if (IsEmptyList(list)) {
    list.SetRowFields(1, rows.front());
    rows.erase(rows.begin());
  }
  list.AppendRows(std::move(rows));
  return true;
}
