#pragma once
// Play-list files on disk: opening and saving them, with what went wrong told to the user. The
// bytes themselves are ListCodec's.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string>

#include "playlist/ListCodec.h"

class PlaylistModel;

std::string EncodeListFile(const PlaylistModel& list);

inline const QString kLumbraListExtension = QStringLiteral(".lmb");
// A chosen name without any dot, its folders included, gets the extension.
QString WithListExtension(const QString& name, const QString& extension = kLumbraListExtension);

// Both say what went wrong in a message box and return false on failure. A file whose reading
// stopped at an over-long field opens with the rows before it, and the user is told so; a file of
// more rows than a list holds, or one too large for the memory left, is not opened.
// A name ending in ".m3u" or ".m3u8" is an m3u list (M3uList.h): its local files open as disk rows,
// and the user is told how many entries were left out; saved, it holds the disk rows, and the user
// is told how many tape rows it could not.
bool SaveListFile(PlaylistModel& list, const QString& path);
bool OpenListFile(PlaylistModel& list, const QString& path);
// The same for a name as the system gives it (its bytes, which need not be valid text).
bool OpenListFileAt(PlaylistModel& list, const QByteArray& nativePath);

// The local file a URL names, as the system's bytes; empty for a URL of no local file.
QByteArray LocalPathOf(const QUrl& url);
