#include "playback/SeekBar.h"

#include <QProxyStyle>
#include <QSignalBlocker>

#include <algorithm>

#include "playback/TrackSeeking.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"
#include "ui_SeekBar.h"

namespace {

// A click on the groove moves the handle to the point clicked, as in every music player, not a
// page towards it.
class ClickToPoint : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

SeekBar::SeekBar(QWidget* parent) : QWidget(parent), ui(new Ui::SeekBar) {
  ui->setupUi(this);
  for (QSlider* slider : {ui->PositionSlider, ui->VolumeSlider}) {
    auto* style = new ClickToPoint;
    style->setParent(slider);
    slider->setStyle(style);
  }
  connect(ui->PositionSlider, &QSlider::sliderReleased, this, &SeekBar::SeekToSlider);
  connect(ui->PositionSlider, &QSlider::actionTriggered, this, &SeekBar::OnPositionAction);
  connect(ui->VolumeSlider, &QSlider::valueChanged, this, &SeekBar::OnVolumeChanged);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &SeekBar::Refresh);
  refresh_.start();
  Refresh();
}

SeekBar::~SeekBar() { delete ui; }

void SeekBar::Refresh() {
  ShowPosition();
  ShowVolume();
}

void SeekBar::RereadVolume() {
  volumeOf_ = 0;
  ShowVolume();
}

void SeekBar::ShowPosition() {
  QSlider& slider = *ui->PositionSlider;
  const SeekState state = TrackSeekState();
  const QString refusal = SeekRefusal(state);
  slider.setEnabled(state == SeekState::Open);
  slider.setToolTip(refusal.isEmpty() ? QStringLiteral("Позиция в файле: щелчок или перетаскивание "
                                                       "переходит к этому месту")
                                      : refusal);
  if (slider.isSliderDown()) return;  // the user's drag is not pulled back under the pointer
  if (state == SeekState::NothingPlays) {
    lengthMs_ = 0;
    const QSignalBlocker quiet(slider);
    slider.setValue(0);
    return;
  }
  const int lengthSeconds = Player().LengthSeconds(Global.PlayerInUse);
  lengthMs_ = lengthSeconds > 0 ? lengthSeconds * 1000 : 0;
  const int positionMs = Player().PositionMs(Global.PlayerInUse);
  const QSignalBlocker quiet(slider);
  slider.setValue(lengthMs_ > 0 ? static_cast<int>(std::min<qint64>(
                                      qint64{positionMs} * kSteps / lengthMs_, kSteps))
                                : 0);
}

// Asked of each player once; afterwards the slider is the volume, which only Lumbra moves
// (through the slider or the media controls, which have it read again).
void SeekBar::ShowVolume() {
  if (volumeOf_ == Global.PlayerInUse) return;
  const int percent = PlayerVolume();
  volumeOf_ = Global.PlayerInUse;
  // A player that does not tell its volume is not asked again on every tick.
  ui->VolumeSlider->setEnabled(percent >= 0);
  if (percent < 0) return;
  if (ui->VolumeSlider->isSliderDown()) return;
  const QSignalBlocker quiet(ui->VolumeSlider);
  ui->VolumeSlider->setValue(std::min(percent, ui->VolumeSlider->maximum()));
}

void SeekBar::SeekToSlider() {
  if (lengthMs_ <= 0) return;
  SeekTrackTo(static_cast<int>(qint64{ui->PositionSlider->sliderPosition()} * lengthMs_ / kSteps));
}

// Keys and the wheel move the slider without a drag; its new place is known, its value not yet.
void SeekBar::OnPositionAction(int action) {
  if (action == QAbstractSlider::SliderMove || ui->PositionSlider->isSliderDown()) return;
  SeekToSlider();
}

void SeekBar::OnVolumeChanged(int percent) { SetPlayerVolume(percent); }
