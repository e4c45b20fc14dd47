#include "winamp/MpvPlayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QString>

#include <algorithm>
#include <cmath>

#include "platform/Spawn.h"
#include "winamp/PlayerProgram.h"
#include "winamp/PlayerSocket.h"

namespace {

// Seconds as the player reports them, kept where a count of milliseconds in an int still fits.
double PlausibleSeconds(double seconds) { return std::clamp(seconds, 0.0, 2.0e6); }

bool Succeeded(const QJsonObject& reply) { return reply.value("error").toString() == "success"; }

// A relative name would be taken relative to the player's folder, and a name with a "scheme:"
// prefix as a stream address; from the root it is always this file. The name is not tidied:
// ".." after a linked folder means what the file system says, not what the text suggests.
QString AbsoluteFileName(const std::string& path) {
  return QDir::current().absoluteFilePath(QString::fromStdString(path));
}

}  // namespace

MpvPlayer::MpvPlayer() = default;

MpvPlayer::~MpvPlayer() = default;

std::vector<std::string> MpvPlayer::LaunchArguments(const std::string& socketPath) {
  std::vector<std::string> args = {
      "--idle=yes", "--no-terminal", "--audio-display=no", "--input-ipc-server=" + socketPath,
      // A track must end by itself and start at its beginning, whatever the user's mpv.conf
      // says, or the play list would never move on.
      "--keep-open=no", "--loop-file=no", "--loop-playlist=no", "--resume-playback=no",
      // A script installed for every mpv (the media-player bus plugin above all) would put
      // Lumbra's player on the session bus beside Lumbra itself, as a second player to control.
      "--load-scripts=no"};
  for (std::string& word : ExtraPlayerArguments()) args.push_back(std::move(word));
  return args;
}

WindowHandle MpvPlayer::FindWindow() {
  if (Answers(window_)) return window_;
  Disconnect();
  const std::string path = PlayerSocketPath();
  if (path.empty() || !IsOurSocketFile(path)) return 0;
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(QString::fromStdString(path));
  if (!socket->waitForConnected(kRequestTimeoutMs)) return 0;
  if (!PeerIsOurs(socket->socketDescriptor())) return 0;
  socket_ = std::move(socket);
  window_ = ++lastWindow_;
  peerWindow_ = window_;
  peerPid_ = PeerProcessId(socket_->socketDescriptor());
  return window_;
}

// Only Lumbra starts a player at its private socket: without a socket file there, no player is
// running that a search could find.
bool MpvPlayer::MayBeFound() {
  const std::string path = PlayerSocketPath();
  return Answers(window_) || (!path.empty() && IsOurSocketFile(path));
}

int MpvPlayer::Launch(const std::string& program, const std::string& workingDir) {
  const std::string socketPath = PlayerSocketPath();
  // Without a private folder for its socket the player could not be driven safely.
  if (socketPath.empty()) return 5;
  int pid = 0;
  const int code =
      platform::SpawnDetached(ResolveProgram(program), LaunchArguments(socketPath), workingDir, &pid);
  ForgetEndedPlayers();
  if (pid > 0) started_.emplace_back(pid);
  return code;
}

bool MpvPlayer::EndIfStartedHere(WindowHandle window) {
  if (window == 0 || window != peerWindow_) return false;
  const auto ours = std::find_if(started_.begin(), started_.end(), [this](const platform::Process& p) {
    return p.Pid() == peerPid_;
  });
  if (ours == started_.end()) return false;
  if (window == window_) Disconnect();
  ours->End(0);
  started_.erase(ours);
  return true;
}

void MpvPlayer::EndStartedPlayers() {
  for (platform::Process& player : started_) player.End(kQuitGraceMs);
  started_.clear();
}

void MpvPlayer::ForgetEndedPlayers() {
  std::erase_if(started_, [](const platform::Process& player) { return !player.Running(); });
}

bool MpvPlayer::Answers(WindowHandle window) const {
  return window != 0 && window == window_ && socket_ &&
         socket_->state() == QLocalSocket::ConnectedState;
}

bool MpvPlayer::IsGone(WindowHandle window) { return !Answers(window); }

void MpvPlayer::Disconnect() {
  if (socket_) socket_->abort();
  socket_.reset();
  replies_.Clear();
  window_ = 0;
}

std::optional<QJsonObject> MpvPlayer::Request(WindowHandle window, const QJsonArray& command) {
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

// Events share the stream with replies: lines are skipped until the one with our id comes.
std::optional<QJsonObject> MpvPlayer::AwaitReply(qint64 requestId) {
  QDeadlineTimer deadline(kRequestTimeoutMs);
  for (;;) {
    replies_.Receive(socket_->readAll());
    if (std::optional<QJsonObject> reply = replies_.TakeReply(requestId)) return reply;
    if (socket_->state() != QLocalSocket::ConnectedState || deadline.hasExpired()) return std::nullopt;
    if (!socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
        socket_->bytesAvailable() == 0)
      return std::nullopt;
  }
}

void MpvPlayer::Command(WindowHandle window, const QJsonArray& command) { Request(window, command); }

// "property unavailable" (no file loaded, no length known) is no value, like no answer at all.
std::optional<QJsonValue> MpvPlayer::Property(WindowHandle window, const char* name) {
  std::optional<QJsonObject> reply = Request(window, {"get_property", name});
  if (!reply || !Succeeded(*reply)) return std::nullopt;
  return reply->value("data");
}

void MpvPlayer::ClearList(WindowHandle window) { Command(window, {"playlist-clear"}); }

void MpvPlayer::AddFile(WindowHandle window, const std::string& absolutePath) {
  Command(window, {"loadfile", AbsoluteFileName(absolutePath), "append"});
}

void MpvPlayer::StartPlay(WindowHandle window) {
  Command(window, {"set_property", "pause", false});
  Command(window, {"playlist-play-index", 0});
}

int MpvPlayer::IsPlaying(WindowHandle window) {
  std::optional<QJsonValue> idle = Property(window, "idle-active");
  return idle && idle->isBool() && !idle->toBool() ? 1 : 0;
}

int MpvPlayer::PositionMs(WindowHandle window) {
  std::optional<QJsonValue> seconds = Property(window, "time-pos");
  if (!seconds || !seconds->isDouble()) return 0;
  return static_cast<int>(std::lround(PlausibleSeconds(seconds->toDouble()) * 1000.0));
}

int MpvPlayer::LengthSeconds(WindowHandle window) {
  std::optional<QJsonValue> seconds = Property(window, "duration");
  if (!seconds || !seconds->isDouble()) return 0;
  return static_cast<int>(PlausibleSeconds(seconds->toDouble()));
}

void MpvPlayer::JumpTo(WindowHandle window, int positionMs) {
  // A negative absolute position would count from the track's end.
  Command(window, {"seek", std::max(positionMs, 0) / 1000.0, "absolute"});
}

void MpvPlayer::Stop(WindowHandle window) { Command(window, {"stop"}); }

void MpvPlayer::TogglePause(WindowHandle window) { Command(window, {"cycle", "pause"}); }

void MpvPlayer::Close(WindowHandle window) {
  if (!Answers(window)) return;
  Command(window, {"quit"});
  Disconnect();
}

std::optional<std::string> MpvPlayer::Version(WindowHandle window) {
  std::optional<QJsonValue> version = Property(window, "mpv-version");
  if (!version || !version->isString()) return std::nullopt;
  return version->toString().toStdString();
}

int MpvPlayer::ProcessId(WindowHandle window) {
  std::optional<QJsonValue> pid = Property(window, "pid");
  return pid && pid->isDouble() ? pid->toInt() : 0;
}
