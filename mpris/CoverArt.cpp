/*
 * Copies the picture from a sound file's tags into a cache file named by its digest, and answers
 * an empty string when a step on the way fails.
 */
#include "mpris/CoverArt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "platform/AudioTags.h"

namespace {

// A tag may claim a picture of any size; a cover beyond this is no cover a panel shows.
constexpr qsizetype kMaxCoverBytes = 16 * 1024 * 1024;

// Either the tag's type or the leading bytes decide, so a PNG tagged image/jpeg still gets png;
// whatever matches neither test is named jpg.
QString Extension(const platform::AudioCover& cover) {
  if (cover.MimeType.endsWith(QLatin1String("png")) || cover.Bytes.startsWith("\x89PNG")) return "png";
  if (cover.MimeType.endsWith(QLatin1String("gif")) || cover.Bytes.startsWith("GIF8")) return "gif";
  return QStringLiteral("jpg");
}

// QSaveFile puts the bytes under the final name only at commit, so a short write leaves no partial
// picture there.
bool Write(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

QString CoverArtFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/lumbra/covers");
}

QString CoverArtUrl(const QString& soundFile) {
  const std::optional<platform::AudioCover> cover = platform::ReadAudioCover(soundFile);
  if (!cover || cover->Bytes.size() > kMaxCoverBytes) return QString();
  const QString folder = CoverArtFolder();
  if (!QDir().mkpath(folder)) return QString();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(cover->Bytes, QCryptographicHash::Sha256).toHex());
  const QString path = folder + '/' + digest + '.' + Extension(*cover);
  // Write commits whole files only, so finding one under this digest is enough to skip writing.
  if (!QFileInfo(path).isFile() && !Write(path, cover->Bytes)) return QString();
  return QUrl::fromLocalFile(path).toString();
}
