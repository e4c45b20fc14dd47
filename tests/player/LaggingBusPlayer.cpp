// A player on the session bus that tells its play the way Debian 12's bus plugin for mpv does,
// for a unit test of the link: its status follows only the changes of its pause, which it looks
// at a moment after each one, comparing with what it saw the last time. A pause and a play that
// both come before it looks are no change to it. Opening a file leaves its status as it was; the
// file "plays" for a fixed time, after which it names none and says Stopped. Every address it is
// asked to open is written as a line to the file named by its first argument.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace {

constexpr int kLookDelayMs = 50;   // from a change to the moment the player looks at it
constexpr int kTrackMs = 600;      // how long any file plays

class LaggingPlayer : public QObject {
 public:
  explicit LaggingPlayer(QString openLog) : openLog_(std::move(openLog)) {
    looking_.setSingleShot(true);
    connect(&looking_, &QTimer::timeout, this, &LaggingPlayer::Look);
    track_.setSingleShot(true);
    connect(&track_, &QTimer::timeout, this, &LaggingPlayer::EndTrack);
  }

  void SetPause(bool pause) {
    pause_ = pause;
    LookSoon();
  }
  void Open(const QString& uri) {
    QFile log(openLog_);
    if (log.open(QIODevice::Append)) log.write(uri.toUtf8() + '\n');
    opening_.push_back(uri);
    LookSoon();
  }
  void Stop() {
    track_.stop();
    EndTrack();
  }

  QString Status() const { return status_; }
  QVariantMap Metadata() const {
    if (url_.isEmpty()) return {};
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/track/1"))},
            {QStringLiteral("xesam:url"), url_}};
  }

 private:
  void LookSoon() {
    if (!looking_.isActive()) looking_.start(kLookDelayMs);
  }
  // Its pause as it is now against the one it saw last, then the files it was asked to open
  // meanwhile, the last of which plays.
  void Look() {
    if (pause_ != seenPause_) {
      seenPause_ = pause_;
      status_ = pause_ ? QStringLiteral("Paused") : QStringLiteral("Playing");
    }
    if (opening_.empty()) return;
    url_ = opening_.back();
    opening_.clear();
    track_.start(kTrackMs);
  }
  void EndTrack() {
    url_.clear();
    status_ = QStringLiteral("Stopped");
  }

  const QString openLog_;
  QTimer looking_;
  QTimer track_;
  QStringList opening_;
  bool pause_ = false;
  bool seenPause_ = false;
  QString status_ = QStringLiteral("Stopped");
  QString url_;
};

class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ Identity)

 public:
  explicit RootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  QString Identity() const { return QStringLiteral("lagging"); }

 public slots:
  void Quit() { QCoreApplication::quit(); }
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)

 public:
  PlayerAdaptor(QObject* parent, LaggingPlayer& player)
      : QDBusAbstractAdaptor(parent), player_(player) {}
  QString PlaybackStatus() const { return player_.Status(); }
  QVariantMap Metadata() const { return player_.Metadata(); }

 public slots:
  void Pause() { player_.SetPause(true); }
  void Play() { player_.SetPause(false); }
  void OpenUri(const QString& uri) { player_.Open(uri); }
  void Stop() { player_.Stop(); }

 private:
  LaggingPlayer& player_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  LaggingPlayer player(QString::fromLocal8Bit(argv[1]));
  QObject root;
  new RootAdaptor(&root);
  new PlayerAdaptor(&root, player);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &root) ||
      !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.lagging")))
    return 1;
  return app.exec();
}

#include "LaggingBusPlayer.moc"
