#include "tests/support/OwnedProcesses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include "platform/Spawn.h"
#include "tests/support/ProcessState.h"
#include "player/PlayerSocket.h"

namespace {

constexpr int kSocketWaitMs = 1000;

// Sends quit to the player at socketPath when that player is pid: a player started later may
// have taken the path over, and it is not this one's to end.
bool AskToQuit(const std::string& socketPath, int pid) {
  if (socketPath.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(kSocketWaitMs) || PeerProcessId(socket.socketDescriptor()) != pid)
    return false;
  const QJsonObject quit{{"command", QJsonArray{"quit"}}};
  socket.write(QJsonDocument(quit).toJson(QJsonDocument::Compact) + '\n');
  return socket.waitForBytesWritten(kSocketWaitMs);
}

void End(platform::Process& process, const std::string& playerSocket) {
  if (!process.Running()) return;
  // A stopped player would take the request and never act on it.
  const bool asked = !ProcessStopped(process.Pid()) && AskToQuit(playerSocket, process.Pid());
  process.End(asked ? OwnedProcesses::kQuitGraceMs : 0);
}

}  // namespace

OwnedProcesses::~OwnedProcesses() { EndAll(); }

int OwnedProcesses::Spawn(const std::string& program, const std::vector<std::string>& args,
                          const std::string& playerSocket) {
  int pid = 0;
  const int result = platform::SpawnDetached(program, args, "", &pid);
  if (pid > 0) Own(pid, playerSocket);
  return result;
}

void OwnedProcesses::Own(int pid, const std::string& playerSocket) {
  owned_.push_back({platform::Process(pid), playerSocket});
}

void OwnedProcesses::EndAll() {
  for (Owned& owned : owned_) End(owned.process, owned.playerSocket);
  owned_.clear();
}
