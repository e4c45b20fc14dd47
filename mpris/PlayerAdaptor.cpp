#include "mpris/PlayerAdaptor.h"

#include <QDBusError>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <optional>

#include "mpris/MprisQueue.h"
#include "playlist/MusicTypes.h"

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

void AddAndPlayWhenIdle(MprisControls& controls, const QString& path) {
  if (controls.AddFile(path) && controls.Status() == MprisStatus::Stopped) controls.Play();
}

// The local file an address names, or why it cannot be opened.
struct FileToOpen {
  QString path;
  QString errorName;  // empty when the file can be opened
  QString errorText;
};

FileToOpen Refused(const QString& errorName, const QString& errorText) {
  return {QString(), errorName, errorText};
}

FileToOpen BadAddress(const QString& text) {
  return Refused(QDBusError::errorString(QDBusError::InvalidArgs), text);
}

// An address that names no file name at all: the caller hears what in it was wrong, not that
// the file is missing. Decoded, "%2F" would cross into another folder and "%00" would cut the
// name short, so neither is taken for what it seems to say.
std::optional<FileToOpen> MalformedAddress(const QString& uri, const QUrl& url) {
  if (const qsizetype space = uri.indexOf(' '); space >= 0)
    return BadAddress(QStringLiteral("The address holds a raw space (character ") +
                      QString::number(space + 1) + QStringLiteral("): write it as %20."));
  if (!url.isValid())
    return BadAddress(QStringLiteral("The address is malformed: %1.").arg(url.errorString()));
  const QString path = url.path(QUrl::FullyEncoded);
  if (path.contains(QLatin1String("%00")))
    return BadAddress(QStringLiteral("The address holds %00: no file name holds a zero byte."));
  if (path.contains(QLatin1String("%2F"), Qt::CaseInsensitive))
    return BadAddress(QStringLiteral("The address holds an encoded \"/\" (%2F): no file name "
                                     "holds a \"/\"; write the folders with a plain \"/\"."));
  return std::nullopt;
}

FileToOpen FileNamedBy(const QString& uri) {
  QUrl url(uri, QUrl::StrictMode);
  if (std::optional<FileToOpen> malformed = MalformedAddress(uri, url)) return *malformed;
  // "localhost" is this machine by name; any other host names a file on another one.
  if (url.host() == QStringLiteral("localhost")) url.setHost(QString());
  if (!url.isLocalFile() || !url.host().isEmpty())
    return Refused(QDBusError::errorString(QDBusError::NotSupported),
                   QStringLiteral("Lumbra opens only files on this machine (file://)."));
  const QFileInfo file(url.toLocalFile());
  if (!file.isFile())
    return Refused(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
                   QStringLiteral("No such file: %1").arg(file.filePath()));
  if (!IsMusicFileName(file.fileName()))
    return Refused(QDBusError::errorString(QDBusError::NotSupported),
                   QStringLiteral("Not a kind of file Lumbra plays: %1").arg(file.fileName()));
  return {file.absoluteFilePath(), QString(), QString()};
}

}  // namespace

QDBusObjectPath TrackId(int row) {
  return QDBusObjectPath(QStringLiteral("/org/tolvane/lumbra/row/%1").arg(row));
}

PlayerAdaptor::PlayerAdaptor(QObject* root, MprisControls& controls, QDBusConnection bus)
    : QDBusAbstractAdaptor(root), controls_(controls), bus_(std::move(bus)) {}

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
  if (!track->artist.isEmpty())
    metadata.insert(QStringLiteral("xesam:artist"), QStringList{track->artist});
  if (!track->album.isEmpty()) metadata.insert(QStringLiteral("xesam:album"), track->album);
  if (track->trackNumber > 0) metadata.insert(QStringLiteral("xesam:trackNumber"), track->trackNumber);
  if (!track->artUrl.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), track->artUrl);
  return metadata;
}

qlonglong PlayerAdaptor::Position() const { return controls_.PositionUs(); }

QVariantMap PlayerAdaptor::ChangingProperties() const {
  return {{QStringLiteral("PlaybackStatus"), PlaybackStatus()},
          {QStringLiteral("Metadata"), Metadata()},
          {QStringLiteral("CanSeek"), CanSeek()},
          {QStringLiteral("Volume"), Volume()}};
}

void PlayerAdaptor::SetVolume(double volume) {
  QueueOnWindowThread(controls_, [volume](MprisControls& controls) {
    controls.SetVolume(std::clamp(volume, 0.0, 1.0));
  });
}

void PlayerAdaptor::Seek(qlonglong offsetUs) {
  QueueOnWindowThread(controls_, [self = QPointer(this), offsetUs](MprisControls& controls) {
    const qint64 target = std::max<qint64>(controls.PositionUs() + offsetUs, 0);
    if (controls.SeekBy(offsetUs) && self) emit self->Seeked(target);
  });
}

void PlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
  QueueOnWindowThread(controls_, [self = QPointer(this), trackId, positionUs](MprisControls& controls) {
    const std::optional<MprisTrack> track = controls.Track();
    if (!track || TrackId(track->row) != trackId || positionUs < 0) return;
    if (track->lengthUs > 0 && positionUs > track->lengthUs) return;
    if (controls.SeekTo(positionUs) && self) emit self->Seeked(positionUs);
  });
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

// Checked at once, so the caller hears why a file is refused; taken in later from the window's
// loop, as Play is, which then lasts as long as the run.
void PlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& call) {
  FileToOpen file = FileNamedBy(uri);
  if (file.errorName.isEmpty() && !controls_.ListTakesFiles())
    file = Refused(QDBusError::errorString(QDBusError::Failed),
                   QStringLiteral("The play list takes files once the run has ended."));
  if (!file.errorName.isEmpty()) {
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(file.errorName, file.errorText));
    return;
  }
  QueueOnWindowThread(controls_, [path = file.path](MprisControls& controls) {
    AddAndPlayWhenIdle(controls, path);
  });
}
