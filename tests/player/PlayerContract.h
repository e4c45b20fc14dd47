#pragma once
// What every player link promises the play engine, written once and run against each backend:
// the in-process fake (whose claim to behave as mpv does the play-engine tests rest on), mpv over
// its socket and a player over the media-player bus protocol. A backend's factory starts its
// players, makes its tracks, moves its time and says how closely it keeps a mark:
//
//   struct Backend {
//     static constexpr bool kTakesTracksAhead;        // QueueNext hands a track ahead
//     static constexpr int kJumpEarlyMs, kJumpLateMs;  // where a jump may land around its mark
//     static constexpr bool kSaysWhyATrackFails;      // TrackFailure gives the player's reason
//     static constexpr bool kTellsAPipeCannotSeek;    // CanSeek is false for a piped track
//     void SetUp(); void TearDown();                   // may fail the test
//     PlayerLink& Link();                              // installed as the program's player
//     std::string ProgramPath();                       // the player program Lumbra starts
//     std::string VersionPrefix();                     // how the version shown begins
//     std::string Track(name, lengthMs);               // a playable file, absolute path
//     std::string Folder();                            // where Track puts its files
//     std::string MissingTrack();                      // a file the player cannot open
//     std::string PipedTrack(name, lengthMs);          // a track read through a pipe, as a
//                                                      // copy heard while it grows is
//     bool Play(window, path);                         // starts it as a run does, until it plays
//     bool Until(condition); void Wait(ms);            // on the backend's own clock
//     bool UntilPaused(window, paused);                // the player says it is (not) paused
//     int Id(window);                                  // the player behind it, 0 for none
//     int StartUsersPlayer();                          // one the user started, findable
//     void Kill(id); void Freeze(id); bool Alive(id);
//   };
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "playback/CopyFeed.h"
#include "player/PlayerLink.h"
#include "player/QueuedTrack.h"
#include "player/PlayerDiscovery.h"

inline void PrintTo(QueuedTrack::Stage stage, std::ostream* out) {
  static const char* const names[] = {"Waiting", "Loading", "Heard", "Refused", "Dropped"};
  *out << names[static_cast<int>(stage)];
}

// A whole file poured into a pipe by the play engine's own feed, for a backend's PipedTrack.
inline std::unique_ptr<CopyFeed> FeedThroughAPipe(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  const uint64_t size = std::filesystem::file_size(path);
  return CopyFeed::Start(path.substr(0, slash), name, CopyFeed::PipeNameFor(name),
                         {[] { return CopyFeed::Growth::Whole; }, [size] { return size; }});
}

template <typename Backend>
class PlayerContract : public testing::Test {
 protected:
  void SetUp() override {
    backend.SetUp();
    if (HasFatalFailure()) return;
    host = PlayerLaunchHost{[] { return false; }, [] { return false; },
                            [this] { return backend.ProgramPath(); }, [this] { ++replaced; }};
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box);
      return platform::AnswerOk;
    });
  }

  void TearDown() override {
    platform::SetMessageBoxHandler({});
    backend.TearDown();
  }

  PlayerLink& Link() { return backend.Link(); }

  // The program's connection: a player found or started, and its version read.
  PlayerHandle Connect() {
    const PlayerConnection connection = ConnectPlayer(host);
    EXPECT_EQ(connection.outcome, PlayerOutcome::Connected);
    EXPECT_NE(connection.window, 0);
    return connection.window;
  }

  // Follows the track handed ahead until the player has made up its mind about it.
  QueuedTrack::Stage Judged(QueuedTrack& track) {
    QueuedTrack::Stage stage = track.Progress();
    backend.Until([&] {
      stage = track.Progress();
      return stage != QueuedTrack::Stage::Waiting && stage != QueuedTrack::Stage::Loading;
    });
    return stage;
  }

  bool VersionBeginsAsItShould(const std::optional<std::string>& version) {
    return version && version->rfind(backend.VersionPrefix(), 0) == 0;
  }

  Backend backend;
  PlayerLaunchHost host;
  int replaced = 0;
  std::vector<platform::MessageBoxRequest> boxes;
};

TYPED_TEST_SUITE_P(PlayerContract);

TYPED_TEST_P(PlayerContract, MissingPlayerIsStartedAndFound) {
  const PlayerConnection connection = ConnectPlayer(this->host);
  EXPECT_EQ(connection.outcome, PlayerOutcome::Connected);
  ASSERT_NE(connection.window, 0);
  EXPECT_TRUE(this->VersionBeginsAsItShould(connection.version)) << connection.version.value_or("none");
  EXPECT_LE(connection.version.value_or("").size(), kPlayerVersionSize);
  EXPECT_FALSE(this->Link().IsGone(connection.window));
  EXPECT_TRUE(this->boxes.empty());
}

// The track is long enough that it cannot end while the test looks at it, however slowly the
// machine lets it: it ends by itself once the test has moved it near its end.
TYPED_TEST_P(PlayerContract, TrackPlaysPausesAndEnds) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  EXPECT_EQ(link.IsPlaying(window), 0);
  EXPECT_EQ(link.PositionMs(window), 0) << "nothing loaded: no value";
  EXPECT_EQ(link.LengthSeconds(window), 0);
  ASSERT_TRUE(backend.Play(window, backend.Track("Первая (live) #1.wav", 60000)));
  ASSERT_TRUE(backend.Until([&] { return link.PositionMs(window) > 0; }));
  link.TogglePause(window);
  ASSERT_TRUE(backend.UntilPaused(window, true));
  const int pausedAt = link.PositionMs(window);
  backend.Wait(300);
  EXPECT_EQ(link.IsPlaying(window), 1) << "a paused track still counts as playing";
  EXPECT_EQ(link.PositionMs(window), pausedAt);
  link.JumpTo(window, 59000);
  link.TogglePause(window);
  EXPECT_TRUE(backend.UntilPaused(window, false));
  EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
}

TYPED_TEST_P(PlayerContract, LengthPositionAndJump) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  ASSERT_TRUE(backend.Play(window, backend.Track("ten seconds.wav", 10000)));
  ASSERT_TRUE(backend.Until([&] { return link.LengthSeconds(window) != 0; }));
  EXPECT_EQ(link.LengthSeconds(window), 10);
  // A jump sent while the player is still setting up the track may land short of its mark.
  ASSERT_TRUE(backend.Until([&] { return link.PositionMs(window) > 0; }));
  link.TogglePause(window);
  EXPECT_LT(link.PositionMs(window), 7000);
  link.JumpTo(window, 8000);
  EXPECT_TRUE(backend.Until([&] { return link.PositionMs(window) >= 8000 - TypeParam::kJumpEarlyMs; }))
      << "at " << link.PositionMs(window) << (link.IsGone(window) ? ", window gone" : "");
  EXPECT_LE(link.PositionMs(window), 8000 + TypeParam::kJumpLateMs);
  link.TogglePause(window);
  link.JumpTo(window, 60000);  // past the end, as Off does to finish a track
  EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
}

TYPED_TEST_P(PlayerContract, StopEndsTheTrackAndTheNextOnePlays) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  ASSERT_TRUE(backend.Play(window, backend.Track("long.wav", 60000)));
  link.Stop(window);
  EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
  EXPECT_FALSE(link.IsGone(window));
  EXPECT_TRUE(this->VersionBeginsAsItShould(link.Version(window))) << "a stopped player still answers";
  EXPECT_TRUE(backend.Play(window, backend.Track("next.wav", 60000)));
}

TYPED_TEST_P(PlayerContract, FileNamesArePlayedExactlyAsGiven) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  for (const char* name : {"-начинается с минуса.wav", "два  пробела.wav", "quote\"d.wav",
                           "it's.wav", "back\\slash.wav", "semi;colon,comma.wav", "--ao=pulse.wav",
                           "http:colon.wav", "100% [live] #1?.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(backend.Play(window, backend.Track(name, 60000)));
    link.Stop(window);
    EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
  }
}

TYPED_TEST_P(PlayerContract, RelativeNameIsTakenFromOurFolder) {
  auto& backend = this->backend;
  const PlayerHandle window = this->Connect();
  backend.Track("here.wav", 60000);
  char before[4096] = {};
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(backend.Folder().c_str()), 0);
  EXPECT_TRUE(backend.Play(window, "here.wav"));
  ASSERT_EQ(chdir(before), 0);
  this->Link().Stop(window);
}

// The bus plugin for mpv says it plays with nothing loaded once a file could not be opened; a
// run that believed it would wait on that track for ever.
TYPED_TEST_P(PlayerContract, AFileThatCannotBeOpenedDoesNotPlay) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  link.ClearList(window);
  link.AddFile(window, backend.MissingTrack());
  link.StartPlay(window);
  backend.Wait(1000);
  EXPECT_EQ(link.IsPlaying(window), 0);
  EXPECT_TRUE(backend.Play(window, backend.Track("there.wav", 60000)));
}

TYPED_TEST_P(PlayerContract, CloseEndsThePlayer) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  const int player = backend.Id(window);
  ASSERT_NE(player, 0);
  link.Close(window);
  EXPECT_TRUE(link.IsGone(window));
  EXPECT_EQ(link.IsPlaying(window), 0);
  EXPECT_TRUE(backend.Until([&] { return !backend.Alive(player); })) << "the player did not quit";
  EXPECT_EQ(link.FindWindow(), 0);
}

TYPED_TEST_P(PlayerContract, KilledPlayerAnswersNothingAndIsReplacedByANewOne) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle old = this->Connect();
  ASSERT_TRUE(backend.Play(old, backend.Track("long.wav", 60000)));
  const int killed = backend.Id(old);
  backend.Kill(killed);
  EXPECT_EQ(link.IsPlaying(old), 0);
  EXPECT_EQ(link.PositionMs(old), 0);
  EXPECT_EQ(link.Version(old), std::nullopt);
  EXPECT_TRUE(link.IsGone(old));

  const PlayerConnection connection = EnsurePlayer(old, this->host);

  EXPECT_EQ(connection.outcome, PlayerOutcome::Connected);
  ASSERT_NE(connection.window, 0);
  EXPECT_NE(connection.window, old);
  EXPECT_TRUE(link.IsGone(old)) << "the old window stays dead";
  EXPECT_NE(backend.Id(connection.window), killed);
  EXPECT_TRUE(this->VersionBeginsAsItShould(connection.version));
}

// Frozen in the middle of a run: every request would cost its whole time-out and nothing would
// play. A player Lumbra started is ended and a new one takes its place, and the caller is told.
TYPED_TEST_P(PlayerContract, FrozenPlayerWeStartedIsEndedAndReplaced) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle old = this->Connect();
  const int frozen = backend.Id(old);
  backend.Freeze(frozen);
  EXPECT_EQ(link.IsPlaying(old), 0);

  const PlayerConnection connection = EnsurePlayer(old, this->host);

  EXPECT_EQ(connection.outcome, PlayerOutcome::Connected);
  EXPECT_EQ(this->replaced, 1);
  EXPECT_TRUE(backend.Until([&] { return !backend.Alive(frozen); })) << "the frozen player lives on";
  ASSERT_NE(connection.window, 0);
  EXPECT_NE(backend.Id(connection.window), frozen);
  EXPECT_TRUE(this->VersionBeginsAsItShould(connection.version));
}

// A player the user started is theirs: frozen or not, Lumbra never ends it.
TYPED_TEST_P(PlayerContract, PlayerTheUserStartedIsLeftAlone) {
  auto& backend = this->backend;
  const int users = backend.StartUsersPlayer();
  ASSERT_NE(users, 0);
  const PlayerHandle window = this->Connect();
  backend.Freeze(users);

  EnsurePlayer(window, this->host);
  this->Link().EndStartedPlayers();

  EXPECT_EQ(this->replaced, 0);
  EXPECT_TRUE(backend.Alive(users));
}

// What becomes of a track handed ahead while another plays: it follows unless the player is
// stopped, its list is cleared before it has moved on to it, or it cannot open the file. A clear
// once it has moved on (Off, a run's end) leaves it playing, so it is heard.
TYPED_TEST_P(PlayerContract, TrackHandedAheadIsHeardUnlessStoppedClearedOrRefused) {
  using Stage = QueuedTrack::Stage;
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  const std::string a = backend.Track("a.wav", 1500), b = backend.Track("b.wav", 700);
  if (!TypeParam::kTakesTracksAhead) {
    EXPECT_EQ(link.QueueNext(window, b), nullptr) << "this player takes no track ahead";
    return;
  }
  struct {
    const char* what;
    std::string next;
    std::function<void(QueuedTrack&)> meanwhile;
    Stage judged;
  } const cases[] = {
      {"left_alone", b, [](QueuedTrack&) {}, Stage::Heard},
      {"file_not_there", backend.MissingTrack(), [](QueuedTrack&) {}, Stage::Refused},
      {"stopped", b, [&](QueuedTrack&) { link.Stop(window); }, Stage::Dropped},
      {"list_cleared", b, [&](QueuedTrack&) { link.ClearList(window); }, Stage::Dropped},
      {"list_cleared_once_the_player_moved_on_to_it", b,
       [&](QueuedTrack& next) {
         ASSERT_TRUE(backend.Until([&] { return next.Progress() == Stage::Loading; }));
         link.ClearList(window);
       },
       Stage::Heard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(backend.Play(window, a));
    std::unique_ptr<QueuedTrack> next = link.QueueNext(window, c.next);
    ASSERT_NE(next, nullptr);
    c.meanwhile(*next);
    EXPECT_EQ(this->Judged(*next), c.judged);
    link.Stop(window);
    EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
  }
}

// A run that ends before the track handed ahead has had its turn takes it back: the track that
// plays goes on, and the one handed ahead is never begun, or is stopped if the player has moved
// on to it, since nobody would show it or delete its copy.
TYPED_TEST_P(PlayerContract, TrackHandedAheadThatIsWithdrawnIsNeverHeardOrIsStopped) {
  using Stage = QueuedTrack::Stage;
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  if (!TypeParam::kTakesTracksAhead) return;  // nothing is ever handed ahead to it
  const PlayerHandle window = this->Connect();
  const std::string a = backend.Track("a.wav", 2500), b = backend.Track("b.wav", 60000);
  struct {
    const char* what;
    bool movedOn;  // the player has moved on to b before it is withdrawn
  } const cases[] = {{"before_the_player_moved_on_to_it", false},
                     {"once_the_player_moved_on_to_it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(backend.Play(window, a));
    std::unique_ptr<QueuedTrack> next = link.QueueNext(window, b);
    ASSERT_NE(next, nullptr);
    if (c.movedOn) {
      ASSERT_TRUE(backend.Until([&] { return next->Progress() == Stage::Loading; }));
    }

    next->Withdraw();

    if (!c.movedOn) {
      EXPECT_EQ(link.IsPlaying(window), 1) << "the track that plays goes on";
    }
    // b is a minute long: the player is idle in time only if b was never begun or was stopped.
    EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
    EXPECT_EQ(next->Progress(), Stage::Dropped);
  }
}

// The reason a player gives for a track it gave up is its own word for the file, said in Russian;
// while a track plays, and once one has played through, it has nothing to say.
TYPED_TEST_P(PlayerContract, ATrackGivenUpIsToldWhyAndAPlayedOneIsNot) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  link.ClearList(window);
  link.AddFile(window, backend.MissingTrack());
  link.StartPlay(window);
  const std::optional<std::string> reason =
      TypeParam::kSaysWhyATrackFails ? std::optional<std::string>("файл не удалось открыть")
                                     : std::nullopt;
  EXPECT_TRUE(backend.Until([&] { return link.TrackFailure(window) == reason; }))
      << link.TrackFailure(window).value_or("(none)");
  ASSERT_TRUE(backend.Play(window, backend.Track("short.wav", 700)));
  EXPECT_EQ(link.TrackFailure(window), std::nullopt);
  EXPECT_TRUE(backend.Until([&] { return link.IsPlaying(window) == 0; }));
  EXPECT_EQ(link.TrackFailure(window), std::nullopt);
}

// Seeking moves from where the track is, and not past its start; the volume is the player's own.
TYPED_TEST_P(PlayerContract, SeekMovesWithinTheTrackAndTheVolumeIsSet) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  EXPECT_FALSE(link.CanSeek(window)) << "nothing loaded: nothing to move in";
  ASSERT_TRUE(backend.Play(window, backend.Track("a minute.wav", 60000)));
  ASSERT_TRUE(backend.Until([&] { return link.PositionMs(window) > 0 && link.CanSeek(window); }));
  link.TogglePause(window);
  ASSERT_TRUE(backend.UntilPaused(window, true));
  link.JumpTo(window, 10000);
  ASSERT_TRUE(backend.Until([&] { return link.PositionMs(window) >= 10000 - TypeParam::kJumpEarlyMs; }));
  // From where it is, not from the start nor the end. The place it moves from is itself known
  // only as closely as the player keeps a mark, so a move may land that much further off.
  const int slack = TypeParam::kJumpEarlyMs + TypeParam::kJumpLateMs;
  for (const int offset : {20000, -5000}) {
    const int before = link.PositionMs(window);
    link.Seek(window, offset);
    EXPECT_TRUE(backend.Until([&] {
      const int at = link.PositionMs(window);
      return at >= before + offset - slack && at <= before + offset + slack;
    })) << "at " << link.PositionMs(window) << " from " << before << " by " << offset;
  }
  link.Seek(window, -120000);
  EXPECT_TRUE(backend.Until([&] { return link.PositionMs(window) <= TypeParam::kJumpLateMs; }))
      << "at " << link.PositionMs(window);
  EXPECT_EQ(link.IsPlaying(window), 1) << "a move back past the start stays in the track";

  for (const int percent : {35, 0, 100}) {
    link.SetVolume(window, percent);
    EXPECT_TRUE(backend.Until([&] { return link.Volume(window) == percent; }))
        << percent << ": " << link.Volume(window);
  }
}

// A track read through a pipe, as a copy heard while it grows, cannot be moved in: a move leaves
// it where it plays, and a player that can tell says so beforehand.
TYPED_TEST_P(PlayerContract, ATrackReadThroughAPipeCannotBeMovedIn) {
  auto& backend = this->backend;
  PlayerLink& link = this->Link();
  const PlayerHandle window = this->Connect();
  const std::string piped = backend.PipedTrack("piped.wav", 30000);
  ASSERT_FALSE(piped.empty());
  ASSERT_TRUE(backend.Play(window, piped));
  ASSERT_TRUE(backend.Until([&] { return link.PositionMs(window) > 0; }));
  if (TypeParam::kTellsAPipeCannotSeek) {
    EXPECT_FALSE(link.CanSeek(window));
  }
  link.TogglePause(window);
  ASSERT_TRUE(backend.UntilPaused(window, true));
  const int before = link.PositionMs(window);
  link.Seek(window, 20000);
  backend.Wait(500);
  EXPECT_LT(link.PositionMs(window), before + 10000);
  EXPECT_EQ(link.IsPlaying(window), 1);
}

REGISTER_TYPED_TEST_SUITE_P(PlayerContract, MissingPlayerIsStartedAndFound, TrackPlaysPausesAndEnds,
                            LengthPositionAndJump, StopEndsTheTrackAndTheNextOnePlays,
                            FileNamesArePlayedExactlyAsGiven, RelativeNameIsTakenFromOurFolder,
                            AFileThatCannotBeOpenedDoesNotPlay, CloseEndsThePlayer,
                            KilledPlayerAnswersNothingAndIsReplacedByANewOne,
                            FrozenPlayerWeStartedIsEndedAndReplaced, PlayerTheUserStartedIsLeftAlone,
                            TrackHandedAheadIsHeardUnlessStoppedClearedOrRefused,
                            TrackHandedAheadThatIsWithdrawnIsNeverHeardOrIsStopped,
                            ATrackGivenUpIsToldWhyAndAPlayedOneIsNot,
                            SeekMovesWithinTheTrackAndTheVolumeIsSet,
                            ATrackReadThroughAPipeCannotBeMovedIn);
