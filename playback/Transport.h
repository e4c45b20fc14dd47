#pragma once
// Play, Stop, Next, Pause and Off, whoever presses them: the window's buttons and menu items
// today, the desktop's media controls as well. It tells its followers when a run starts, a track
// starts, the pause changes and a run ends.
#include <QObject>

#include "playback/PlayEngine.h"

class PlaylistModel;
class PlayView;

class Transport : public QObject, private RunEvents {
  Q_OBJECT

 public:
  Transport(PlaylistModel& list, PlayView& view, QObject* parent = nullptr);

  // Returns when the run it starts has ended (runs live inside this call, pumping events); a
  // press while a run is on is held or ignored.
  void Play();
  void Stop();
  // While a run plays: on to the next ready row. Otherwise the next row becomes current.
  void Next();
  void Pause();
  // Runs the track to its end, waits for the workers, closes the player, the tape and the window.
  void Off();

  bool Paused() const { return paused_; }

 signals:
  void RunStarted();
  void TrackStarted(int row);
  void PauseChanged(bool paused);
  void RunEnded();

 private:
  void OnRunStart() override;
  void OnTrackStart(int row) override;
  void OnTrackFollow(int row) override;
  void OnRunEnd() override;
  void SetPaused(bool paused);

  PlaylistModel& list_;
  PlayView& view_;
  bool running_ = false;
  bool paused_ = false;
};
