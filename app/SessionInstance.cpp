#include "app/SessionInstance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>

#include <utility>

#include "player/PlayerSocket.h"

namespace {

const char* const kObjectPath = "/org/tolvane/Lumbra/Session";
const char* const kInterface = "org.tolvane.Lumbra.Session";
const char* const kNamePrefix = "org.tolvane.Lumbra.Session.r";

// The running Lumbra answers from its event loop, which a long step of its own (a message box
// waiting for the user, a folder dialog) keeps going; a Lumbra that is frozen is not waited for
// longer than this.
constexpr int kAnswerTimeoutMs = 20000;
// The holder may end between our try for its name and our call; then the name is free to be
// taken.
constexpr int kClaimAttempts = 3;
// A Lumbra that has just taken the runtime folder's lock listens a moment later. A local
// connection is taken or refused at once; only a full queue of callers makes one wait.
constexpr int kConnectAttempts = 20;
constexpr int kConnectWaitMs = 1000;
constexpr unsigned long kConnectPauseMs = 100;

const char* const kLockName = "/instance.lock";
const char* const kSocketName = "/session.sock";
const char* const kAnswer = "ok";

QString ServerPath(const QString& runtimeFolder) { return runtimeFolder + QLatin1String(kSocketName); }

// The request as the bus carries it: the method's name and its list (empty for none).
QByteArray Request(const QByteArray& listFile) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << (listFile.isEmpty() ? QStringLiteral("Raise") : QStringLiteral("OpenList")) << listFile;
  return bytes;
}

bool ConnectTo(QLocalSocket& socket, const QString& path) {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectWaitMs)) return true;
    QThread::msleep(kConnectPauseMs);
  }
  return false;
}

bool AnsweredOk(QLocalSocket& socket) {
  QByteArray answer;
  while (answer.size() < qsizetype(qstrlen(kAnswer)) && socket.waitForReadyRead(kAnswerTimeoutMs))
    answer += socket.readAll();
  return answer == kAnswer;
}

// The Lumbra holding the runtime folder's lock, reached in the folder itself: it may be on
// another session bus than ours.
bool HandOverInTheFolder(const QString& runtimeFolder, const QByteArray& listFile) {
  QLocalSocket socket;
  if (!ConnectTo(socket, ServerPath(runtimeFolder))) return false;
  socket.write(Request(listFile));
  return socket.waitForBytesWritten(kAnswerTimeoutMs) && AnsweredOk(socket);
}

}  // namespace

QString SessionInstance::ServiceName(const QString& runtimeFolder) {
  const QString canonical = QFileInfo(runtimeFolder).canonicalFilePath();
  const QByteArray digest = QCryptographicHash::hash(
      (canonical.isEmpty() ? runtimeFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(kNamePrefix) + QString::fromLatin1(digest.toHex().left(16));
}

SessionInstance::Start SessionInstance::Claim(QDBusConnection bus, const QString& runtimeFolder,
                                              const QByteArray& listFile,
                                              std::unique_ptr<SessionInstance>& held) {
  const QString name = ServiceName(runtimeFolder);
  if (!bus.isConnected()) {
    std::unique_ptr<SessionInstance> instance(new SessionInstance(bus, name));
    return TakeFolder(std::move(instance), runtimeFolder, listFile, held, Start::Alone);
  }
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    std::unique_ptr<SessionInstance> instance(new SessionInstance(bus, name));
    if (instance->Register())
      return TakeFolder(std::move(instance), runtimeFolder, listFile, held, Start::First);
    instance.reset();
    if (HandOver(bus, name, listFile)) return Start::HandedOver;
    // Still held: the holder is there but does not answer, and asking again would only wait again.
    if (bus.interface()->isServiceRegistered(name).value()) break;
  }
  return Start::NoAnswer;
}

// Two Lumbras on two session buses may still share one runtime folder, and the player's socket
// in it: the folder is held by a lock as well, and a start that finds it held hands over there.
// Without a runtime folder there is nothing to share, and nothing to hold.
SessionInstance::Start SessionInstance::TakeFolder(std::unique_ptr<SessionInstance> instance,
                                                   const QString& runtimeFolder,
                                                   const QByteArray& listFile,
                                                   std::unique_ptr<SessionInstance>& held,
                                                   Start taken) {
  if (!runtimeFolder.isEmpty()) {
    instance->folderLock_ =
        platform::FileLock::Take((runtimeFolder + QLatin1String(kLockName)).toStdString());
    if (!instance->folderLock_) {
      instance.reset();  // the bus name goes before the hand-over
      return HandOverInTheFolder(runtimeFolder, listFile) ? Start::HandedOver : Start::NoAnswer;
    }
    instance->Listen(ServerPath(runtimeFolder));
  }
  held = std::move(instance);
  return taken;
}

// The socket file there is a Lumbra's that has ended: the lock was free.
void SessionInstance::Listen(const QString& path) {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) return;
  connect(server_, &QLocalServer::newConnection, this, &SessionInstance::TakeConnections);
}

void SessionInstance::TakeConnections() {
  while (QLocalSocket* caller = server_->nextPendingConnection()) {
    // Only this user's programs reach into the private folder; a peer is checked all the same.
    if (!PeerIsOurs(caller->socketDescriptor())) {
      caller->abort();
      caller->deleteLater();
      continue;
    }
    connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
    connect(caller, &QLocalSocket::readyRead, this, [this, caller] { ReadRequest(*caller); });
    if (caller->bytesAvailable() > 0) ReadRequest(*caller);
  }
}

void SessionInstance::ReadRequest(QLocalSocket& caller) {
  QDataStream in(&caller);
  in.startTransaction();
  QString method;
  QByteArray listFile;
  in >> method >> listFile;
  if (!in.commitTransaction()) return;  // the rest is still on its way
  caller.write(kAnswer);
  caller.disconnectFromServer();
  if (method == QLatin1String("OpenList") && !listFile.isEmpty())
    OpenList(listFile);
  else
    Raise();
}

SessionInstance::SessionInstance(QDBusConnection bus, QString serviceName)
    : bus_(std::move(bus)), serviceName_(std::move(serviceName)) {}

SessionInstance::~SessionInstance() {
  if (!registered_) return;
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

// The object is there before the name: a request that comes the moment the name is taken finds it.
bool SessionInstance::Register() {
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                           QDBusConnection::ExportScriptableSlots))
    return false;
  if (bus_.registerService(serviceName_)) {
    registered_ = true;
    return true;
  }
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  return false;
}

bool SessionInstance::HandOver(QDBusConnection& bus, const QString& serviceName,
                               const QByteArray& listFile) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      serviceName, QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
      listFile.isEmpty() ? QStringLiteral("Raise") : QStringLiteral("OpenList"));
  if (!listFile.isEmpty()) call << listFile;
  return bus.call(call, QDBus::Block, kAnswerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void SessionInstance::Serve(Requests requests) {
  requests_ = std::move(requests);
  serving_ = true;
  if (!listWaits_.isEmpty())
    OpenList(std::exchange(listWaits_, QByteArray()));
  else if (std::exchange(raiseWaits_, false))
    Raise();
}

// The caller is answered at once and the request carried out after: opening a list may ask the
// user something, and the caller would wait for that answer as well.
void SessionInstance::Raise() {
  if (!serving_) {
    raiseWaits_ = true;
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (requests_.raise) requests_.raise();
      },
      Qt::QueuedConnection);
}

void SessionInstance::OpenList(const QByteArray& listFile) {
  if (!serving_) {
    listWaits_ = listFile;
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, listFile] {
        if (requests_.openList) requests_.openList(listFile);
      },
      Qt::QueuedConnection);
}
