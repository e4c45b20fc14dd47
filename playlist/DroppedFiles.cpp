/*
 * Sorts the local files of a drop into music files to add or a single list file to open. Dropped
 * folders are searched recursively, and one pattern list decides what counts as music, both by
 * name test and for callers that need the patterns. Since "*.m3u" is among those patterns, a
 * single dropped .m3u can count as music as well as a list, so the order in which a caller asks
 * matters.
 */
#include "playlist/DroppedFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "playlist/M3uList.h"

namespace {

bool IsMusicFile(const QFileInfo& file) { return file.isFile() && IsMusicFileName(file.fileName()); }

// "*.mp3" -> "mp3": every pattern is a star, a dot and the type.
QSet<QString> MusicFileTypes() {
  QSet<QString> types;
  for (const QString& pattern : MusicFilePatterns()) types.insert(pattern.mid(2));
  return types;
}

bool IsListFile(const QString& name) {
  return IsM3uName(name) || name.endsWith(QLatin1String(".lmb"), Qt::CaseInsensitive);
}

void AddFolder(const QString& folder, QStringList& files) {
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& entry : entries) {
    // A link to a folder fails this test and is no regular file either, so it is dropped and the
    // recursion cannot circle.
    if (entry.isDir() && !entry.isSymLink())
      AddFolder(entry.filePath(), files);
    else if (IsMusicFile(entry))
      files << entry.filePath();
  }
}

}  // namespace

const QStringList& MusicFilePatterns() {
  // Keep the patterns in lower case: a name's type is lowered before the lookup, so an upper-case
  // pattern would never match.
  static const QStringList patterns = {
      QStringLiteral("*.mid"), QStringLiteral("*.mp3"), QStringLiteral("*.mp2"),
      QStringLiteral("*.mpg"), QStringLiteral("*.voc"), QStringLiteral("*.wav"),
      QStringLiteral("*.cda"), QStringLiteral("*.it"),  QStringLiteral("*.xm"),
      QStringLiteral("*.s3m"), QStringLiteral("*.stm"), QStringLiteral("*.mod"),
      QStringLiteral("*.dsm"), QStringLiteral("*.med"), QStringLiteral("*.far"),
      QStringLiteral("*.ult"), QStringLiteral("*.mtm"), QStringLiteral("*.669"),
      QStringLiteral("*.m3u"), QStringLiteral("*.pls"), QStringLiteral("*.asx"),
      QStringLiteral("*.vvs")};
  return patterns;
}

bool IsMusicFileName(const QString& path) {
  static const QSet<QString> types = MusicFileTypes();
  const qsizetype dot = path.lastIndexOf('.');
  // A dot before the last slash belongs to a folder: "/a.b/song" has no type.
  if (dot < 0 || path.indexOf('/', dot) >= 0) return false;
  return types.contains(path.sliced(dot + 1).toLower());
}

QString DroppedListFile(const QList<QUrl>& urls) {
  if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
  const QString name = urls.first().toLocalFile();
  return IsListFile(name) && QFileInfo(name).isFile() ? name : QString();
}

QStringList DroppedMusicFiles(const QList<QUrl>& urls) {
  QStringList files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QFileInfo dropped(url.toLocalFile());
    // A link to a folder that is itself dropped is followed, unlike links found below it. The
    // absolute path makes every path AddFolder collects absolute too.
    if (dropped.isDir())
      AddFolder(dropped.absoluteFilePath(), files);
    else if (IsMusicFile(dropped))
      files << dropped.absoluteFilePath();
  }
  return files;
}
