// How the player's stream is cut into replies: a line may come in pieces, and what follows a
// reply stays for the requests after it.
#include <QByteArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "winamp/PlayerReplies.h"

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

}  // namespace
