// Moving within the track a run plays and the player's volume, through the seek bar beside the
// status line, over the in-process player.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include <memory>

#include "playback/PlayState.h"
#include "playback/SeekBar.h"
#include "playback/TrackSeeking.h"
#include "state/GlobalState.h"
#include "tests/fakes/FakePlayer.h"

namespace {

// Sets up a run's state by hand over an in-process player, then checks what may be moved and what
// the bar's sliders show and send. The fixture installs the player and keeps a pointer to it;
// HearTrack puts a one-minute track at 15 s, and tests change PlayState from there. Results are
// read back from the player's position, volume and recorded calls. The bar is told to refresh
// after a change made behind it, so no test waits for a timer.
const std::string kTrack = "/music/a minute.wav";

class SeekBarTest : public testing::Test {
 protected:
  // The raw pointer is taken before the move, since SetPlayer receives the ownership. It is good
  // only until TearDown hands SetPlayer a null.
  void SetUp() override {
    auto fake = std::make_unique<FakePlayer>();
    player = fake.get();
    SetPlayer(std::move(fake));
    player->StartRunning();
    Global.PlayerInUse = player->CurrentWindow();
    player->SetTrackLengthMs(kTrack, 60000);
    ResetPlayState();
  }
  void TearDown() override {
    ResetPlayState();
    Global.PlayerInUse = 0;
    SetPlayer(nullptr);
  }

  // A run's track heard 15 s into its minute.
  void HearTrack(bool fromPipe) {
    player->ClearList(Global.PlayerInUse);
    player->AddFile(Global.PlayerInUse, kTrack);
    player->StartPlay(Global.PlayerInUse);
    player->Advance(15000);
    PlayState.PlayStopped = 0;
    PlayState.TrackHeard = 1;
    PlayState.TrackFromPipe = fromPipe ? 1 : 0;
  }

  // The value of the last recorded JumpTo, in milliseconds, or -1 when there was none; a later
  // jump overrides an earlier one.
  int JumpedTo() const {
    int at = -1;
    for (const FakePlayer::Call& call : player->Calls())
      if (call.op == "JumpTo") at = call.value;
    return at;
  }

  FakePlayer* player = nullptr;
};

struct StateCase {
  const char* label;
  bool heard;
  bool fromPipe;
  bool stopped;
  bool playerCanSeek;
  SeekState state;
};

// gtest finds this by argument type and prints the label in place of the struct's raw bytes.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.label; }

class SeekStates : public SeekBarTest, public testing::WithParamInterface<StateCase> {};

// Only a track heard from a file the player can move in is moved; every other call sends nothing.
TEST_P(SeekStates, DecideWhetherTheTrackIsMoved) {
  const StateCase& c = GetParam();
  HearTrack(c.fromPipe);
  PlayState.TrackHeard = c.heard ? 1 : 0;
  PlayState.PlayStopped = c.stopped ? 1 : 0;
  if (!c.playerCanSeek) player->SetTrackUnseekable(kTrack);
  EXPECT_EQ(TrackSeekState(), c.state);
  EXPECT_EQ(SeekRefusal(c.state).isEmpty(), c.state == SeekState::Open);
  // Drops what HearTrack recorded, so the count below covers the two seeks alone.
  player->ClearCalls();
  EXPECT_EQ(SeekTrackTo(40000), c.state == SeekState::Open);
  EXPECT_EQ(SeekTrackBy(-5000), c.state == SeekState::Open);
  // The sum leaves open which of the two operations each seek uses. When open, 40000 and then
  // -5000 end at 35000.
  EXPECT_EQ(player->CountOf("JumpTo") + player->CountOf("Seek"), c.state == SeekState::Open ? 2 : 0);
  if (c.state == SeekState::Open) {
    EXPECT_EQ(player->PositionMs(Global.PlayerInUse), 35000);
  }
}

// Each refused case differs from the open one in a single flag, except no_run, which changes two.
// The labels become test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, SeekStates,
    testing::Values(
        StateCase{"a_file_heard", true, false, false, true, SeekState::Open},
        StateCase{"a_growing_copy_heard", true, true, false, true, SeekState::GrowingCopy},
        StateCase{"a_track_the_player_cannot_move", true, false, false, false, SeekState::PlayerCannot},
        StateCase{"no_run", false, false, true, true, SeekState::NothingPlays},
        StateCase{"stop_pressed", true, false, true, true, SeekState::NothingPlays}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.label); });

TEST(SeekRefusals, SayWhyInRussian) {
  EXPECT_EQ(SeekRefusal(SeekState::GrowingCopy),
            QStringLiteral("Перемотка недоступна: файл звучит, пока его копия ещё читается с ленты"));
  EXPECT_EQ(SeekRefusal(SeekState::Open), QString());
}

// The slider shows the played share, and a click on the groove moves the track to that point.
TEST_F(SeekBarTest, ShowsThePlayedShareAndAClickMovesTheTrackThere) {
  SeekBar bar;
  bar.resize(300, 20);
  bar.show();
  auto* slider = bar.findChild<QSlider*>(QStringLiteral("PositionSlider"));
  ASSERT_NE(slider, nullptr);
  EXPECT_FALSE(slider->isEnabled()) << "nothing plays";
  HearTrack(false);
  bar.Refresh();
  EXPECT_TRUE(slider->isEnabled());
  // 15 s of 60 s is a quarter of the slider's steps.
  EXPECT_EQ(slider->value(), SeekBar::kSteps / 4);

  // Three quarters of the width stands for 45 s of the minute. The 3 s of tolerance allows for the
  // handle's size and whole-pixel rounding.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  EXPECT_NEAR(JumpedTo(), 45000, 3000);
  EXPECT_NEAR(player->PositionMs(Global.PlayerInUse), 45000, 3000);
}

TEST_F(SeekBarTest, IsOffWithTheReasonWhileAGrowingCopyPlaysFromItsPipe) {
  SeekBar bar;
  bar.show();
  auto* slider = bar.findChild<QSlider*>(QStringLiteral("PositionSlider"));
  HearTrack(true);
  bar.Refresh();
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_EQ(slider->toolTip(), SeekRefusal(SeekState::GrowingCopy));
  EXPECT_EQ(slider->value(), SeekBar::kSteps / 4) << "the played share is still shown";
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  // -1 means the click on the disabled slider sent no jump.
  EXPECT_EQ(JumpedTo(), -1);
}

// The volume slider starts at the player's volume and sets it.
TEST_F(SeekBarTest, TheVolumeSliderShowsAndSetsThePlayersVolume) {
  // Set before the bar is built, so 70 can only come from the player.
  player->SetVolume(Global.PlayerInUse, 70);
  SeekBar bar;
  bar.show();
  auto* volume = bar.findChild<QSlider*>(QStringLiteral("VolumeSlider"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->value(), 70);
  volume->setFocus();
  // One page step takes the slider from 70 to 60, and the player must follow.
  QTest::keyClick(volume, Qt::Key_PageDown);
  EXPECT_EQ(player->Volume(Global.PlayerInUse), 60);
  player->SetVolume(Global.PlayerInUse, 25);  // through the media controls
  bar.RereadVolume();
  EXPECT_EQ(volume->value(), 25);
}

}  // namespace
