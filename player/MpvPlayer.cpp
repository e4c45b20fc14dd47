#include "player/MpvPlayer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>

#include "player/LeftPlayer.h"
#include "player/PlayerProgram.h"
#include "player/PlayerSocket.h"

namespace {

// Seconds as the player reports them, kept where a count of milliseconds in an int still fits.
double PlausibleSeconds(double seconds) { return std::clamp(seconds, 0.0, 2.0e6); }

bool Succeeded(const QJsonObject& reply) { return reply.value("error").toString() == "success"; }

using Stage = QueuedTrack::Stage;

bool IsFinal(Stage stage) {
  return stage == Stage::Heard || stage == Stage::Refused || stage == Stage::Dropped;
}

// What mpv's end of an entry means for a track handed over ahead: played through, or not at all.
Stage StageAtEnd(Stage stage, const QString& reason) {
  if (reason == "eof" && stage == Stage::Loading) return Stage::Heard;  // shorter than a poll
  if (reason == "error") return Stage::Refused;
  return Stage::Dropped;
}

qint64 EntryIdOf(const std::optional<QJsonObject>& reply) {
  if (!reply || !Succeeded(*reply)) return 0;
  return reply->value("data").toObject().value("playlist_entry_id").toInteger();
}

// mpv's own error texts are English; those a file that does not play can end with are said in
// Russian, any other is quoted.
std::string FailureReason(const QString& fileError) {
  static const std::map<QString, const char*> reasons = {
      {"audio output initialization failed", "не удалось открыть вывод звука"},
      {"video output initialization failed", "не удалось открыть вывод изображения"},
      {"unrecognized file format", "формат файла не распознан"},
      {"loading failed", "файл не удалось открыть"},
      {"no audio or video data played", "в файле нет звука, который можно воспроизвести"},
      {"nothing to play", "в файле нет звука, который можно воспроизвести"},
      {"memory allocation failed", "не хватило памяти"},
      {"not supported", "формат не поддерживается"},
      {"unsupported", "формат не поддерживается"},
  };
  const auto found = reasons.find(fileError);
  if (found != reasons.end()) return found->second;
  if (fileError.isEmpty()) return "проигрыватель не назвал причину";
  return "ошибка проигрывателя «" + fileError.toStdString() + "»";
}

}  // namespace

struct MpvPlayer::FollowingEntry {
  qint64 entryId = 0;          // as mpv numbers the entries of its list
  qint64 appendRequestId = 0;  // the request that put it there
  Stage stage = Stage::Waiting;
};

class MpvPlayer::Following : public QueuedTrack {
 public:
  Following(std::shared_ptr<MpvPlayer*> link, PlayerHandle window,
            std::shared_ptr<FollowingEntry> entry)
      : link_(std::move(link)), window_(window), entry_(std::move(entry)) {}

  Stage Progress() override {
    if (IsFinal(entry_->stage)) return entry_->stage;
    if (MpvPlayer* link = *link_)
      link->Follow(window_, *entry_);
    else
      entry_->stage = Stage::Dropped;
    return entry_->stage;
  }

  void Withdraw() override {
    if (MpvPlayer* link = *link_) link->Withdraw(window_, *entry_);
    if (!IsFinal(entry_->stage)) entry_->stage = Stage::Dropped;
  }

 private:
  std::shared_ptr<MpvPlayer*> link_;
  PlayerHandle window_;
  std::shared_ptr<FollowingEntry> entry_;
};

MpvPlayer::MpvPlayer(std::shared_ptr<StartedPlayers> started)
    : started_(std::move(started)), self_(std::make_shared<MpvPlayer*>(this)) {}

MpvPlayer::~MpvPlayer() { *self_ = nullptr; }

std::vector<std::string> MpvPlayer::LaunchArguments(const std::string& socketPath) {
  std::vector<std::string> args = {
      "--idle=yes", "--no-terminal", "--audio-display=no", "--input-ipc-server=" + socketPath,
      // A track must end by itself and start at its beginning, whatever the user's mpv.conf
      // says, or the play list would never move on.
      "--keep-open=no", "--loop-file=no", "--loop-playlist=no", "--resume-playback=no",
      // One output format for the whole run: the sound device is opened once and never reopened
      // for a track of another sample rate or channel count, which would leave a gap between the
      // two.
      "--gapless-audio=weak", "--audio-samplerate=48000", "--audio-channels=stereo",
      "--audio-format=float",
      // A media-controls plugin installed for every mpv would put Lumbra's own player on the
      // session bus beside Lumbra.
      "--load-scripts=no"};
  for (std::string& word : ExtraPlayerArguments()) args.push_back(std::move(word));
  return args;
}

PlayerHandle MpvPlayer::FindWindow() {
  if (Answers(window_)) return window_;
  Disconnect();
  const std::string path = PlayerSocketPath();
  if (path.empty() || !IsOurSocketFile(path)) return 0;
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(QString::fromStdString(path));
  if (!socket->waitForConnected(kRequestTimeoutMs)) return 0;
  if (!PeerIsOurs(socket->socketDescriptor())) return 0;
  socket_ = std::move(socket);
  window_ = NewPlayerHandle();
  const int peer = PeerProcessId(socket_->socketDescriptor());
  // Kept after the connection has gone, so a player that went silent can still be told apart
  // from one the user started.
  started_->NoteWindow(window_, peer);
  if (!started_->Holds(peer)) TakeOverLeftPlayer(path, peer, *started_);
  return window_;
}

// Only Lumbra starts a player at its private socket, and only Lumbra's search after a launch
// waits for one to appear there: a socket file that nobody answers at (left by a player that
// died with its Lumbra) holds no player a search could find.
bool MpvPlayer::MayBeFound() { return FindWindow() != 0; }

int MpvPlayer::Launch(const std::string& program, const std::string& workingDir) {
  const std::string socketPath = PlayerSocketPath();
  // Without a private folder for its socket the player could not be driven safely.
  if (socketPath.empty()) return kLaunchAccessDenied;
  int pid = 0;
  const int code =
      started_->Start(ResolveProgram(program), LaunchArguments(socketPath), workingDir, &pid);
  if (pid > 0) NotePlayerStartedHere(socketPath, pid);
  return code;
}

bool MpvPlayer::EndIfStartedHere(PlayerHandle window) {
  if (!started_->EndIfStartedHere(window)) return false;
  if (window == window_) Disconnect();
  return true;
}

void MpvPlayer::EndStartedPlayers() { started_->EndAll(); }

bool MpvPlayer::Answers(PlayerHandle window) const {
  return window != 0 && window == window_ && socket_ &&
         socket_->state() == QLocalSocket::ConnectedState;
}

bool MpvPlayer::IsGone(PlayerHandle window) { return !Answers(window); }

void MpvPlayer::Disconnect() {
  if (socket_) socket_->abort();
  socket_.reset();
  replies_.Clear();
  ForgetTrack();
  window_ = 0;
  DropFollowing(false);
}

std::optional<QJsonObject> MpvPlayer::Request(PlayerHandle window, const QJsonArray& command) {
  if (!Answers(window)) return std::nullopt;
  const qint64 requestId = ++lastRequestId_;
  const QJsonObject request{{"command", command}, {"request_id", requestId}};
  socket_->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
  socket_->flush();
  std::optional<QJsonObject> reply = AwaitReply(requestId);
  // No reply in time: the player is gone or hung. Its window goes with the connection, so every
  // later send yields 0 at once and a caller that retries knows to stop.
  if (!reply) Disconnect();
  return reply;
}

// The audio buffer a user's mpv.conf sets may be longer than a request's bound: a player that
// plays it out at a track's end would otherwise be taken for a frozen one and ended. The sound
// device holds some more of its own, which mpv does not tell. It is asked once per window,
// before the first track it is given, while it surely answers at once.
void MpvPlayer::LearnDrainBound(PlayerHandle window) {
  constexpr int kDeviceBufferMs = 2000;
  if (window == drainBoundWindow_) return;
  std::optional<QJsonValue> seconds = Property(window, "audio-buffer");
  if (!Answers(window)) return;
  drainBoundWindow_ = window;
  const double bufferSeconds = seconds && seconds->isDouble() ? std::clamp(seconds->toDouble(), 0.0, 60.0) : 0.0;
  drainBoundMs_ = static_cast<int>(std::lround(bufferSeconds * 1000.0)) + kDeviceBufferMs;
}

// Once it has decoded the last track to its end mpv plays out its buffer and answers nothing
// until that is done. Its word of the end cannot be counted on: mpv passes on its events only
// between requests, so a request that came in before the word went out holds it back until the
// play-out is over (on a busy machine, often). A short track may be decoded whole, and the silence
// begin, before its length has been asked; a track whose length is not known may be that one.
bool MpvPlayer::MayBePlayingOutItsBuffer() const {
  if (replies_.DecodedToItsEnd()) return true;
  if (drainBoundWindow_ != window_) return false;  // given no track yet
  return trackLengthMs_ == 0 || trackLengthMs_ - trackPositionMs_ <= drainBoundMs_;
}

void MpvPlayer::ForgetTrack() {
  drainWaitedFor_ = kNoTrackWaitedFor;
  trackLengthMs_ = trackPositionMs_ = 0;
}

// Events share the stream with replies: lines are skipped until the one with our id comes. A
// player that may be playing out its buffer is given the time that takes, once per track: a
// frozen one is still found out after it.
std::optional<QJsonObject> MpvPlayer::AwaitReply(qint64 requestId) {
  QDeadlineTimer deadline(kRequestTimeoutMs);
  for (;;) {
    replies_.Receive(socket_->readAll());
    if (std::optional<QJsonObject> reply = replies_.TakeReply(requestId)) return reply;
    if (socket_->state() != QLocalSocket::ConnectedState) return std::nullopt;
    const int track = replies_.TracksBegun();
    if (deadline.hasExpired() && track != drainWaitedFor_ && MayBePlayingOutItsBuffer()) {
      drainWaitedFor_ = track;
      deadline = QDeadlineTimer(drainBoundMs_);
    }
    if (deadline.hasExpired()) return std::nullopt;
    socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  }
}

void MpvPlayer::Command(PlayerHandle window, const QJsonArray& command) { Request(window, command); }

// "property unavailable" (no file loaded, no length known) is no value, like no answer at all.
std::optional<QJsonValue> MpvPlayer::Property(PlayerHandle window, const char* name) {
  std::optional<QJsonObject> reply = Request(window, {"get_property", name});
  if (!reply || !Succeeded(*reply)) return std::nullopt;
  return reply->value("data");
}

// mpv keeps the entry it plays; a track handed over ahead that it has moved on to stays, so what
// it has said of that is read first.
void MpvPlayer::ClearList(PlayerHandle window) {
  TakeEvents();
  Command(window, {"playlist-clear"});
  DropFollowing(true);
}

void MpvPlayer::AddFile(PlayerHandle window, const std::string& absolutePath) {
  addedEndReason_.clear();
  addedFileError_.clear();
  addedEntryId_ = EntryIdOf(
      Request(window, {"loadfile", QString::fromStdString(PlayerFilePath(absolutePath)), "append"}));
}

// A track started from the list is a new one, whether or not mpv has said it began it yet: what
// was known of the one before does not hold for it.
void MpvPlayer::StartPlay(PlayerHandle window) {
  ForgetTrack();
  LearnDrainBound(window);
  Command(window, {"set_property", "pause", false});
  Command(window, {"playlist-play-index", 0});
}

int MpvPlayer::IsPlaying(PlayerHandle window) {
  std::optional<QJsonValue> idle = Property(window, "idle-active");
  if (!idle || !idle->isBool()) return 0;
  if (idle->toBool()) idleAnswerId_ = lastRequestId_;
  return idle->toBool() ? 0 : 1;
}

int MpvPlayer::PositionMs(PlayerHandle window) {
  std::optional<QJsonValue> seconds = Property(window, "time-pos");
  trackPositionMs_ = seconds && seconds->isDouble()
                         ? static_cast<int>(std::lround(PlausibleSeconds(seconds->toDouble()) * 1000.0))
                         : 0;
  return trackPositionMs_;
}

int MpvPlayer::LengthSeconds(PlayerHandle window) {
  std::optional<QJsonValue> seconds = Property(window, "duration");
  if (!seconds || !seconds->isDouble()) {
    trackLengthMs_ = 0;
    return 0;
  }
  trackLengthMs_ = static_cast<int>(std::lround(PlausibleSeconds(seconds->toDouble()) * 1000.0));
  return static_cast<int>(PlausibleSeconds(seconds->toDouble()));
}

void MpvPlayer::JumpTo(PlayerHandle window, int positionMs) {
  // A negative absolute position would count from the track's end.
  Command(window, {"seek", std::max(positionMs, 0) / 1000.0, "absolute"});
}

bool MpvPlayer::CanSeek(PlayerHandle window) {
  const std::optional<QJsonValue> seekable = Property(window, "seekable");
  return seekable && seekable->isBool() && seekable->toBool();
}

// "exact": where the user points, not the key frame before it.
void MpvPlayer::Seek(PlayerHandle window, int offsetMs) {
  Command(window, {"seek", offsetMs / 1000.0, "relative+exact"});
}

// mpv's own scale is the percent, up to its --volume-max (130 unless told otherwise).
int MpvPlayer::Volume(PlayerHandle window) {
  const std::optional<QJsonValue> volume = Property(window, "volume");
  if (!volume || !volume->isDouble()) return -1;
  return static_cast<int>(std::lround(std::max(volume->toDouble(), 0.0)));
}

void MpvPlayer::SetVolume(PlayerHandle window, int percent) {
  Command(window, {"set_property", "volume", std::clamp(percent, 0, 100)});
}

// mpv's stop empties its list, the track handed over ahead included.
void MpvPlayer::Stop(PlayerHandle window) {
  Command(window, {"stop"});
  DropFollowing(false);
}

void MpvPlayer::TogglePause(PlayerHandle window) { Command(window, {"cycle", "pause"}); }

void MpvPlayer::Close(PlayerHandle window) {
  if (!Answers(window)) return;
  Command(window, {"quit"});
  Disconnect();
}

std::optional<std::string> MpvPlayer::Version(PlayerHandle window) {
  std::optional<QJsonValue> version = Property(window, "mpv-version");
  if (!version || !version->isString()) return std::nullopt;
  return version->toString().toStdString();
}

// What mpv said of the entry's end may still be on its way behind the answer that it is idle; it
// has all come once one more request has been answered.
std::optional<std::string> MpvPlayer::TrackFailure(PlayerHandle window) {
  if (!Answers(window) || addedEntryId_ == 0) return std::nullopt;
  TakeEvents();
  if (addedEndReason_.isEmpty()) {
    Request(window, {"get_property", "idle-active"});
    TakeEvents();
  }
  if (addedEndReason_ != "error") return std::nullopt;
  return FailureReason(addedFileError_);
}

int MpvPlayer::ProcessId(PlayerHandle window) {
  std::optional<QJsonValue> pid = Property(window, "pid");
  return pid && pid->isDouble() ? pid->toInt() : 0;
}

// --- tracks handed over ahead

// append-play rather than append: a player that has finished decoding the track before by the
// time this arrives would never move on to a merely appended entry, but starts this one itself.
std::unique_ptr<QueuedTrack> MpvPlayer::QueueNext(PlayerHandle window,
                                                  const std::string& absolutePath) {
  LearnDrainBound(window);
  std::optional<QJsonObject> reply =
      Request(window, {"loadfile", QString::fromStdString(PlayerFilePath(absolutePath)), "append-play"});
  if (!reply || !Succeeded(*reply)) return nullptr;
  const qint64 entryId = reply->value("data").toObject().value("playlist_entry_id").toInteger();
  auto entry = std::make_shared<FollowingEntry>(FollowingEntry{entryId, lastRequestId_});
  following_.push_back(entry);
  return std::make_unique<Following>(self_, window, std::move(entry));
}

void MpvPlayer::Follow(PlayerHandle window, FollowingEntry& entry) {
  if (!Answers(window)) {
    entry.stage = Stage::Dropped;
    return;
  }
  TakeEvents();
  if (entry.stage == Stage::Waiting && idleAnswerId_ > entry.appendRequestId) {
    // Idle after it took the track, the player can no longer start it: it has played it, failed
    // on it or lost it. What it said of that before it answered may still be on its way behind
    // the answer; it has all come once one more request has been answered.
    Request(window, {"get_property", "idle-active"});
    TakeEvents();
    if (entry.stage == Stage::Waiting) entry.stage = Stage::Dropped;
  }
  if (entry.stage == Stage::Loading && AudioClockPastStart(window)) {
    entry.stage = Stage::Heard;
    RemovePlayedEntries(window);
  }
}

// Events wait on the socket, or in what a request read past, until a track handed over is asked
// after; only those that concern one are of use.
void MpvPlayer::TakeEvents() {
  if (!socket_) return;
  if (socket_->bytesAvailable() == 0) socket_->waitForReadyRead(0);
  replies_.Receive(socket_->readAll());
  for (const QJsonObject& event : replies_.TakeEvents()) OnEvent(event);
  std::erase_if(following_, [](const std::weak_ptr<FollowingEntry>& entry) {
    return entry.expired() || IsFinal(entry.lock()->stage);
  });
}

void MpvPlayer::OnEvent(const QJsonObject& event) {
  const QString name = event.value("event").toString();
  if (name != "start-file" && name != "end-file") return;
  if (name == "end-file") NoteEndOfAddedEntry(event);
  const qint64 entryId = event.value("playlist_entry_id").toInteger(-1);
  for (const std::weak_ptr<FollowingEntry>& weak : following_) {
    const std::shared_ptr<FollowingEntry> entry = weak.lock();
    if (!entry || entry->entryId != entryId || IsFinal(entry->stage)) continue;
    if (name == "start-file")
      entry->stage = Stage::Loading;
    else
      entry->stage = StageAtEnd(entry->stage, event.value("reason").toString());
  }
}

void MpvPlayer::NoteEndOfAddedEntry(const QJsonObject& event) {
  if (addedEntryId_ == 0 || event.value("playlist_entry_id").toInteger(-1) != addedEntryId_) return;
  addedEndReason_ = event.value("reason").toString();
  addedFileError_ = event.value("file_error").toString();
}

// mpv moves on to the next entry while it still plays out its buffer of the one before; the new
// entry's clock counts up from below 0 and passes 0 where it is heard. A track started from idle
// has no such lead: its clock is valid from 0.
bool MpvPlayer::AudioClockPastStart(PlayerHandle window) {
  std::optional<QJsonValue> seconds = Property(window, "audio-pts");
  return seconds && seconds->isDouble() && seconds->toDouble() >= 0.0;
}

// The entries before the one now heard are done with; without this mpv's list would grow by one
// entry per track for as long as a run goes on. Removing them does not disturb the play.
void MpvPlayer::RemovePlayedEntries(PlayerHandle window) {
  std::optional<QJsonValue> position = Property(window, "playlist-pos");
  const int played = position && position->isDouble() ? position->toInt() : 0;
  for (int i = 0; i < played; ++i) Command(window, {"playlist-remove", 0});
}

// What the player has said of it so far is read first: it may have moved on to it since it was
// last asked after. mpv's stop also empties its list, which a run that ends wants anyway.
void MpvPlayer::Withdraw(PlayerHandle window, FollowingEntry& entry) {
  if (!Answers(window)) return;
  TakeEvents();
  if (entry.stage == Stage::Loading || entry.stage == Stage::Heard) {
    Stop(window);
  } else if (entry.stage == Stage::Waiting) {
    if (const std::optional<int> index = PlaylistIndexOf(window, entry.entryId))
      Command(window, {"playlist-remove", *index});
  }
}

std::optional<int> MpvPlayer::PlaylistIndexOf(PlayerHandle window, qint64 entryId) {
  std::optional<QJsonValue> playlist = Property(window, "playlist");
  if (!playlist || !playlist->isArray()) return std::nullopt;
  const QJsonArray entries = playlist->toArray();
  for (int index = 0; index < entries.size(); ++index)
    if (entries[index].toObject().value("id").toInteger(-1) == entryId) return index;
  return std::nullopt;
}

void MpvPlayer::DropFollowing(bool keepTheOnePlaying) {
  for (const std::weak_ptr<FollowingEntry>& weak : following_) {
    const std::shared_ptr<FollowingEntry> entry = weak.lock();
    if (!entry || IsFinal(entry->stage)) continue;
    if (keepTheOnePlaying && entry->stage == Stage::Loading) continue;
    entry->stage = Stage::Dropped;
  }
}
