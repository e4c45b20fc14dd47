#pragma once
// The media controls over the main window: its transport, its list and the player link. It
// follows the transport's runs to tell what plays, and asks the player for a track's length
// until the player knows it.
#include <QTimer>

#include "mpris/MprisControls.h"

class MainWindow;

class WindowControls : public MprisControls {
  Q_OBJECT

 public:
  explicit WindowControls(MainWindow& window);

  void Play() override;
  void TogglePause() override;
  void Stop() override;
  void Next() override;
  void Quit() override;
  void Raise() override;
  bool ListTakesFiles() const override;
  bool AddFile(const QString& path) override;

  MprisStatus Status() const override;
  std::optional<MprisTrack> Track() const override;
  qint64 PositionUs() const override;
  bool CanSeek() const override;
  bool SeekBy(qint64 offsetUs) override;
  bool SeekTo(qint64 positionUs) override;
  double Volume() const override;
  void SetVolume(double volume) override;

 private:
  void OnTrackStarted(int row);
  void OnRunEnded();
  void AskForLength();
  void OnTagsLearnt();

  MainWindow& window_;
  QTimer lengthPoll_;
  int row_ = 0;  // 0: no track plays
  qint64 lengthUs_ = 0;  // the player's
  QString artUrl_;       // the cover of the track that plays, read once at its start
};
