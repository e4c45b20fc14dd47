#include "app/WindowControls.h"

#include <QUrl>

#include <cmath>

#include "app/MainWindow.h"
#include "mpris/CoverArt.h"
#include "playback/SeekBar.h"
#include "playback/TrackSeeking.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistRow.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

namespace {

constexpr int kLengthPollMs = 250;
constexpr qint64 kMicrosecondsPerMs = 1000;
constexpr qint64 kMicrosecondsPerSecond = 1000 * 1000;

// The file the player is given: a tape or VVS row plays from its copy in the temporary folder.
QString PlayedFile(const PlaylistRow& row) {
  return NeedsTempCopy(row) ? TempCopyName(row, CopiesFolder()) : SourceName(row);
}

}  // namespace

WindowControls::WindowControls(MainWindow& window) : MprisControls(&window), window_(window) {
  Transport& transport = window_.PlayTransport();
  connect(&transport, &Transport::TrackStarted, this, &WindowControls::OnTrackStarted);
  connect(&transport, &Transport::PauseChanged, this, &MprisControls::Changed);
  connect(&transport, &Transport::RunEnded, this, &WindowControls::OnRunEnded);
  lengthPoll_.setInterval(kLengthPollMs);
  connect(&lengthPoll_, &QTimer::timeout, this, &WindowControls::AskForLength);
  connect(&window.List(), &PlaylistModel::TagsLearnt, this, &WindowControls::OnTagsLearnt);
}

void WindowControls::Play() { window_.PlayTransport().Play(); }

void WindowControls::TogglePause() { window_.PlayTransport().Pause(); }

void WindowControls::Stop() { window_.PlayTransport().Stop(); }

void WindowControls::Next() { window_.PlayTransport().Next(); }

void WindowControls::Quit() { window_.PlayTransport().Off(); }

void WindowControls::Raise() {
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

bool WindowControls::ListTakesFiles() const { return window_.ListTakesFiles(); }

// The file opened is the one to play next, not the row the list happened to be at.
bool WindowControls::AddFile(const QString& path) {
  if (!ListTakesFiles() || !window_.AppendDiskFiles({path})) return false;
  window_.List().SetRow(window_.List().RowCount() - 1);
  window_.LedShowCurrentRow();
  return true;
}

MprisStatus WindowControls::Status() const {
  if (row_ == 0) return MprisStatus::Stopped;
  return window_.PlayTransport().Paused() ? MprisStatus::Paused : MprisStatus::Playing;
}

std::optional<MprisTrack> WindowControls::Track() const {
  const PlaylistModel& list = window_.List();
  if (row_ == 0 || row_ >= list.RowCount()) return std::nullopt;
  const PlaylistRow& row = list.RowFields(row_);
  const platform::AudioTags& tags = row.Tags;
  // The tags' length is exact; the player's may be a guess from the rate (a copy that grows).
  const qint64 lengthUs = tags.LengthMs > 0 ? tags.LengthMs * kMicrosecondsPerMs : lengthUs_;
  return MprisTrack{row_,        tags.Title.isEmpty() ? row.Name : tags.Title,
                    QUrl::fromLocalFile(PlayedFile(row)).toString(), lengthUs,
                    tags.Artist, tags.Album, tags.Track, artUrl_};
}

qint64 WindowControls::PositionUs() const {
  if (row_ == 0) return 0;
  return Player().PositionMs(Global.PlayerInUse) * kMicrosecondsPerMs;
}

bool WindowControls::CanSeek() const { return row_ != 0 && TrackSeekState() == SeekState::Open; }

bool WindowControls::SeekBy(qint64 offsetUs) {
  return row_ != 0 && SeekTrackBy(static_cast<int>(offsetUs / kMicrosecondsPerMs));
}

bool WindowControls::SeekTo(qint64 positionUs) {
  return row_ != 0 && SeekTrackTo(static_cast<int>(positionUs / kMicrosecondsPerMs));
}

// A player that does not tell its volume plays the file as it is.
double WindowControls::Volume() const {
  const int percent = PlayerVolume();
  return percent < 0 ? 1.0 : percent / 100.0;
}

// The window's volume slider follows.
void WindowControls::SetVolume(double volume) {
  SetPlayerVolume(static_cast<int>(std::lround(volume * 100.0)));
  window_.SeekBar1->RereadVolume();
  emit Changed();
}

void WindowControls::OnTrackStarted(int row) {
  row_ = row;
  lengthUs_ = 0;
  artUrl_ = CoverArtUrl(PlayedFile(window_.List().RowFields(row)));
  lengthPoll_.start();
  emit Changed();
}

void WindowControls::OnRunEnded() {
  row_ = 0;
  lengthUs_ = 0;
  artUrl_.clear();
  lengthPoll_.stop();
  emit Changed();
}

void WindowControls::AskForLength() {
  const int seconds = Player().LengthSeconds(Global.PlayerInUse);
  if (seconds <= 0) return;
  lengthUs_ = seconds * kMicrosecondsPerSecond;
  lengthPoll_.stop();
  emit Changed();
}

// The tags of the track that plays may come in while it plays: the panels hear of them.
void WindowControls::OnTagsLearnt() {
  if (row_ != 0) emit Changed();
}
