// A copy that grows as a slow deck delivers it, fed to a real mpv (silent) through the feed's
// pipe: heard before the copy is whole, its clock never standing still, played to its end, and
// nothing of the feed left once it is over or dropped.
#include "playback/CopyFeed.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "state/GlobalState.h"
#include "platform/Files.h"
#include "platform/Pump.h"
#include "playback/GrowingStart.h"
#include "playback/PlayState.h"
#include "playback/PlayerHost.h"
#include "playback/SoundRate.h"
#include "tests/support/CaseName.h"
#include "tests/support/OwnedMpvLink.h"
#include "tests/support/PlayerWatch.h"
#include "player/PlayerSocket.h"
#include "player/PlayerDiscovery.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWatchdogMs = 60000;  // a track that has not ended by then has hung
constexpr double kTrackSeconds = 6;
// The deck needs two thirds of the track's time for the whole copy: faster than the sound, but
// not by so much that the rule would start at once.
constexpr double kCopySeconds = kTrackSeconds * 2 / 3;
constexpr int kDeliveries = 40;

// A deck that writes a file into its copy a piece at a time, in kCopySeconds, from a thread.
class SlowDeck {
 public:
  SlowDeck(std::string bytes, std::string copyPath, uint64_t stopAt)
      : bytes_(std::move(bytes)), path_(std::move(copyPath)), stopAt_(std::min<uint64_t>(stopAt, bytes_.size())) {
    // The copy is there before its first byte, as a fetch makes it.
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    thread_ = std::thread([this] { Deliver(); });
  }
  ~SlowDeck() {
    quit_ = true;
    thread_.join();
  }

  uint64_t Fetched() const { return fetched_; }
  CopyFeed::Growth State() const {
    if (!ended_) return CopyFeed::Growth::Growing;
    return stopAt_ == bytes_.size() ? CopyFeed::Growth::Whole : CopyFeed::Growth::Ended;
  }
  double Rate() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    return seconds > 0 ? fetched_ / seconds : 0;
  }
  Clock::time_point EndedAt() const { return endedAt_; }
  bool Ended() const { return ended_; }

 private:
  void Deliver() {
    const int fd = fd_;
    const uint64_t piece = bytes_.size() / kDeliveries + 1;
    const auto pause = std::chrono::duration<double>(kCopySeconds / kDeliveries);
    while (fetched_ < stopAt_ && !quit_) {
      std::this_thread::sleep_for(pause);
      const uint64_t n = std::min<uint64_t>(piece, stopAt_ - fetched_);
      if (write(fd, bytes_.data() + fetched_, n) != static_cast<ssize_t>(n)) break;
      fetched_ += n;
    }
    close(fd);
    endedAt_ = Clock::now();
    ended_ = true;
  }

  const std::string bytes_;
  const std::string path_;
  const uint64_t stopAt_;
  const Clock::time_point started_ = Clock::now();
  int fd_ = -1;
  std::atomic<uint64_t> fetched_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> quit_{false};
  Clock::time_point endedAt_;
  std::thread thread_;
};

struct FormatCase {
  const char* type;
  std::vector<const char*> soxOptions;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.type; }

const FormatCase kFormats[] = {{"mp3", {"-C", "128"}}, {"ogg", {}}, {"flac", {}}, {"wav", {}}};

class GrowingCopyFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
    const QString mpvPath = QStandardPaths::findExecutable("mpv");
    ASSERT_FALSE(mpvPath.isEmpty()) << "mpv is not installed";
    ResetPlayState();
    Global.Settings.PlayerPath = mpvPath.toStdString();
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    ASSERT_GT(Player().Launch(Global.Settings.PlayerPath, PlayerWorkingDir(Global.Settings.PlayerPath)), 32);
    window = FindPlayerInUse(PlayerHost());
    ASSERT_NE(window, 0);
    watch = std::make_unique<PlayerWatch>(PlayerSocketPath(), 20);
    ASSERT_TRUE(watch->Connected());
  }

  void TearDown() override { watch.reset(); }

  // The tracks are made once, before any thread of the test runs.
  static void SetUpTestSuite() {
    tracks = new std::map<std::string, std::string>;
    for (const FormatCase& c : kFormats) (*tracks)[c.type] = MakeTrack(c);
  }
  static void TearDownTestSuite() {
    delete tracks;
    tracks = nullptr;
  }

  static const std::string& Track(const char* type) { return tracks->at(type); }

  // kTrackSeconds of noise, which no coder squeezes much, so the file's rate is even. sox is
  // started through the shell's fork, which the thread sanitizer follows (Qt's own start of a
  // process, a clone of its own, it does not).
  static std::string MakeTrack(const FormatCase& c) {
    QTemporaryDir music;
    const std::string path = music.filePath(QStringLiteral("track.") + c.type).toStdString();
    std::string command = "sox -R -n -r 44100 -c 2";
    for (const char* option : c.soxOptions) command += std::string(" ") + option;
    command += " '" + path + "' synth " + std::to_string(kTrackSeconds) + " pinknoise gain -9";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return platform::ReadWholeFile(path).value_or(std::string());
  }

  std::string CopyPath(const std::string& name) const { return temp.path().toStdString() + "/" + name; }

  // Pumps until the start rule lets the copy play, as the run does.
  void WaitForTheStartRule(const SlowDeck& deck, const std::string& copyName, uint64_t size) {
    QDeadlineTimer bound(kWatchdogMs);
    for (;;) {
      const uint64_t fetched = deck.Fetched();
      QFile copy(QString::fromStdString(CopyPath(copyName)));
      const std::string head = copy.open(QIODevice::ReadOnly) ? copy.read(64 * 1024).toStdString() : "";
      const GrowingCopy growing{size, fetched, SoundBytesPerSecond(head, size), deck.Rate()};
      if (StartsNow(growing) || bound.hasExpired()) return;
      platform::PumpMessages(10);
    }
  }

  std::unique_ptr<CopyFeed> StartFeed(const SlowDeck& deck, const std::string& copyName) {
    return CopyFeed::Start(temp.path().toStdString(), copyName, CopyFeed::PipeNameFor(copyName),
                           {[&deck] { return deck.State(); }, [&deck] { return deck.Fetched(); }});
  }

  void Play(const CopyFeed& feed) {
    Player().ClearList(window);
    Player().AddFile(window, feed.PipePath());
    Player().StartPlay(window);
  }

  bool EndSeen() {
    QDeadlineTimer bound(kWatchdogMs);
    while (watch->Ends().empty() && !bound.hasExpired()) platform::PumpMessages(10);
    return !watch->Ends().empty();
  }

  QStringList TempFiles() const { return QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); }

  static std::map<std::string, std::string>* tracks;  // by type
  QTemporaryDir runtime, temp;
  OwnedMpvLink link;
  PlayerHandle window = 0;
  std::unique_ptr<PlayerWatch> watch;
};

std::map<std::string, std::string>* GrowingCopyFeed::tracks = nullptr;

class EachFormat : public GrowingCopyFeed, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EachFormat, IsHeardBeforeTheCopyIsWholeAndPlaysToItsEndWithoutAStall) {
  const std::string& bytes = Track(GetParam().type);
  const std::string copyName = std::string("copy.") + GetParam().type;
  SlowDeck deck(bytes, CopyPath(copyName), bytes.size());
  WaitForTheStartRule(deck, copyName, bytes.size());
  ASSERT_FALSE(deck.Ended()) << "the rule waited for the whole copy";
  std::unique_ptr<CopyFeed> feed = StartFeed(deck, copyName);
  ASSERT_TRUE(feed);
  Play(*feed);
  ASSERT_TRUE(EndSeen());
  EXPECT_EQ(watch->Ends(), std::vector<std::string>{"eof"});

  const std::vector<Clock::time_point> heard = watch->HeardFrom();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_LT(heard[0], deck.EndedAt()) << "first heard only once the copy was whole";
  // A clock that waited for bytes would put its later readings' start that much later.
  EXPECT_LT(watch->ClockSpread()[0], std::chrono::milliseconds(500));
  EXPECT_TRUE(feed->Done());
  EXPECT_EQ(feed->Fed(), bytes.size());
  QFile copy(QString::fromStdString(CopyPath(copyName)));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.readAll().toStdString() == bytes) << "the copy's bytes differ";
  feed.reset();
  EXPECT_EQ(TempFiles(), QStringList{QString::fromStdString(copyName)}) << "the pipe was left";
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::ValuesIn(kFormats), CaseName());

// Next, Stop and Off drop the feed while the track is heard and the copy still grows.
TEST_F(GrowingCopyFeed, DroppedWhileHeardLeavesNoPipeAndThePlayerWaitsForNothing) {
  const std::string& bytes = Track("wav");
  SlowDeck deck(bytes, CopyPath("copy.wav"), bytes.size());
  WaitForTheStartRule(deck, "copy.wav", bytes.size());
  std::unique_ptr<CopyFeed> feed = StartFeed(deck, "copy.wav");
  ASSERT_TRUE(feed);
  Play(*feed);
  QDeadlineTimer bound(kWatchdogMs);
  while (Player().IsPlaying(window) == 0 && !bound.hasExpired()) platform::PumpMessages(10);
  ASSERT_FALSE(deck.Ended());
  feed.reset();
  EXPECT_EQ(TempFiles(), QStringList{"copy.wav"}) << "the pipe was left";
  // The track ends short of its header's length, which mpv may call an error: it has ended.
  EXPECT_TRUE(EndSeen()) << "the player waits on a stream nobody feeds";
}

// A fetch that stops short (a file that cannot be read, a lost tape): the track ends where the
// bytes there end. The pipe's bytes are read here by a plain reader, so every byte is seen.
TEST_F(GrowingCopyFeed, ReadersGetExactlyTheBytesTheCopyWillEverHold) {
  const std::string& bytes = Track("wav");
  for (const uint64_t stopAt : {uint64_t{bytes.size()}, uint64_t{bytes.size() / 3}}) {
    const std::string name = "copy" + std::to_string(stopAt) + ".wav";
    SlowDeck deck(bytes, CopyPath(name), stopAt);
    while (deck.Fetched() == 0) std::this_thread::yield();
    std::unique_ptr<CopyFeed> feed = StartFeed(deck, name);
    ASSERT_TRUE(feed);
    QFile pipe(QString::fromStdString(feed->PipePath()));
    ASSERT_TRUE(pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const std::string read = pipe.readAll().toStdString();
    EXPECT_TRUE(read == bytes.substr(0, stopAt)) << "read " << read.size() << " of " << stopAt;
    EXPECT_TRUE(deck.Ended());
  }
}

TEST_F(GrowingCopyFeed, APipeNameHeldByAnotherFileOfOursIsTakenOver) {
  QFile stale(QString::fromStdString(CopyPath(CopyFeed::PipeNameFor("copy.wav"))));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  SlowDeck deck("RIFF", CopyPath("copy.wav"), 4);
  std::unique_ptr<CopyFeed> feed = StartFeed(deck, "copy.wav");
  ASSERT_TRUE(feed);
  feed.reset();
  EXPECT_EQ(TempFiles(), QStringList{"copy.wav"});
}

// The feed's own side, with no player: a copy that is all on disk, told to the feed as far as a
// test says, and readers that behave as a stalled or paused player does.
class FeedAlone : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.isValid()); }

  std::string Folder() const { return temp.path().toStdString(); }
  std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

  void WriteCopy(const std::string& name, const std::string& bytes) const {
    QFile file(QString::fromStdString(PathOf(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
  }

  std::unique_ptr<CopyFeed> StartFeed(const std::string& copyName) {
    return CopyFeed::Start(Folder(), copyName, CopyFeed::PipeNameFor(copyName),
                           {[this] { return state.load(); },
                            [this] {
                              ++asked;
                              return fetched.load();
                            }});
  }

  QStringList Files() const { return QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); }

  QTemporaryDir temp;
  std::atomic<CopyFeed::Growth> state{CopyFeed::Growth::Growing};
  std::atomic<uint64_t> fetched{0};
  std::atomic<int> asked{0};
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// A paused player, or one that has stopped reading, leaves the pipe full; Next, Stop and Off
// drop the feed then, and must not wait for a reader that never reads.
TEST_F(FeedAlone, DroppedWhileThePipeIsFullReturnsAndLeavesNoPipe) {
  const std::string bytes = Pattern(4 * 1024 * 1024);
  WriteCopy("copy.wav", bytes);
  fetched = bytes.size();
  std::unique_ptr<CopyFeed> feed = StartFeed("copy.wav");
  ASSERT_TRUE(feed);
  const platform::posix::UniqueFd reader(open(feed->PipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  const long capacity = fcntl(reader.get(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  QDeadlineTimer bound(kWatchdogMs);
  while (feed->Fed() < static_cast<uint64_t>(capacity) && !bound.hasExpired()) std::this_thread::yield();
  ASSERT_GE(feed->Fed(), static_cast<uint64_t>(capacity)) << "the pipe never filled";
  ASSERT_LT(feed->Fed(), bytes.size());
  feed.reset();
  EXPECT_EQ(Files(), QStringList{"copy.wav"}) << "the pipe was left";
}

// The copy's bytes beyond what the fetch has reported may still be rewritten by a retry, or be
// zeros the file was extended with: the player gets only what was reported.
TEST_F(FeedAlone, PoursNoMoreThanTheFetchHasReported) {
  const std::string bytes = Pattern(300 * 1000);
  WriteCopy("copy.mp3", bytes);
  fetched = 1000;
  std::unique_ptr<CopyFeed> feed = StartFeed("copy.mp3");
  ASSERT_TRUE(feed);
  QFile pipe(QString::fromStdString(feed->PipePath()));
  ASSERT_TRUE(pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  // Asked three times: the feed has poured what it was told and come back for more.
  QDeadlineTimer bound(kWatchdogMs);
  while (asked < 3 && !bound.hasExpired()) std::this_thread::yield();
  const platform::posix::UniqueFd nonBlocking(open(feed->PipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  std::string early(bytes.size(), '\0');
  const ssize_t got = read(nonBlocking.get(), early.data(), early.size());
  ASSERT_GT(got, 0);
  early.resize(static_cast<size_t>(got));
  EXPECT_TRUE(early == bytes.substr(0, 1000)) << "read " << got << " bytes while 1000 were reported";

  fetched = 5000;
  state = CopyFeed::Growth::Whole;
  const std::string rest = pipe.readAll().toStdString();
  EXPECT_TRUE(early + rest == bytes.substr(0, 5000)) << "read " << early.size() + rest.size() << " of 5000";
}

// Root, or a folder without the sticky bit, could delete another user's file: the name is taken.
TEST_F(FeedAlone, AnotherUsersFileUnderThePipesNameStaysAndNoFeedStarts) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteCopy("copy.wav", "RIFF");
  const std::string pipeName = CopyFeed::PipeNameFor("copy.wav");
  WriteCopy(pipeName, "theirs");
  ASSERT_EQ(chown(PathOf(pipeName).c_str(), 65534, 65534), 0);
  fetched = 4;
  EXPECT_FALSE(StartFeed("copy.wav"));
  EXPECT_EQ(platform::ReadWholeFile(PathOf(pipeName)).value_or(""), "theirs");
}

}  // namespace
