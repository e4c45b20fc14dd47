/*
 * Puts the two adaptors on one bus object and claims a name for it. After that, calls from the bus
 * go straight to the adaptors, and the server's own work is the other direction: each Changed from
 * the controls is compared with what was last announced, and only the differences are sent.
 */
#include "mpris/MprisServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "mpris/MediaPlayer2Adaptor.h"
#include "mpris/MprisControls.h"
#include "mpris/PlayerAdaptor.h"

const char* const MprisServer::kObjectPath = "/org/mpris/MediaPlayer2";

namespace {

const char* const kServiceName = "org.mpris.MediaPlayer2.lumbra";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";

}  // namespace

std::unique_ptr<MprisServer> MprisServer::Start(MprisControls& controls, QDBusConnection bus) {
  if (!bus.isConnected()) return nullptr;
  // The constructor is private, so make_unique could not call it.
  std::unique_ptr<MprisServer> server(new MprisServer(controls, bus));
  if (!server->Register()) return nullptr;
  return server;
}

MprisServer::MprisServer(MprisControls& controls, QDBusConnection bus)
    : bus_(std::move(bus)), player_(new PlayerAdaptor(&root_, controls, bus_)) {
  // No pointer is kept: root_ owns this adaptor as its child, as it does player_.
  new MediaPlayer2Adaptor(&root_, controls);
  // Taken before connecting, so the first Changed announces only what differs from the state at
  // start.
  announced_ = player_->ChangingProperties();
  connect(&controls, &MprisControls::Changed, this, &MprisServer::AnnounceChanges);
}

MprisServer::~MprisServer() {
  // An empty name means Register failed and has already left nothing on the bus.
  if (serviceName_.isEmpty()) return;
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

// The plain name first; a second Lumbra takes one with its process number, as players do.
bool MprisServer::Register() {
  // The object goes up before the name, so whoever sees the name appear finds the object behind
  // it.
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), &root_, QDBusConnection::ExportAdaptors))
    return false;
  const QString plain = QString::fromLatin1(kServiceName);
  // For process 4242 the second name ends in ".lumbra.instance4242".
  for (const QString& name :
       {plain, plain + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
    if (bus_.registerService(name)) {
      serviceName_ = name;
      return true;
    }
  }
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  return false;
}

void MprisServer::AnnounceChanges() {
  const QVariantMap now = player_->ChangingProperties();
  QVariantMap changed;
  for (auto property = now.cbegin(); property != now.cend(); ++property)
    if (announced_.value(property.key()) != property.value()) changed.insert(property.key(), property.value());
  // Remembered even when nothing differs; the next comparison starts from here.
  announced_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // The last list names properties changed without their value; it is empty because the values are
  // sent.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}
