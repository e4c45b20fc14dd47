// What the link makes of awkward lines on the player's socket, served by a scripted peer.
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"

namespace {

// Listens at path, takes one connection and answers each request line with what the script
// returns for it (any number of lines).
class ScriptedPeer {
 public:
  using Script = std::function<std::string(const std::string& command, qint64 requestId)>;

  ScriptedPeer(const std::string& path, Script script) : script_(std::move(script)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    listening_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(listener_, 1) == 0;
    worker_ = std::thread([this] { Serve(); });
  }

  ~ScriptedPeer() {
    shutdown(listener_, SHUT_RDWR);
    const int client = client_.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
    worker_.join();
    close(listener_);
  }

  bool Listening() const { return listening_; }
  // The peer hangs up as soon as it has taken the connection.
  void HangUpOnConnect() { hangUp_ = true; }
  bool HungUp() const { return hungUp_; }

 private:
  void Serve() {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    client_ = client;
    if (hangUp_) {
      client_ = -1;
      close(client);
      hungUp_ = true;
      return;
    }
    std::string pending;
    char buffer[4096];
    ssize_t got;
    while ((got = read(client, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        Answer(client, pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    client_ = -1;
    close(client);
  }

  void Answer(int client, const std::string& line) {
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    QStringList words;
    for (const QJsonValue& word : request.value("command").toArray()) words << word.toVariant().toString();
    const std::string reply =
        script_(words.join(' ').toStdString(), request.value("request_id").toInteger());
    // A late answer to a link that has given up on it fails instead of ending the test.
    (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  Script script_;
  int listener_ = -1;
  bool listening_ = false;
  std::atomic<int> client_{-1};
  std::atomic<bool> hangUp_{false};
  std::atomic<bool> hungUp_{false};
  std::thread worker_;
};

std::string Reply(qint64 requestId, const std::string& rest) {
  return "{\"request_id\":" + std::to_string(requestId) + "," + rest + "}\n";
}

class ScriptedSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtimeDir.isValid());
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8().constData(), 1);
  }
  QTemporaryDir runtimeDir;
  MpvPlayer mpv;
};

TEST_F(ScriptedSocketTest, EventsAndOtherRepliesAreSkippedEvenWhenNotUtf8) {
  ScriptedPeer peer(PlayerSocketPath(), [](const std::string& command, qint64 id) {
    return std::string("{\"event\":\"metadata\",\"title\":\"\xff\xfe\xc3\"}\n") +
           "not json at all \x80\n" + Reply(id + 1000, "\"data\":\"wrong\",\"error\":\"success\"") +
           (command == "get_property mpv-version"
                ? Reply(id, "\"data\":\"mpv 9.9\",\"error\":\"success\"")
                : Reply(id, "\"error\":\"success\""));
  });
  ASSERT_TRUE(peer.Listening());
  const PlayerHandle window = mpv.FindWindow();
  ASSERT_NE(window, 0);
  EXPECT_EQ(mpv.Version(window), "mpv 9.9");
  EXPECT_EQ(mpv.Version(window), "mpv 9.9");
  EXPECT_FALSE(mpv.IsGone(window));
}

TEST_F(ScriptedSocketTest, ReplyWithBytesThatAreNotUtf8StillCounts) {
  ScriptedPeer peer(PlayerSocketPath(), [](const std::string&, qint64 id) {
    return Reply(id, "\"data\":\"mpv \xff\xfe\",\"error\":\"success\"");
  });
  ASSERT_TRUE(peer.Listening());
  const PlayerHandle window = mpv.FindWindow();
  const std::optional<std::string> version = mpv.Version(window);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->rfind("mpv ", 0), 0u);
}

TEST_F(ScriptedSocketTest, UnavailablePropertyIsNoValueAndTheWindowStays) {
  ScriptedPeer peer(PlayerSocketPath(), [](const std::string& command, qint64 id) {
    if (command == "get_property idle-active") return Reply(id, "\"data\":false,\"error\":\"success\"");
    return Reply(id, "\"error\":\"property unavailable\"");
  });
  ASSERT_TRUE(peer.Listening());
  const PlayerHandle window = mpv.FindWindow();
  EXPECT_EQ(mpv.PositionMs(window), 0);
  EXPECT_EQ(mpv.LengthSeconds(window), 0);
  EXPECT_EQ(mpv.Version(window), std::nullopt);
  EXPECT_FALSE(mpv.IsGone(window));
  EXPECT_EQ(mpv.IsPlaying(window), 1);
}

TEST_F(ScriptedSocketTest, PeerThatFallsSilentMidReplyIsGone) {
  ScriptedPeer peer(PlayerSocketPath(), [](const std::string&, qint64 id) {
    return "{\"request_id\":" + std::to_string(id);  // no end of line, then silence
  });
  ASSERT_TRUE(peer.Listening());
  const PlayerHandle window = mpv.FindWindow();
  EXPECT_EQ(mpv.Version(window), std::nullopt);
  EXPECT_TRUE(mpv.IsGone(window));
  EXPECT_EQ(mpv.IsPlaying(window), 0);
}

TEST_F(ScriptedSocketTest, WritingToAPeerThatHungUpIsNoAnswerNotACrash) {
  ScriptedPeer peer(PlayerSocketPath(), [](const std::string&, qint64) { return std::string(); });
  ASSERT_TRUE(peer.Listening());
  peer.HangUpOnConnect();
  const PlayerHandle window = mpv.FindWindow();
  ASSERT_NE(window, 0);
  while (!peer.HungUp()) std::this_thread::yield();
  // No pumping in between: the link learns of the hang-up only from the writes themselves.
  mpv.ClearList(window);
  mpv.AddFile(window, "/music/a.wav");
  EXPECT_EQ(mpv.IsPlaying(window), 0);
  EXPECT_TRUE(mpv.IsGone(window));
}

// mpv writes a reply as soon as the request has run, and the events from before it may follow it.
// So a player found idle after it took a track ahead is asked once more: only then is what it
// said of that track sure to be in, and only then may it count as never started.
TEST_F(ScriptedSocketTest, ATrackHandedAheadToAPlayerFoundIdleIsJudgedOnlyOnceItsEventsAreIn) {
  using Stage = QueuedTrack::Stage;
  struct {
    const char* what;
    std::string behindTheSecondAnswer;  // the events that were on their way
    Stage judged;
  } const cases[] = {
      {"played_through", "{\"event\":\"start-file\",\"playlist_entry_id\":5}\n"
                         "{\"event\":\"end-file\",\"reason\":\"eof\",\"playlist_entry_id\":5}\n",
       Stage::Heard},
      {"failed", "{\"event\":\"start-file\",\"playlist_entry_id\":5}\n"
                 "{\"event\":\"end-file\",\"reason\":\"error\",\"playlist_entry_id\":5}\n",
       Stage::Refused},
      {"never_started", "{\"event\":\"idle\"}\n", Stage::Dropped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(PlayerSocketPath().c_str());  // the socket file the peer of the case before left
    MpvPlayer link;
    int idleAnswers = 0;  // the peer's own: its script runs on its thread only
    ScriptedPeer peer(PlayerSocketPath(), [&](const std::string& command, qint64 id) {
      if (command.rfind("loadfile ", 0) == 0)
        return Reply(id, "\"data\":{\"playlist_entry_id\":5},\"error\":\"success\"");
      if (command == "get_property idle-active")
        return (++idleAnswers == 2 ? c.behindTheSecondAnswer : std::string()) +
               Reply(id, "\"data\":true,\"error\":\"success\"");
      return Reply(id, "\"error\":\"property unavailable\"");
    });
    ASSERT_TRUE(peer.Listening());
    const PlayerHandle window = link.FindWindow();
    ASSERT_NE(window, 0);
    std::unique_ptr<QueuedTrack> next = link.QueueNext(window, "/music/b.wav");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Progress(), Stage::Waiting);
    EXPECT_EQ(link.IsPlaying(window), 0);
    EXPECT_EQ(next->Progress(), c.judged);
    EXPECT_EQ(next->Progress(), c.judged) << "a judgement is final";
  }
}

// A player with a long audio buffer that plays a short track out answers nothing meanwhile, and
// its control thread holds back its word of the track's end until the play-out is over whenever
// a request came in first. Such a silence, longer than a request may wait, is no frozen player's;
// one that lasts is.
TEST_F(ScriptedSocketTest, SilenceWhileATrackMayBePlayedOutIsWaitedForButNotForever) {
  constexpr int kPlayOutMs = 2000;  // past a request's bound, well inside the buffer's
  struct {
    const char* what;
    // The length and position the link was told before the silence, in seconds (not asked when
    // the length is 0), and whether they were the track before's.
    double length, position;
    bool ofTheTrackBefore;
    bool startHeard;  // mpv said it began the track before it fell silent
  } const cases[] = {
      {"length_not_asked_yet", 0, 0, false, true},
      {"near_its_end_as_last_told", 2, 1, false, true},
      {"length_known_of_the_track_before", 600, 60, true, true},
      {"start_not_heard_yet", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(PlayerSocketPath().c_str());  // the socket file the peer of the case before left
    MpvPlayer link;
    // The peer's own: its script runs on its thread only.
    int lengthsAsked = 0;
    bool playedOut = false;
    ScriptedPeer peer(PlayerSocketPath(), [&](const std::string& command, qint64 id) {
      const std::string started = "{\"event\":\"start-file\",\"playlist_entry_id\":1}\n";
      const auto data = [id](double value) {
        return Reply(id, "\"data\":" + std::to_string(value) + ",\"error\":\"success\"");
      };
      if (playedOut) return std::string();  // frozen from now on
      if (command == "get_property audio-buffer") return data(3);
      if (command == "playlist-play-index 0")
        return Reply(id, "\"error\":\"success\"") + (c.startHeard ? started : "");
      if (command == "get_property time-pos") return data(c.position);
      if (command != "get_property duration") return Reply(id, "\"error\":\"success\"");
      if (++lengthsAsked == 1 && c.length > 0) return data(c.length);
      std::this_thread::sleep_for(std::chrono::milliseconds(kPlayOutMs));
      playedOut = true;
      return data(2) + (c.startHeard ? "" : started) +
             "{\"event\":\"end-file\",\"reason\":\"eof\",\"playlist_entry_id\":1}\n"
             "{\"event\":\"idle\"}\n";
    });
    ASSERT_TRUE(peer.Listening());
    const PlayerHandle window = link.FindWindow();
    ASSERT_NE(window, 0);
    link.StartPlay(window);
    if (c.length > 0) {
      ASSERT_EQ(link.LengthSeconds(window), static_cast<int>(c.length));
      ASSERT_EQ(link.PositionMs(window), static_cast<int>(c.position * 1000));
    }
    if (c.ofTheTrackBefore) link.StartPlay(window);

    EXPECT_EQ(link.LengthSeconds(window), 2);
    EXPECT_FALSE(link.IsGone(window)) << "taken for frozen while it played out its buffer";
    link.PositionMs(window);
    EXPECT_TRUE(link.IsGone(window)) << "a player silent for good was waited for still";
  }
}

}  // namespace
