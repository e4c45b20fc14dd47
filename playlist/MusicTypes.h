#pragma once
// The one table of the file types Lumbra takes for music: the disk dialog's first filter, drops
// of files and folders, m3u lists and the desktop's media controls all pick music by it.
#include <QString>
#include <QStringList>

// The types, in lower case and without the dot ("mp3", "flac", ...), in the table's order.
const QStringList& MusicFileTypes();
// The same as name patterns for a file dialog ("*.mp3", ...).
const QStringList& MusicFilePatterns();
// Whether the last name of a path ends in one of the types, in any letter case.
bool IsMusicFileName(const QString& path);
