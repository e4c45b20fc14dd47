/*
 * Sets up the environment that Qt and the launched player read, and makes MP3 test sound by
 * running sox and reading back its file.
 */
#include "tests/support/SilentPlayerRun.h"

#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <string>

void PrepareSilentPlayerRun(const QString& runtimeFolder) {
  setenv("XDG_RUNTIME_DIR", runtimeFolder.toUtf8().constData(), 1);
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
  // The final 0 keeps a platform the caller has already set; the two above overwrite.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

std::string SweepMp3(const QString& path, int seconds) {
  QProcess sox;
  sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-C", "128", path, "synth",
                    QString::number(seconds), "sine", "220-880", "gain", "-12"});
  if (!sox.waitForFinished(600000) || sox.exitCode() != 0) return {};
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
