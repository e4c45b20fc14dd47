#pragma once
// The m3u play lists other players and file managers exchange: one file name or address a line,
// "#" lines for comments and directives (#EXTM3U, #EXTINF), names relative to the list's folder or
// absolute. ".m3u8" lists are UTF-8; an older ".m3u" is in whatever code page its maker used.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class PlaylistModel;

// ".m3u" or ".m3u8" at the end of the name, in any letter case.
bool IsM3uName(const QString& path);

// The text of an m3u list's bytes: UTF-8 when they are valid UTF-8 (a byte-order mark is dropped),
// else Latin-1 or Windows-1251, whichever the letters of the upper half look like.
QString M3uText(std::string_view bytes);

// A local file a list names: its full name, and its size as the one look at it found.
struct M3uFile {
  QString path;
  qint64 size = 0;
  // From the #EXTINF line before the file's: its title and its length, -1 when not told.
  QString title{};
  int lengthSeconds = -1;
  bool operator==(const M3uFile&) const = default;
};

// What a list names, its local files resolved against the list's folder. A list comes from
// anywhere: only regular files of the music types the disk search offers become entries, so
// neither "/etc/passwd" nor "/proc/self/mem" joins the list. Each music name is looked at once,
// with one stat(), and names of other types not at all: a long list costs little beyond reading.
struct M3uEntries {
  std::vector<M3uFile> files;  // in the list's order
  int addresses = 0;           // network addresses (http://, ... anything but file://)
  int missing = 0;             // music names with no regular file behind them
  int notMusic = 0;            // names of files of other types
  int itself = 0;              // names of the list's own file
};
// Lines end at CR LF, LF or a lone CR (lists written on old Macs).
M3uEntries DecodeM3u(std::string_view bytes, const QString& listPath);

struct EncodedM3u {
  std::string bytes;  // UTF-8, "\n" line ends
  int leftOut = 0;    // rows not on a disk: their files have no name an m3u list could give
};
// The disk rows with an #EXTINF line each (no length known: -1, the row's Name as the title);
// files below listFolder get names relative to it, so the list and its music can move together.
EncodedM3u EncodeM3u8(const PlaylistModel& list, const QString& listFolder);
