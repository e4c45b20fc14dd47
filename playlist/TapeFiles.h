#pragma once
// Rows for files chosen on a tape in the tape browser.
#include <QString>

#include <vector>

#include "playlist/PlaylistRow.h"
#include "state/TapeSelectionEntry.h"

class PlaylistModel;

// Name, Type and Path split at the last "\" and the last dot of the file's name; a name without
// a dot is all Name, with an empty Type. Medium "Tape", Ready "-": a tape file is always copied
// before it is played.
PlaylistRow TapeFileRow(const QString& tapePath, const QString& size, const QString& tapeName);

// Appends one row per entry, in the list's order; an empty list (one row without Name and Type)
// is reused. False when there was nothing to add.
bool AddTapeFiles(PlaylistModel& list, const std::vector<TapeSelectionEntry>& entries,
                  const QString& tapeName);
