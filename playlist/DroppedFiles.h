#pragma once
// What a drop from a file manager onto the grid brings: music files to add, or a list to open.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "playlist/MusicTypes.h"


// The local file of a drop of one list file (".lmb", ".m3u", ".m3u8"), as the system's bytes;
// empty for any other drop.
QByteArray DroppedListFile(const QList<QUrl>& urls);

// The music files a drop names, in its order: each dropped file that matches the patterns, and
// for a dropped folder every matching file below it, names ordered within each folder regardless
// of letter case. Hidden files and links to folders are left out: a link can lead back up the tree.
QStringList DroppedMusicFiles(const QList<QUrl>& urls);
