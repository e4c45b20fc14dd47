// The player's reply lines on arbitrary bytes (not UTF-8, huge numbers, deep nesting): nothing
// crashes, and a well-formed reply put anywhere in the stream is found, whole or in pieces.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "player/PlayerReplies.h"

namespace {

QJsonObject ReplyTo(qint64 requestId) {
  return {{"request_id", requestId}, {"data", "ours"}, {"error", "success"}};
}

QByteArray LineOf(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> ReplyInWhole(const QByteArray& stream, qint64 requestId) {
  PlayerReplies replies;
  replies.Receive(stream);
  return replies.TakeReply(requestId);
}

// As from the socket: a piece at a time, looking for the reply after each.
std::optional<QJsonObject> ReplyInPieces(const QByteArray& stream, qint64 requestId, qsizetype piece) {
  PlayerReplies replies;
  for (qsizetype at = 0; at < stream.size(); at += piece) {
    replies.Receive(stream.sliced(at, std::min(piece, stream.size() - at)));
    if (std::optional<QJsonObject> reply = replies.TakeReply(requestId)) return reply;
  }
  return std::nullopt;
}

}  // namespace

// An input is the received bytes, then where our reply goes in them (2 bytes at the seeds'
// sizes), the piece size less one (1 byte) and the request id less one (8 bytes, little-endian),
// as FuzzedDataProvider takes numbers from the end; the seeds in fuzz/seeds/ are mpv transcripts
// laid out so.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const qint64 requestId =
      input.ConsumeIntegralInRange<qint64>(1, std::numeric_limits<qint64>::max());
  const qsizetype piece = input.ConsumeIntegralInRange<qsizetype>(1, 256);
  const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, input.remaining_bytes());
  const QByteArray received = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
  ReplyInWhole(received, requestId);

  const QByteArray before =
      received.first(std::min(static_cast<qsizetype>(at), received.size())) + '\n';
  const QByteArray stream = before + LineOf(ReplyTo(requestId)) + received.sliced(before.size() - 1);
  // A line of the arbitrary bytes may itself be a reply with this id; the first one counts.
  const QJsonObject expected = ReplyInWhole(before, requestId).value_or(ReplyTo(requestId));
  const std::optional<QJsonObject> whole = ReplyInWhole(stream, requestId);
  if (whole != expected) std::abort();
  if (ReplyInPieces(stream, requestId, piece) != whole) std::abort();
  return 0;
}
