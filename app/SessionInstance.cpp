#include "app/SessionInstance.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMetaObject>

#include <utility>

namespace {

const char* const kObjectPath = "/org/tolvane/Lumbra/Session";
const char* const kInterface = "org.tolvane.Lumbra.Session";
const char* const kNamePrefix = "org.tolvane.Lumbra.Session.r";

// The running Lumbra answers from its event loop, which a long step of its own (a message box
// waiting for the user, a folder dialog) keeps going; a Lumbra that is frozen is not waited for
// longer than this.
constexpr int kAnswerTimeoutMs = 20000;
// The holder may end between our look and our call; then its name is free to be taken.
constexpr int kClaimAttempts = 3;

}  // namespace

QString SessionInstance::ServiceName(const QString& runtimeFolder) {
  const QString canonical = QFileInfo(runtimeFolder).canonicalFilePath();
  const QByteArray digest =
      QCryptographicHash::hash((canonical.isEmpty() ? runtimeFolder : canonical).toUtf8(),
                               QCryptographicHash::Sha256);
  return QString::fromLatin1(kNamePrefix) + QString::fromLatin1(digest.toHex().left(16));
}

SessionInstance::Start SessionInstance::Claim(QDBusConnection bus, const QString& runtimeFolder,
                                              const QString& listFile,
                                              std::unique_ptr<SessionInstance>& held) {
  if (!bus.isConnected()) return Start::Alone;
  const QString name = ServiceName(runtimeFolder);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    std::unique_ptr<SessionInstance> instance(new SessionInstance(bus, name));
    if (instance->Register()) {
      held = std::move(instance);
      return Start::First;
    }
    instance.reset();
    if (HandOver(bus, name, listFile)) return Start::HandedOver;
  }
  return Start::NoAnswer;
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
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots))
    return false;
  if (bus_.registerService(serviceName_)) {
    registered_ = true;
    return true;
  }
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  return false;
}

bool SessionInstance::HandOver(QDBusConnection& bus, const QString& serviceName, const QString& listFile) {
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
    OpenList(std::exchange(listWaits_, QString()));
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
  QMetaObject::invokeMethod(this, [this] { if (requests_.raise) requests_.raise(); }, Qt::QueuedConnection);
}

void SessionInstance::OpenList(const QString& listFile) {
  if (!serving_) {
    listWaits_ = listFile;
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, listFile] { if (requests_.openList) requests_.openList(listFile); },
      Qt::QueuedConnection);
}
