#pragma once
// Rows for files chosen on disks.
#include <QString>
#include <QStringList>

#include "playlist/PlaylistRow.h"

class PlaylistModel;

// Name, Type and Path split at the last "/" and the last dot of the file's name; a name without
// a dot is all Name, with an empty Type. Size is the full 64-bit size, "-1" when the file
// cannot be opened for reading.
PlaylistRow DiskFileRow(const QString& fullName);
// The same row for a file whose size has been looked up already.
PlaylistRow DiskFileRowOfSize(const QString& fullName, qint64 size);

// Appends one row per chosen file, in the order the dialog gives them; an empty list (one row
// without Name and Type) is reused. A file whose name a list file cannot hold is left out, and the
// user is told. False when nothing was added.
bool AddDiskFiles(PlaylistModel& list, const QStringList& chosen);
