#include <gtest/gtest.h>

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
  WindowHandle window = 0;
};

TEST_F(FakePlayerTest, TrackPlaysForItsLengthOnTheClock) {
  PlayOne("/music/a.wav");
  EXPECT_EQ(player.IsPlaying(window), 1);
  EXPECT_EQ(player.LengthSeconds(window), 2);
  player.Advance(1200);
  EXPECT_EQ(player.PositionMs(window), 1200);
  player.Advance(1300);
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_EQ(player.Started(), std::vector<std::string>{"/music/a.wav"});
}

TEST_F(FakePlayerTest, PausedTrackHoldsItsPositionAndStillCountsAsPlaying) {
  PlayOne("/music/a.wav");
  player.Advance(500);
  player.TogglePause(window);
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
  int polls = 0;
  while (player.IsPlaying(window) != 0 && polls < 100) ++polls;
  EXPECT_EQ(polls, 2);
}

TEST_F(FakePlayerTest, KilledPlayerAnswersNothingAndItsWindowStaysDead) {
  PlayOne("/music/a.wav");
  player.Kill();
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_EQ(player.Version(window), std::nullopt);
  EXPECT_TRUE(player.IsGone(window));
  EXPECT_EQ(player.Launch("/usr/bin/mpv", "/usr/bin/"), 33);
  const WindowHandle fresh = player.FindWindow();
  EXPECT_NE(fresh, 0);
  EXPECT_NE(fresh, window);
  EXPECT_TRUE(player.IsGone(window));
  EXPECT_EQ(player.Version(fresh), "fake 1.0");
}

TEST_F(FakePlayerTest, StopEndsPlayAndEmptiesTheList) {
  PlayOne("/music/a.wav");
  player.Stop(window);
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_TRUE(player.List().empty());
  EXPECT_EQ(player.CountOf("Stop"), 1);
}

}  // namespace
