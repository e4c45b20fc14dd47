#pragma once
// Lumbra on the session bus as a media player the desktop can drive (media keys, panel applets,
// playerctl): org.mpris.MediaPlayer2.lumbra, or a name of its own per process when another
// Lumbra holds that one.
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <memory>

class MprisControls;
class PlayerAdaptor;

class MprisServer : public QObject {
  Q_OBJECT

 public:
  static const char* const kObjectPath;  // /org/mpris/MediaPlayer2

  // Serves controls on the bus until destroyed; nullptr when there is no bus to serve on, or
  // no name to be found under.
  static std::unique_ptr<MprisServer> Start(MprisControls& controls, QDBusConnection bus);
  ~MprisServer() override;

  QString ServiceName() const { return serviceName_; }

 private:
  MprisServer(MprisControls& controls, QDBusConnection bus);
  bool Register();
  // Every change of the status or the track is announced, so panels need not poll.
  void AnnounceChanges();

  QDBusConnection bus_;
  QObject root_;
  PlayerAdaptor* player_;
  QVariantMap announced_;
  QString serviceName_;
};
