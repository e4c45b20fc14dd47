#pragma once
// The player interface of the desktop's media-player protocol over the transport. Lumbra plays
// its list forwards at the player's own speed: no previous track, no seeking, no rate.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <optional>

#include "mpris/MprisControls.h"

class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanControl)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanControl)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  // Error replies go out over bus, the connection the adaptor is served on.
  PlayerAdaptor(QObject* root, MprisControls& controls, QDBusConnection bus);

  QString PlaybackStatus() const;
  double Rate() const { return 1.0; }
  QVariantMap Metadata() const;
  qlonglong Position() const;
  bool CanGoPrevious() const { return false; }
  bool CanSeek() const { return false; }
  bool CanControl() const { return true; }

  // The properties that announce their changes, as they are now.
  QVariantMap ChangingProperties() const;

 public slots:
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  // Offered by the interface, but nothing Lumbra can do: the flags above say so.
  void Previous() {}
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  // A music file on disk joins the list and plays when nothing plays; any other address is
  // refused with an error reply that says why.
  void OpenUri(const QString& uri, const QDBusMessage& call);

 private:
  MprisControls& controls_;
  QDBusConnection bus_;
};

// The trackid of a list row.
QDBusObjectPath TrackId(int row);
