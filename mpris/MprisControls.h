#pragma once
// What the desktop's media controls reach of Lumbra: the transport, the track that plays, and
// the window. The bus server speaks only to this; the program gives it the main window's, a
// unit test a fake.
#include <QObject>
#include <QString>

#include <optional>

enum class MprisStatus { Stopped, Playing, Paused };

struct MprisTrack {
  int row = 0;          // the list's row, which tells one track from the next
  QString title;
  QString url;          // the file the player plays, as a file:// URL
  qint64 lengthUs = 0;  // 0 while neither the tags nor the player tell it
  // From the file's tags; empty (0) where they are silent.
  QString artist{};
  QString album{};
  int trackNumber = 0;
  QString artUrl{};       // a file:// address of the cover

  bool operator==(const MprisTrack&) const = default;
};

class MprisControls : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A run over the list; returns when it has ended.
  virtual void Play() = 0;
  virtual void TogglePause() = 0;
  virtual void Stop() = 0;
  virtual void Next() = 0;
  // The Off command: the program winds down and ends.
  virtual void Quit() = 0;
  // Shows the main window in front.
  virtual void Raise() = 0;
  // False while a run holds the list, as it keeps the window's list commands off.
  virtual bool ListTakesFiles() const = 0;
  // Appends a music file on disk as the window's disk search adds one, and makes it the list's
  // current row; false when the list did not take it.
  virtual bool AddFile(const QString& path) = 0;

  virtual MprisStatus Status() const = 0;
  // The track being played; none while no run plays one.
  virtual std::optional<MprisTrack> Track() const = 0;
  virtual qint64 PositionUs() const = 0;

  // Whether the track being played can be moved in: not while none plays, nor while it is heard
  // from a copy that still grows.
  virtual bool CanSeek() const = 0;
  // Moves the track from where it plays, or to a place in it; false when it cannot be moved.
  virtual bool SeekBy(qint64 offsetUs) = 0;
  virtual bool SeekTo(qint64 positionUs) = 0;
  // The player's volume, 1.0 for the file as it is.
  virtual double Volume() const = 0;
  virtual void SetVolume(double volume) = 0;

 signals:
  // The status or the track (its length and tags included) may have changed.
  void Changed();
};
