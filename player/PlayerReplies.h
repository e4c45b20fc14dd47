#pragma once
// What the player sends on its control socket: one JSON object per line, the replies to our
// requests (each carrying its request's id) mixed with events nobody asked for.
#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <vector>

class PlayerReplies {
 public:
  // Bytes as they come off the socket; a line may arrive in several pieces.
  void Receive(const QByteArray& bytes);

  // The reply to requestId (ids are positive) among the whole lines received so far. The lines
  // before it are used up with it, events kept for TakeEvents; those after it wait for the next
  // request. nullopt while it has not come.
  std::optional<QJsonObject> TakeReply(qint64 requestId);

  // The events among the whole lines received so far, in the order the player sent them. Replies
  // found among them came too late for their request and are dropped.
  std::vector<QJsonObject> TakeEvents();

  // How many tracks the player said it began ("start-file") on this connection.
  int TracksBegun() const { return begun_; }
  // True from the player's word that it has decoded a track to its end ("end-file" for "eof")
  // until it begins another: meanwhile it may be playing out its audio buffer.
  bool DecodedToItsEnd() const { return decodedToItsEnd_; }

  // Forgets what was received, for a new connection.
  void Clear();

 private:
  std::optional<QByteArray> TakeLine();
  void KeepIfEvent(const QJsonObject& line);

  QByteArray pending_;
  std::vector<QJsonObject> events_;
  int begun_ = 0;
  bool decodedToItsEnd_ = false;
};
