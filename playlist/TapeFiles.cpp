/*
 * Turns files chosen on a tape into play list rows and hands them to the model in one call.
 */
#include "playlist/TapeFiles.h"

#include "playlist/PlaylistModel.h"

PlaylistRow TapeFileRow(const QString& tapePath, const QString& size, const QString& tapeName) {
  PlaylistRow row;
  // Tape paths are split at backslashes whatever separator the system running the program uses.
  SetNameParts(row, tapePath, '\\');
  row.Medium = QStringLiteral("Tape");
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
  list.AddEntries(std::move(rows));
  return true;
}
