#include "tests/support/BlockingSource.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool BlockingSource::MakeAt(const QString& path) {
  path_ = path;
  released_ = false;
  QFile::remove(path_);
  return mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
}

bool BlockingSource::Release() {
  if (released_) return true;
  // Without blocking: with no reader there yet, the open fails instead of waiting for one.
  const int writer = open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return false;
  close(writer);
  released_ = true;
  return true;
}
