#pragma once
// Beside the status line: the share of the track already played, which a click or a drag moves
// the track to, and the player's volume. It follows the run on a clock of its own; the position
// is off while the track cannot be moved in, with a tooltip that says why.
#include <QTimer>
#include <QWidget>

#include "player/PlayerHandle.h"

namespace Ui { class SeekBar; }

class SeekBar : public QWidget {
  Q_OBJECT

 public:
  explicit SeekBar(QWidget* parent = nullptr);
  ~SeekBar() override;

  // Reads the run and the player anew: the position, whether it can move, the volume.
  void Refresh();
  // The volume was changed elsewhere: read it again.
  void RereadVolume();

  // How often it follows the run.
  static constexpr int kRefreshMs = 250;
  // Parts of the track the position slider counts in.
  static constexpr int kSteps = 1000;

 private:
  void ShowPosition();
  void ShowVolume();
  void SeekToSlider();
  void OnPositionAction(int action);
  void OnVolumeChanged(int percent);

  Ui::SeekBar* ui;
  QTimer refresh_;
  int lengthMs_ = 0;  // of the track heard, 0 while not known
  PlayerHandle volumeOf_ = 0;  // the player the volume shown was read from
};
