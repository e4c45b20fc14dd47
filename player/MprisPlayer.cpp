#include "player/MprisPlayer.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>

#include "player/LeftPlayer.h"
#include "player/PlayerProgram.h"
#include "player/PlayerSocket.h"

namespace {

const char* const kObjectPath = "/org/mpris/MediaPlayer2";
const char* const kRootInterface = "org.mpris.MediaPlayer2";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Where the start of a player on the bus is noted: in the folder of mpv's socket, which only this
// user can enter. Empty when there is no such folder.
std::string StartNotePlace() {
  const std::string socket = PlayerSocketPath();
  return socket.empty() ? std::string() : socket.substr(0, socket.rfind('/') + 1) + "bus-player";
}

// A player on the bus that a killed Lumbra started is searched for as one started here.
void TakeOverLeftBusPlayer(StartedPlayers& started) {
  const std::string place = StartNotePlace();
  if (!place.empty()) TakeOverNotedPlayer(place, started);
}
const QString kPlayerNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
// The protocol's word for "no track".
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

constexpr qint64 kMicrosecondsPerMs = 1000;
constexpr qint64 kMicrosecondsPerSecond = 1000 * 1000;
// A count of milliseconds still fits an int up to here.
constexpr qint64 kLongestMs = 2'000'000'000;

// Errors after which the player is not there to ask again: it has left the bus, or it is frozen.
bool MeansGone(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
      return true;
    default:
      return false;
  }
}

// A map the bus delivers inside a variant arrives still marshalled.
QVariantMap MapOf(const QVariant& value) { return qdbus_cast<QVariantMap>(value); }

QString TrackIdOf(const QVariant& value) {
  const QString path = value.metaType() == QMetaType::fromType<QDBusObjectPath>()
                           ? value.value<QDBusObjectPath>().path()
                           : value.toString();
  return path == kNoTrack ? QString() : path;
}

// Players send the length as any integer type, or as a double; anything else is no length.
qint64 LengthOf(const QVariant& value) {
  bool number = false;
  const qint64 length = value.toLongLong(&number);
  return number ? std::max<qint64>(length, 0) : 0;
}

}  // namespace

MprisPlayer::MprisPlayer(QDBusConnection bus, std::shared_ptr<StartedPlayers> started)
    : bus_(std::move(bus)), started_(std::move(started)) {}

MprisPlayer::~MprisPlayer() = default;

// Every byte but the unreserved ones and the folder separators is escaped: a player's parser may
// be stricter than QUrl, which leaves "[" and "]" of a path as they are.
QString MprisPlayer::FileUri(const std::string& absolutePath) {
  const QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(absolutePath), "/");
  return QStringLiteral("file://") + QString::fromLatin1(path);
}

MprisTrackInfo MprisPlayer::ReadTrackInfo(const QVariantMap& metadata) {
  MprisTrackInfo track;
  track.trackId = TrackIdOf(metadata.value(QStringLiteral("mpris:trackid")));
  track.lengthUs = LengthOf(metadata.value(QStringLiteral("mpris:length")));
  const QString url = metadata.value(QStringLiteral("xesam:url")).toString();
  track.named = track.lengthUs > 0 || !url.isEmpty() ||
                !metadata.value(QStringLiteral("xesam:title")).toString().isEmpty();
  if (const QUrl address(url); address.isLocalFile()) track.file = address.toLocalFile();
  return track;
}

// --- finding and starting

// Only a player Lumbra started is looked for: the process it started is the one whose bus
// connection holds a media-player name. One bounded attempt, however many players the bus has.
PlayerHandle MprisPlayer::FindWindow() {
  if (!IsGone(window_)) return window_;
  TakeOverLeftBusPlayer(*started_);
  const std::vector<int> pids = started_->RunningPids();
  if (!bus_.isConnected() || pids.empty()) return 0;
  const std::optional<QDBusMessage> listed = AskBus(QStringLiteral("ListNames"), {});
  if (!listed) return 0;
  const QStringList names = listed->arguments().value(0).toStringList();
  for (int pid : pids) {
    const QString published = PublishedNameOf(pid, names);
    if (published.isEmpty()) continue;
    const std::optional<QDBusMessage> owner = AskBus(QStringLiteral("GetNameOwner"), {published});
    if (!owner) continue;
    publishedName_ = published;
    busName_ = owner->arguments().value(0).toString();
    window_ = NewPlayerHandle();
    started_->NoteWindow(window_, pid);
    return window_;
  }
  return 0;
}

// The media-player name that pid holds, empty for none. The player is then asked by the unique
// name of its connection, so it stays the same one even when another takes that name over.
QString MprisPlayer::PublishedNameOf(int pid, const QStringList& names) {
  const QDeadlineTimer deadline(kRequestTimeoutMs);
  for (const QString& name : names) {
    if (!name.startsWith(kPlayerNamePrefix)) continue;
    if (deadline.hasExpired()) return QString();
    const std::optional<QDBusMessage> owner =
        AskBus(QStringLiteral("GetConnectionUnixProcessID"), {name});
    if (owner && owner->arguments().value(0).toUInt() == static_cast<uint>(pid)) return name;
  }
  return QString();
}

bool MprisPlayer::MayBeFound() {
  if (window_ == 0) TakeOverLeftBusPlayer(*started_);
  return window_ != 0 || !started_->RunningPids().empty();
}

int MprisPlayer::Launch(const std::string& program, const std::string& workingDir) {
  // A player that could never be found would only be started again at every search: the
  // caller is told it could not be started.
  if (!bus_.isConnected()) return kLaunchFailed;
  int pid = 0;
  const int code =
      started_->Start(ResolveProgram(program), ExtraPlayerArguments(), workingDir, &pid);
  if (const std::string place = StartNotePlace(); pid > 0 && !place.empty())
    NotePlayerStartedHere(place, pid);
  return code;
}

bool MprisPlayer::EndIfStartedHere(PlayerHandle window) {
  if (!started_->EndIfStartedHere(window)) return false;
  if (window == window_) Disconnect();
  return true;
}

void MprisPlayer::EndStartedPlayers() { started_->EndAll(); }

// --- the window

bool MprisPlayer::Answers(PlayerHandle window) const { return window != 0 && window == window_; }

bool MprisPlayer::IsGone(PlayerHandle window) {
  if (!Answers(window)) return true;
  const std::optional<QDBusMessage> owned = AskBus(QStringLiteral("NameHasOwner"), {busName_});
  if (owned && owned->arguments().value(0).toBool()) return false;
  Disconnect();
  return true;
}

QString MprisPlayer::BusName(PlayerHandle window) const {
  return Answers(window) ? busName_ : QString();
}

int MprisPlayer::ProcessId(PlayerHandle window) const { return started_->ProcessOf(window); }

void MprisPlayer::Disconnect() {
  files_.clear();
  busName_.clear();
  publishedName_.clear();
  window_ = 0;
}

std::optional<QDBusMessage> MprisPlayer::AskBus(const QString& method, const QVariantList& args) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), method);
  message.setArguments(args);
  const QDBusMessage reply = bus_.call(message, QDBus::Block, kRequestTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply;
}

// The caller waits without handling events: nothing can run in between and change the window.
std::optional<QDBusMessage> MprisPlayer::Call(PlayerHandle window, const char* interface,
                                              const char* method, const QVariantList& args) {
  if (!Answers(window)) return std::nullopt;
  QDBusMessage message = QDBusMessage::createMethodCall(
      busName_, QString::fromLatin1(kObjectPath), QString::fromLatin1(interface),
      QString::fromLatin1(method));
  message.setArguments(args);
  const QDBusMessage reply = bus_.call(message, QDBus::Block, kRequestTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return reply;
  // Gone or hung: its window goes, so every later call yields 0 at once and a caller that
  // retries knows to stop. A refusal ("not supported", "no such property") leaves it.
  if (MeansGone(QDBusError(reply))) Disconnect();
  return std::nullopt;
}

std::optional<QVariant> MprisPlayer::Property(PlayerHandle window, const char* interface,
                                              const char* name) {
  const std::optional<QDBusMessage> reply =
      Call(window, kPropertiesInterface, "Get",
           {QString::fromLatin1(interface), QString::fromLatin1(name)});
  if (!reply) return std::nullopt;
  return reply->arguments().value(0).value<QDBusVariant>().variant();
}

std::optional<MprisTrackInfo> MprisPlayer::Track(PlayerHandle window) {
  const std::optional<QVariant> metadata = Property(window, kPlayerInterface, "Metadata");
  if (!metadata) return std::nullopt;
  return ReadTrackInfo(MapOf(*metadata));
}

// --- the operations

void MprisPlayer::ClearList(PlayerHandle window) {
  if (Answers(window)) files_.clear();
}

void MprisPlayer::AddFile(PlayerHandle window, const std::string& absolutePath) {
  if (Answers(window)) files_.push_back(PlayerFilePath(absolutePath));
}

// A player keeps its pause over a newly opened file (mpv does), so play is asked for once the
// file is open. The pause before makes the status follow: Debian 12's bus plugin for mpv
// (mpv-mpris 0.7.1) goes on saying Stopped for a file opened on an idle player until the
// player's pause changes. It learns of a change only when it next reads mpv's, a moment later,
// and then compares with what it read the last time: a pause and a play that both come before
// it reads (on a busy machine, often) are no change to it, and it says Stopped for the whole
// track, which a run takes for a track that never began and opens again. By the time it names
// the file opened it has read the pause.
void MprisPlayer::StartPlay(PlayerHandle window) {
  if (!Answers(window) || files_.empty()) return;
  const std::string& file = files_.front();
  Call(window, kPlayerInterface, "Pause");
  if (!Call(window, kPlayerInterface, "OpenUri", {FileUri(file)})) return;
  AwaitTrackNamed(window, QString::fromStdString(file));
  Call(window, kPlayerInterface, "Play");
}

// Asked every few milliseconds, for a request's bound at most: a player that cannot open the file
// never names it, and is asked to play all the same.
void MprisPlayer::AwaitTrackNamed(PlayerHandle window, const QString& file) {
  constexpr std::chrono::milliseconds kAskEvery{5};
  const QDeadlineTimer deadline(kRequestTimeoutMs);
  for (;;) {
    const std::optional<MprisTrackInfo> track = Track(window);
    if (!track || track->file == file || deadline.hasExpired()) return;
    std::this_thread::sleep_for(kAskEvery);
  }
}

// A track plays while the player says so and names one: the same plugin says Playing when a
// file it was asked to open could not be, with nothing loaded at all.
int MprisPlayer::IsPlaying(PlayerHandle window) {
  const std::optional<QDBusMessage> reply =
      Call(window, kPropertiesInterface, "GetAll", {QString::fromLatin1(kPlayerInterface)});
  if (!reply) return 0;
  const QVariantMap properties = MapOf(reply->arguments().value(0));
  if (properties.value(QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Stopped"))
    return 0;
  return ReadTrackInfo(MapOf(properties.value(QStringLiteral("Metadata")))).named ? 1 : 0;
}

int MprisPlayer::PositionMs(PlayerHandle window) {
  const std::optional<QVariant> position = Property(window, kPlayerInterface, "Position");
  if (!position) return 0;
  return static_cast<int>(std::clamp<qint64>(LengthOf(*position) / kMicrosecondsPerMs, 0, kLongestMs));
}

int MprisPlayer::LengthSeconds(PlayerHandle window) {
  const std::optional<MprisTrackInfo> track = Track(window);
  if (!track) return 0;
  return static_cast<int>(std::min(track->lengthUs / kMicrosecondsPerSecond, kLongestMs / 1000));
}

// The protocol moves within a track only when told which track is meant.
void MprisPlayer::JumpTo(PlayerHandle window, int positionMs) {
  const std::optional<MprisTrackInfo> track = Track(window);
  if (!track || track->trackId.isEmpty()) return;
  const qlonglong positionUs = std::max(positionMs, 0) * kMicrosecondsPerMs;
  Call(window, kPlayerInterface, "SetPosition",
       {QVariant::fromValue(QDBusObjectPath(track->trackId)), positionUs});
}

// Some players say they can seek whatever they have, nothing at all included: without a track
// there is nothing to move in.
bool MprisPlayer::CanSeek(PlayerHandle window) {
  const std::optional<QVariant> canSeek = Property(window, kPlayerInterface, "CanSeek");
  if (!canSeek || canSeek->metaType() != QMetaType::fromType<bool>() || !canSeek->toBool()) return false;
  const std::optional<MprisTrackInfo> track = Track(window);
  return track && track->named;
}

void MprisPlayer::Seek(PlayerHandle window, int offsetMs) {
  Call(window, kPlayerInterface, "Seek", {qlonglong{offsetMs} * kMicrosecondsPerMs});
}

// The protocol's volume is a share, 1.0 for the file as it is.
int MprisPlayer::Volume(PlayerHandle window) {
  const std::optional<QVariant> volume = Property(window, kPlayerInterface, "Volume");
  if (!volume || volume->metaType() != QMetaType::fromType<double>()) return -1;
  return static_cast<int>(std::lround(std::max(volume->toDouble(), 0.0) * 100.0));
}

void MprisPlayer::SetVolume(PlayerHandle window, int percent) {
  Call(window, kPropertiesInterface, "Set",
       {QString::fromLatin1(kPlayerInterface), QStringLiteral("Volume"),
        QVariant::fromValue(QDBusVariant(std::clamp(percent, 0, 100) / 100.0))});
}

void MprisPlayer::Stop(PlayerHandle window) { Call(window, kPlayerInterface, "Stop"); }

void MprisPlayer::TogglePause(PlayerHandle window) { Call(window, kPlayerInterface, "PlayPause"); }

void MprisPlayer::Close(PlayerHandle window) {
  if (!Answers(window)) return;
  Call(window, kRootInterface, "Quit");
  Disconnect();
}

// A player that answers without a name for itself ("Identity") is still there, and is known by
// the name it took on the bus ("vlc" of org.mpris.MediaPlayer2.vlc): asking it again would
// only get the same answer.
std::optional<std::string> MprisPlayer::Version(PlayerHandle window) {
  const std::optional<QVariant> identity = Property(window, kRootInterface, "Identity");
  if (identity && identity->metaType() == QMetaType::fromType<QString>())
    return identity->toString().toStdString();
  if (!Answers(window)) return std::nullopt;
  return publishedName_.mid(kPlayerNamePrefix.size()).toStdString();
}
