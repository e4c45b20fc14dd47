// The baseline of the start-up bench: a bare widget window shown, then the program on the session
// bus under a media-player name, as Lumbra goes on the bus once its window is shown.
#include <QApplication>
#include <QDBusConnection>
#include <QObject>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(640, 480);
  window.show();
  QObject root;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &root);
  bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.baseline"));
  return app.exec();
}
