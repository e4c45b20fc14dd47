#pragma once
// Watching a running Lumbra from outside, as the desktop does: waits that sleep between looks
// (the program runs in a process of its own) and playerctl aimed at Lumbra's bus name.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

// Polls until ready() holds; false when it never did within the hang guard.
template <typename Ready>
bool WaitFor(Ready ready) {
  for (int pass = 0; pass < 600; ++pass) {
    if (ready()) return true;
    QThread::msleep(100);
  }
  return false;
}

// playerctl's answer to words, sent to Lumbra on the session bus.
inline QString PlayerCtl(const QStringList& words) {
  QProcess ctl;
  ctl.start(QStringLiteral("playerctl"),
            QStringList{QStringLiteral("-p"), QStringLiteral("lumbra")} + words);
  if (!ctl.waitForFinished(60000)) ctl.kill();
  return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
}
