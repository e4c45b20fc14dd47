#include "app/SessionStart.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

#include <cstdlib>

#include "app/OpenAtStart.h"
#include "app/MainWindow.h"
#include "platform/MessageBox.h"
#include "playback/PlayState.h"
#include "state/GlobalState.h"
#include "player/PlayerSocket.h"

namespace {

// Two Lumbras with one runtime folder would share the player's socket there.
QString RuntimeFolder() {
  const QString socket = QString::fromStdString(PlayerSocketPath());
  if (!socket.isEmpty()) return QFileInfo(socket).path();
  return QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
}

// By bytes: the folder's name and the file's need not be valid text.
QByteArray AbsolutePath(const QByteArray& path) {
  if (path.isEmpty() || path.startsWith('/')) return path;
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return path;
  return QByteArray(folder) + '/' + path;
}

void RaiseWindow(MainWindow& window) {
  window.showNormal();
  window.raise();
  window.activateWindow();
}

// A run plays the list row by row: another list in its place would pull the rows out from under it.
void OpenOrRefuse(MainWindow& window, const QByteArray& listFile) {
  RaiseWindow(window);
  if (ProgramClosing()) return;
  if (!window.ListTakesFiles()) {
    const QString text =
        QStringLiteral("Список %1 не открыт: пока идёт воспроизведение, список не меняется.")
            .arg(QFile::decodeName(listFile));
    // The run goes on while the box is up: it is a notice, not a question held in the run's pass.
    platform::ShowNotice(text.toStdString(), "Внимание!");
    return;
  }
  if (window.MayReplaceList()) OpenListFileAtStart(listFile);
}

}  // namespace

std::optional<int> HandToRunningLumbra(const QByteArray& listAtStart,
                                       std::unique_ptr<SessionInstance>& held) {
  // The running Lumbra works in a folder of its own.
  const QByteArray listFile = AbsolutePath(listAtStart);
  switch (SessionInstance::Claim(QDBusConnection::sessionBus(), RuntimeFolder(), listFile, held)) {
    case SessionInstance::Start::Alone:
    case SessionInstance::Start::First:
      return std::nullopt;
    case SessionInstance::Start::HandedOver:
      return EXIT_SUCCESS;
    case SessionInstance::Start::NoAnswer:
      break;
  }
  platform::ShowMessageBox("Lumbra уже запущена, но не отвечает.", Global.ProgramName,
                           platform::Buttons::Ok);
  return EXIT_FAILURE;
}

SessionInstance::Requests WindowRequests(MainWindow& window) {
  return {[&window](const QByteArray& listFile) { OpenOrRefuse(window, listFile); },
          [&window] { RaiseWindow(window); }};
}
