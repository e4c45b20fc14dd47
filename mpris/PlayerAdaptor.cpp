#include "mpris/PlayerAdaptor.h"

#include "mpris/MprisQueue.h"

namespace {

// What each press does depends on the state when it is carried out, not when it was sent:
// presses queued behind one another act one after the other.
void PlayOrResume(MprisControls& controls) {
  if (controls.Status() == MprisStatus::Paused) controls.TogglePause();
  else if (controls.Status() == MprisStatus::Stopped) controls.Play();
}

void PauseIfPlaying(MprisControls& controls) {
  if (controls.Status() == MprisStatus::Playing) controls.TogglePause();
}

void PauseOrPlay(MprisControls& controls) {
  if (controls.Status() == MprisStatus::Stopped) controls.Play();
  else controls.TogglePause();
}

}  // namespace

QDBusObjectPath TrackId(int row) {
  return QDBusObjectPath(QStringLiteral("/org/tolvane/lumbra/row/%1").arg(row));
}

PlayerAdaptor::PlayerAdaptor(QObject* root, MprisControls& controls)
    : QDBusAbstractAdaptor(root), controls_(controls) {}

QString PlayerAdaptor::PlaybackStatus() const {
  switch (controls_.Status()) {
    case MprisStatus::Playing: return QStringLiteral("Playing");
    case MprisStatus::Paused: return QStringLiteral("Paused");
    case MprisStatus::Stopped: break;
  }
  return QStringLiteral("Stopped");
}

QVariantMap PlayerAdaptor::Metadata() const {
  const std::optional<MprisTrack> track = controls_.Track();
  if (!track) return {};
  QVariantMap metadata{
      {QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId(track->row))},
      {QStringLiteral("xesam:title"), track->title},
      {QStringLiteral("xesam:url"), track->url},
  };
  if (track->lengthUs > 0) metadata.insert(QStringLiteral("mpris:length"), track->lengthUs);
  return metadata;
}

qlonglong PlayerAdaptor::Position() const { return controls_.PositionUs(); }

QVariantMap PlayerAdaptor::ChangingProperties() const {
  return {{QStringLiteral("PlaybackStatus"), PlaybackStatus()},
          {QStringLiteral("Metadata"), Metadata()}};
}

void PlayerAdaptor::Play() { QueueOnWindowThread(controls_, PlayOrResume); }

void PlayerAdaptor::Pause() { QueueOnWindowThread(controls_, PauseIfPlaying); }

void PlayerAdaptor::PlayPause() { QueueOnWindowThread(controls_, PauseOrPlay); }

void PlayerAdaptor::Stop() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Stop(); });
}

void PlayerAdaptor::Next() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Next(); });
}
