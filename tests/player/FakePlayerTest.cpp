/*
 * Checks the simulated player against a clock that the tests move by hand, so track ends and
 * positions can be asserted to the millisecond without real waiting. The fixture starts the player
 * and keeps the window handle that the calls take; PlayOne then replaces the list with one file
 * and starts it. From there a test moves the clock with Advance, or lets polling move it, and
 * reads back the state, position and started tracks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/fakes/FakePlayer.h"

namespace {

class FakePlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    player.SetTrackLengthMs("/music/a.wav", 2500);
    player.StartRunning();
    window = player.FindWindow();
  }
  void PlayOne(const std::string& path) {
    player.ClearList(window);
    player.AddFile(window, path);
    player.StartPlay(window);
  }
  FakePlayer player;
  PlayerHandle window = 0;
};

TEST_F(FakePlayerTest, TrackPlaysForItsLengthOnTheClock) {
  PlayOne("/music/a.wav");
  EXPECT_EQ(player.IsPlaying(window), 1);
  // Whole seconds, rounded down: 2500 ms is told as 2.
  EXPECT_EQ(player.LengthSeconds(window), 2);
  player.Advance(1200);
  EXPECT_EQ(player.PositionMs(window), 1200);
  // 1200 + 1300 = 2500, so the track is over at its exact length, not a millisecond later.
  player.Advance(1300);
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_EQ(player.Started(), std::vector<std::string>{"/music/a.wav"});
}

TEST_F(FakePlayerTest, PausedTrackHoldsItsPositionAndStillCountsAsPlaying) {
  PlayOne("/music/a.wav");
  player.Advance(500);
  player.TogglePause(window);
  // Far beyond the 2500 ms length, so the track would end here if the pause did not hold it.
  player.Advance(10000);
  EXPECT_EQ(player.IsPlaying(window), 1);
  EXPECT_EQ(player.PositionMs(window), 500);
  player.TogglePause(window);
  player.Advance(1000);
  EXPECT_EQ(player.PositionMs(window), 1500);
}

TEST_F(FakePlayerTest, JumpNearTheEndLeavesOnlyTheRest) {
  PlayOne("/music/a.wav");
  player.JumpTo(window, 2400);
  player.Advance(99);
  EXPECT_EQ(player.IsPlaying(window), 1);
  player.Advance(1);
  EXPECT_EQ(player.IsPlaying(window), 0);
}

TEST_F(FakePlayerTest, PollingMovesTheClockWhenAsked) {
  player.SetAdvancePerPoll(1000);
  PlayOne("/music/unknown.wav");  // the default length, 3000 ms
  // The bound of 100 keeps the loop finite should the track never end.
  int polls = 0;
  while (player.IsPlaying(window) != 0 && polls < 100) ++polls;
  // Each poll moves the clock before it answers: the first two see 1000 and 2000 ms, the third
  // reaches 3000, answers 0 and is not counted.
  EXPECT_EQ(polls, 2);
}

TEST_F(FakePlayerTest, StopEndsPlayAndEmptiesTheList) {
  PlayOne("/music/a.wav");
  player.Stop(window);
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_TRUE(player.List().empty());
  EXPECT_EQ(player.CountOf("Stop"), 1);
}

// As mpv does it, a track taken ahead while a.wav (2500 ms) plays is moved on to a moment before
// the join, its length told from then on, and follows from the exact end of a.wav.
TEST_F(FakePlayerTest, TrackTakenAheadIsMovedOnToBeforeTheJoinAndFollowsFromTheEnd) {
  using Stage = QueuedTrack::Stage;
  player.SetQueueAhead(true);
  player.SetTrackLengthMs("/music/b.wav", 4000);
  PlayOne("/music/a.wav");
  std::unique_ptr<QueuedTrack> next = player.QueueNext(window, "/music/b.wav");
  ASSERT_NE(next, nullptr);
  player.Advance(2500 - FakePlayer::kMoveOnLeadMs - 1);
  EXPECT_EQ(next->Progress(), Stage::Waiting);
  player.Advance(1);
  EXPECT_EQ(next->Progress(), Stage::Loading);
  // The length is already that of b.wav, 4000 ms, while the current track is still a.wav.
  EXPECT_EQ(player.LengthSeconds(window), 4);
  EXPECT_EQ(player.CurrentTrack(), "/music/a.wav");
  player.Advance(FakePlayer::kMoveOnLeadMs + 100);
  EXPECT_EQ(next->Progress(), Stage::Heard);
  EXPECT_EQ(player.Started(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
  EXPECT_EQ(player.PositionMs(window), 100) << "it began where a.wav ended";
}

}  // namespace
