#pragma once
// The m3u play lists other players and file managers exchange: one file name or address a line,
// "#" lines for comments and directives (#EXTM3U, #EXTINF), names relative to the list's folder or
// absolute. ".m3u8" lists are UTF-8; an older ".m3u" is in whatever code page its maker used.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

class PlaylistModel;

// ".m3u" or ".m3u8" at the end of the name, in any letter case.
bool IsM3uName(const QString& path);

// The text of an m3u list's bytes: UTF-8 when they are valid UTF-8 (a byte-order mark is dropped),
// else Latin-1 or Windows-1251, whichever the letters of the upper half look like.
QString M3uText(std::string_view bytes);

// What a list names, its local files resolved against the list's folder.
struct M3uEntries {
  QStringList files;  // full names of the regular files the list names, in its order
  int addresses = 0;  // network addresses (http://, ... anything but file://)
  int missing = 0;    // local names with no regular file behind them
};
M3uEntries DecodeM3u(std::string_view bytes, const QString& listFolder);

struct EncodedM3u {
  std::string bytes;  // UTF-8, "\n" line ends
  int leftOut = 0;    // rows not on a disk: their files have no name an m3u list could give
};
// The disk rows with an #EXTINF line each (no length known: -1, the row's Name as the title);
// files below listFolder get names relative to it, so the list and its music can move together.
EncodedM3u EncodeM3u8(const PlaylistModel& list, const QString& listFolder);
