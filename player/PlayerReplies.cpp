/*
 * Cuts the player's byte stream into lines and sorts these into the awaited reply and events.
 * Received bytes gather in pending_; TakeReply and TakeEvents both consume lines from its front
 * and put events into events_, which only TakeEvents hands out. The track count and the end flag
 * therefore change when lines are taken, not when bytes arrive.
 */
#include "player/PlayerReplies.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <utility>

namespace {

// mpv may put bytes that are not UTF-8 into a line (tags, file names): such a line is read with
// the bad bytes replaced rather than dropped, so the reply it carries still arrives.
std::optional<QJsonObject> ParseLine(const QByteArray& line) {
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError)
    document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

bool IsReplyTo(const QJsonObject& line, qint64 requestId) {
  // A line without a whole-number request_id reads as -1, which no positive id equals, so it is
  // never taken for a reply.
  return line.value("request_id").toInteger(-1) == requestId;
}

}  // namespace

void PlayerReplies::Receive(const QByteArray& bytes) { pending_ += bytes; }

std::optional<QJsonObject> PlayerReplies::TakeReply(qint64 requestId) {
  while (std::optional<QByteArray> line = TakeLine()) {
    std::optional<QJsonObject> object = ParseLine(*line);
    if (!object) continue;
    if (IsReplyTo(*object, requestId)) return object;
    KeepIfEvent(*object);
  }
  return std::nullopt;
}

std::vector<QJsonObject> PlayerReplies::TakeEvents() {
  while (std::optional<QByteArray> line = TakeLine())
    if (std::optional<QJsonObject> object = ParseLine(*line)) KeepIfEvent(*object);
  return std::exchange(events_, {});
}

void PlayerReplies::Clear() {
  pending_.clear();
  events_.clear();
  begun_ = 0;
  decodedToItsEnd_ = false;
}

void PlayerReplies::KeepIfEvent(const QJsonObject& line) {
  if (!line.contains("event")) return;
  events_.push_back(line);
  const QString event = line.value("event").toString();
  if (event == "end-file") {
    // An end for any other reason, such as a stop, clears the flag.
    decodedToItsEnd_ = line.value("reason").toString() == "eof";
  } else if (event == "start-file") {
    ++begun_;
    decodedToItsEnd_ = false;
  }
}

std::optional<QByteArray> PlayerReplies::TakeLine() {
  const qsizetype end = pending_.indexOf('\n');
  if (end < 0) return std::nullopt;
  QByteArray line = pending_.first(end);
  // The newline goes too: "ab\ncd" yields "ab" and leaves "cd" waiting for its own newline.
  pending_.remove(0, end + 1);
  return line;
}
