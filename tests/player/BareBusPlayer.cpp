// A player on the session bus that says nothing of itself: it holds a media-player name, but its
// object serves none of the protocol's interfaces, so every question is answered with an error.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QObject root;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &root) ||
      !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.bare")))
    return 1;
  return app.exec();
}
