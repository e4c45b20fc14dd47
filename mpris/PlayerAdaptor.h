#pragma once
// The player interface of the desktop's media-player protocol over the transport. Lumbra plays
// its list forwards at the player's own speed: no previous track and no rate; it moves within a
// track where the track can be moved in, and sets the player's volume.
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
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  // Error replies go out over bus, the connection the adaptor is served on.
  PlayerAdaptor(QObject* root, MprisControls& controls, QDBusConnection bus);

  QString PlaybackStatus() const;
  double Rate() const { return 1.0; }
  QVariantMap Metadata() const;
  qlonglong Position() const;
  bool CanGoPrevious() const { return false; }
  bool CanSeek() const { return controls_.CanSeek(); }
  double Volume() const { return controls_.Volume(); }
  // Taken in later from the window's loop, as the presses are.
  void SetVolume(double volume);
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
  // Within the track that plays: a move back past its start goes to its start, and a place is
  // taken only for the track it names and within its length, as the protocol asks. Seeked tells
  // where the track went.
  void Seek(qlonglong offsetUs);
  void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
  // A music file on disk joins the list and plays when nothing plays; any other address is
  // refused with an error reply that says why.
  void OpenUri(const QString& uri, const QDBusMessage& call);

 signals:
  void Seeked(qlonglong Position);

 private:
  MprisControls& controls_;
  QDBusConnection bus_;
};

// The trackid of a list row.
QDBusObjectPath TrackId(int row);
