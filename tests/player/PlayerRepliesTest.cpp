// How the player's stream is cut into replies: a line may come in pieces, and what follows a
// reply stays for the requests after it.
#include <QByteArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/PlayerReplies.h"

namespace {

TEST(PlayerRepliesTest, LinesAfterAReplyWaitForTheNextRequest) {
  PlayerReplies replies;
  replies.Receive("{\"event\":\"idle\"}\n{\"request_id\":1,\"error\":\"success\"}\n"
                  "{\"request_id\":2,\"data\":\"mpv 0.35\",\"error\":\"success\"}\n{\"request_");
  EXPECT_TRUE(replies.TakeReply(1).has_value());
  const std::optional<QJsonObject> second = replies.TakeReply(2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->value("data").toString(), "mpv 0.35");
  EXPECT_FALSE(replies.TakeReply(3).has_value());  // its line is not whole yet
  replies.Receive("id\":3,\"error\":\"success\"}\n");
  EXPECT_TRUE(replies.TakeReply(3).has_value());
}

TEST(PlayerRepliesTest, ARequestUsesUpTheRepliesOfEarlierOnes) {
  PlayerReplies replies;
  replies.Receive("{\"request_id\":1,\"error\":\"success\"}\n{\"request_id\":2,\"error\":\"success\"}\n");
  EXPECT_TRUE(replies.TakeReply(2).has_value());
  EXPECT_FALSE(replies.TakeReply(1).has_value());
}

// A track's change is told by events only: none may be lost to a request that reads past them,
// nor be taken for a reply, and they stay in the order they came.
TEST(PlayerRepliesTest, EventsAreKeptInOrderAroundTheReplies) {
  PlayerReplies replies;
  replies.Receive("{\"event\":\"end-file\",\"reason\":\"eof\",\"playlist_entry_id\":1}\n"
                  "{\"request_id\":1,\"error\":\"success\"}\n"
                  "{\"event\":\"start-file\",\"playlist_entry_id\":2}\n"
                  "{\"request_id\":7,\"error\":\"success\"}\n"
                  "{\"event\":\"idle\"}\n{\"event\":\"start-");
  EXPECT_TRUE(replies.TakeReply(1).has_value());
  replies.Receive("file\",\"playlist_entry_id\":3}\n");
  std::vector<std::string> names;
  for (const QJsonObject& event : replies.TakeEvents())
    names.push_back(event.value("event").toString().toStdString() + " " +
                    std::to_string(event.value("playlist_entry_id").toInteger()));
  EXPECT_EQ(names, std::vector<std::string>(
                       {"end-file 1", "start-file 2", "idle 0", "start-file 3"}));
  EXPECT_TRUE(replies.TakeEvents().empty());
  EXPECT_FALSE(replies.TakeReply(7).has_value()) << "a reply read with the events is stale";
}

// The player may play out its buffer once a track has decoded to its end, before or after it
// says it is idle; a track that follows ends that, and a stop or a failure never begins it.
TEST(PlayerRepliesTest, ATrackDecodedToItsEndStaysSoUntilAnotherBegins) {
  const std::string begun = R"({"event":"start-file","playlist_entry_id":1})";
  const std::string eof = R"({"event":"end-file","reason":"eof","playlist_entry_id":1})";
  struct {
    const char* what;
    std::string lines;
    bool decodedToItsEnd;
    int begun;
  } const cases[] = {
      {"decoded to its end", begun + "\n" + eof, true, 1},
      {"idle after it", begun + "\n" + eof + "\n" + R"({"event":"idle"})", true, 1},
      {"another begun", begun + "\n" + eof + "\n" + begun, false, 2},
      {"stopped", begun + "\n" + R"({"event":"end-file","reason":"stop","playlist_entry_id":1})", false, 1},
      {"failed", begun + "\n" + R"({"event":"end-file","reason":"error","playlist_entry_id":1})", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerReplies replies;
    replies.Receive(QByteArray::fromStdString(c.lines + "\n" + R"({"request_id":1,"error":"success"})" + "\n"));
    ASSERT_TRUE(replies.TakeReply(1).has_value());
    EXPECT_EQ(replies.DecodedToItsEnd(), c.decodedToItsEnd);
    EXPECT_EQ(replies.TracksBegun(), c.begun);
  }
}

}  // namespace
