#include "playlist/DroppedFiles.h"

#include <QDir>
#include <QFileInfo>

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
    if (entry.isDir() && !entry.isSymLink())
      AddFolder(entry.filePath(), files);
    else if (IsMusicFile(entry))
      files << entry.filePath();
  }
}

}  // namespace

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
    if (dropped.isDir())
      AddFolder(dropped.absoluteFilePath(), files);
    else if (IsMusicFile(dropped))
      files << dropped.absoluteFilePath();
  }
  return files;
}
