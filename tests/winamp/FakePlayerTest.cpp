/*
 * Pins down how the fake player behaves, so that tests built on it can rely on its timing. Its
 * clock moves only through Advance or, when asked, with each poll, which lets the checks name
 * exact milliseconds. The fixture starts one player with a track of 2500 ms; the test of tracks
 * taken ahead builds a new player for each case instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/fakes/FakePlayer.h"

namespace {

class FakePlayerTest : public testing::Test {
 protected:
  // The window is looked up after the player runs, and the tests pass this handle to their calls.
  void SetUp() override {
    player.SetTrackLengthMs("/music/a.wav", 2500);
    player.StartRunning();
    window = player.FindWindow();
  }
  // The list is cleared first, so the added file is the one that play starts with.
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
  // Whole seconds, cut rather than rounded: 2500 ms gives 2.
  EXPECT_EQ(player.LengthSeconds(window), 2);
  player.Advance(1200);
  EXPECT_EQ(player.PositionMs(window), 1200);
  // 1200 + 1300 reaches 2500 exactly, and a track at its full length has already ended.
  player.Advance(1300);
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_EQ(player.Started(), std::vector<std::string>{"/music/a.wav"});
}

TEST_F(FakePlayerTest, PausedTrackHoldsItsPositionAndStillCountsAsPlaying) {
  PlayOne("/music/a.wav");
  player.Advance(500);
  player.TogglePause(window);
  // Four times the track's length, so a pause that let the clock run on would end the track here.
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
  // 2400 + 99 is 2499, the last millisecond that still plays; one more ends it.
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
  // The clock moves before the answer is given: the polls at 1000 and 2000 ms find it playing, the
  // one at 3000 ms does not and isn't counted. The bound of 100 keeps a track that never ends from
  // hanging the test.
  EXPECT_EQ(polls, 2);
}

TEST_F(FakePlayerTest, KilledPlayerAnswersNothingAndItsWindowStaysDead) {
  PlayOne("/music/a.wav");
  player.Kill();
  EXPECT_EQ(player.IsPlaying(window), 0);
  EXPECT_EQ(player.Version(window), std::nullopt);
  EXPECT_TRUE(player.IsGone(window));
  // A launch result above 32 means success.
  EXPECT_EQ(player.Launch("/usr/bin/mpv", "/usr/bin/"), 33);
  const WindowHandle fresh = player.FindWindow();
  EXPECT_NE(fresh, 0);
  // A new player must get a new handle, or a caller holding the old one would take it for the
  // player it lost.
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

// What becomes of a track taken ahead while a.wav (2500 ms) plays, as mpv does it: it follows
// from the exact end, the player tells its length from the moment it has moved on to it, and a
// stop, a clear or a refusal ends it.
TEST_F(FakePlayerTest, TrackTakenAheadFollowsFromTheEndUnlessStoppedClearedOrRefused) {
  using Stage = QueuedTrack::Stage;
  struct {
    const char* what;
    std::function<void(FakePlayer&, WindowHandle)> meanwhile;  // at 1000 ms
    Stage atTheEnd;
    // A refused track is listed as started too, since the player did try it; a dropped one is not.
    std::vector<std::string> started;
  } const cases[] = {
      {"left alone", [](FakePlayer&, WindowHandle) {}, Stage::Heard,
       {"/music/a.wav", "/music/b.wav"}},
      {"stopped", [](FakePlayer& p, WindowHandle w) { p.Stop(w); }, Stage::Dropped,
       {"/music/a.wav"}},
      {"cleared", [](FakePlayer& p, WindowHandle w) { p.ClearList(w); }, Stage::Dropped,
       {"/music/a.wav"}},
      {"refused", [](FakePlayer& p, WindowHandle) { p.SetTrackLengthMs("/music/b.wav", 0); },
       Stage::Refused, {"/music/a.wav", "/music/b.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A player for each case, so the list of started tracks and the clock begin anew.
    FakePlayer fresh;
    fresh.SetQueueAhead(true);
    fresh.SetTrackLengthMs("/music/a.wav", 2500);
    fresh.SetTrackLengthMs("/music/b.wav", 4000);
    fresh.StartRunning();
    const WindowHandle w = fresh.FindWindow();
    fresh.AddFile(w, "/music/a.wav");
    fresh.StartPlay(w);
    std::unique_ptr<QueuedTrack> next = fresh.QueueNext(w, "/music/b.wav");
    ASSERT_NE(next, nullptr);
    fresh.Advance(1000);
    c.meanwhile(fresh, w);
    // A stop or a clear drops the waiting track at once. A refusal isn't known yet, because the
    // player finds it out only on trying the track.
    EXPECT_EQ(next->Progress(), c.atTheEnd == Stage::Dropped ? Stage::Dropped : Stage::Waiting);
    // Brings the clock to exactly kMoveOnLeadMs before the end of a.wav.
    fresh.Advance(2500 - 1000 - FakePlayer::kMoveOnLeadMs);
    if (c.atTheEnd == Stage::Heard) {
      EXPECT_EQ(next->Progress(), Stage::Loading);
      // The length is already that of b.wav, 4000 ms, while a.wav is still the current track.
      EXPECT_EQ(fresh.LengthSeconds(w), 4);
      EXPECT_EQ(fresh.CurrentTrack(), "/music/a.wav");
    }
    // Goes 100 ms past the end of a.wav, which is the position b.wav must then show if it followed
    // without a gap.
    fresh.Advance(FakePlayer::kMoveOnLeadMs + 100);
    EXPECT_EQ(next->Progress(), c.atTheEnd);
    EXPECT_EQ(fresh.Started(), c.started);
    if (c.atTheEnd == Stage::Heard) {
      EXPECT_EQ(fresh.PositionMs(w), 100) << "it began where a.wav ended";
    }
  }
}

}  // namespace
