/*
 * Writes a start script for mpv, lists the processes behind media-player names on the session bus
 * and reads back a log of opened addresses; a file that cannot be opened or a missing bus
 * interface gives an empty result.
 */
#include "tests/support/BusPlayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>

#include <vector>

std::string WriteBusPlayerScript(const QString& folder) {
  const QString path = folder + QStringLiteral("/bus-player");
  QFile script(path);
  if (!script.open(QIODevice::WriteOnly)) return std::string();
  // With exec mpv takes over the shell's process, so the process id the starter got is the
  // player's own.
  script.write(
      "#!/bin/sh\n"
      "exec mpv --idle=yes --ao=null --no-video --no-terminal \"$@\"\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path.toStdString();
}

std::vector<int> BusPlayerProcesses() {
  std::vector<int> pids;
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (bus == nullptr) return pids;
  for (const QString& name : bus->registeredServiceNames().value())
    if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.")))
      pids.push_back(static_cast<int>(bus->servicePid(name).value()));
  return pids;
}

QStringList AddressesOpened(const QString& logPath) {
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}
