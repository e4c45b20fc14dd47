#pragma once
// What a sound file says of itself in its tags and its stream: title, artist, album, track
// number, the exact length and a cover picture. Read with TagLib, which knows the tag formats
// of every common type (ID3v1/v2, APE, Vorbis comments, FLAC, MP4, ASF, RIFF INFO).
#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct AudioTags {
  QString Title;
  QString Artist;
  QString Album;
  int Track = 0;        // 0: not told
  qint64 LengthMs = 0;  // 0: not known
  bool operator==(const AudioTags&) const = default;
};

struct AudioCover {
  QByteArray Bytes;
  QString MimeType;  // as the tag gives it; may be empty
};

// The tags of a regular file (a pipe or a device is not opened: it could wait forever or act on
// the open); none when the file is no sound file TagLib can read, by its name's type, or is too
// damaged to parse. A file without tags gives empty texts and its length.
std::optional<AudioTags> ReadAudioTags(const QString& path);

// The first picture the file's tags carry, a front cover before any other; none without one.
std::optional<AudioCover> ReadAudioCover(const QString& path);

}  // namespace platform
