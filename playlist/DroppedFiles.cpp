#include "playlist/DroppedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "playlist/ListFile.h"
#include "playlist/M3uList.h"

namespace {

bool IsMusicFile(const QFileInfo& file) { return file.isFile() && IsMusicFileName(file.fileName()); }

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

QByteArray DroppedListFile(const QList<QUrl>& urls) {
  if (urls.size() != 1) return QByteArray();
  const QByteArray path = LocalPathOf(urls.first());
  struct stat status {};
  const bool isFile = !path.isEmpty() && ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
  return isFile && IsListFile(QFile::decodeName(path)) ? path : QByteArray();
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
