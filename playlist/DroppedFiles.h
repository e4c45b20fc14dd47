#pragma once
// What a drop from a file manager onto the grid brings: music files to add, or a list to open.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The name patterns of the music files the open dialog offers ("*.mp3", ...).
const QStringList& MusicFilePatterns();
// Whether the last name of a path matches one of those patterns, in any letter case.
bool IsMusicFileName(const QString& path);

// The local file of a drop of one list file (".lmb", ".m3u", ".m3u8"); empty for any other drop.
QString DroppedListFile(const QList<QUrl>& urls);

// The music files a drop names, in its order: each dropped file that matches the patterns, and
// for a dropped folder every matching file below it, names ordered within each folder regardless
// of letter case. Hidden files and links to folders are left out: a link can lead back up the tree.
QStringList DroppedMusicFiles(const QList<QUrl>& urls);
