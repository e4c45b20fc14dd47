/*
 * Follows an mpv over its JSON socket: the constructor connects, subscribes to three properties
 * and starts a thread, which cuts the byte stream into lines and files each one under mutex_. The
 * getters lock the same mutex and return copies, so a caller holds a snapshot that later events
 * don't change. With sampling on, the thread also asks for the audio position and turns each
 * answer into the moment that clock would have read 0, grouped by the file begun last.
 */
#include "tests/support/PlayerWatch.h"

#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Replies to the clock's readings carry this id; the observations are told as events.
constexpr int kClockRequest = 1000;

}  // namespace

// On a failed connection fd_ stays -1 and no thread exists, which is what Connected() and the
// destructor go by.
PlayerWatch::PlayerWatch(const std::string& socketPath, int clockSampleMs) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the zeroed last byte as the terminator.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  // The subscriptions go out before the thread starts; from then on the thread alone sends.
  Send(R"({"command":["observe_property",1,"path"]})");
  Send(R"({"command":["observe_property",2,"playlist-count"]})");
  Send(R"({"command":["observe_property",3,"pause"]})");
  reader_ = std::thread([this, clockSampleMs] { Read(clockSampleMs); });
}

PlayerWatch::~PlayerWatch() {
  if (fd_ < 0) return;
  // The shutdown wakes a reader that may be in poll without a time limit; its read then returns 0
  // and the thread ends. Closing waits for the join, so the thread can't use a descriptor number
  // that has been given out again.
  shutdown(fd_, SHUT_RDWR);
  reader_.join();
  close(fd_);
}

// The clock's reading may go out just after the destructor has shut the socket: that write
// fails rather than ending the test with SIGPIPE.
void PlayerWatch::Send(const char* json) {
  const std::string line = std::string(json) + "\n";
  (void)!send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
}

void PlayerWatch::Read(int clockSampleMs) {
  std::string pending;
  char buffer[4096];
  const auto interval = std::chrono::milliseconds(clockSampleMs);
  Clock::time_point nextReading = Clock::now() + interval;
  for (;;) {
    // Without sampling there is no deadline, and poll waits until the socket has something.
    int waitMs = -1;
    if (clockSampleMs > 0) {
      if (Clock::now() >= nextReading) {
        Send(R"({"command":["get_property","audio-pts"],"request_id":1000})");
        nextReading = Clock::now() + interval;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextReading - Clock::now());
      // The deadline can pass between the two looks at the clock, and a negative wait would make
      // poll block for good, so it is held at 0.
      waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, waitMs) == 0) continue;
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    // Taken before parsing, so the work on earlier lines doesn't shift the moment given to later
    // ones.
    const Clock::time_point now = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(got));
    // A read may end in the middle of a line: the complete lines are noted and the rest stays in
    // pending until its newline arrives.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const QByteArray line = QByteArray::fromStdString(pending.substr(0, end));
      Note(QJsonDocument::fromJson(line).object(), now);
      pending.erase(0, end + 1);
    }
  }
}

void PlayerWatch::Note(const QJsonObject& line, Clock::time_point when) {
  std::lock_guard lock(mutex_);
  if (line.value("request_id").toInt() == kClockRequest) {
    const QJsonValue seconds = line.value("data");
    // A reading without a number, or before any file has begun, is dropped. Otherwise a position
    // of 1.5 s that arrives at 10.0 s puts the clock's 0 at 8.5 s.
    if (seconds.isDouble() && !zeros_.empty())
      zeros_.back().push_back(when - std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds.toDouble())));
    return;
  }
  const QString event = line.value("event").toString();
  if (event == "end-file") ends_.push_back(line.value("reason").toString().toStdString());
  if (event != "property-change") return;
  const QString name = line.value("name").toString();
  const QJsonValue data = line.value("data");
  // The path is null while nothing is loaded, which begins no file. Both lists grow together, so
  // entry i of zeros_ belongs to entry i of begun_.
  if (name == "path" && data.isString()) {
    begun_.push_back(data.toString().toStdString());
    zeros_.emplace_back();
  }
  if (name == "playlist-count") listLength_ = data.toInt();
  if (name == "pause") paused_ = data.toBool();
}

std::vector<std::string> PlayerWatch::Begun() const {
  std::lock_guard lock(mutex_);
  return begun_;
}

std::vector<std::string> PlayerWatch::Ends() const {
  std::lock_guard lock(mutex_);
  return ends_;
}

int PlayerWatch::ListLength() const {
  std::lock_guard lock(mutex_);
  return listLength_;
}

bool PlayerWatch::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

std::vector<PlayerWatch::Clock::time_point> PlayerWatch::HeardFrom() const {
  std::lock_guard lock(mutex_);
  std::vector<Clock::time_point> starts;
  // A copy, because nth_element reorders what it works on.
  for (std::vector<Clock::time_point> zeros : zeros_) {
    if (zeros.empty()) {
      // The empty moment holds the file's place, so the result still lines up with Begun().
      starts.emplace_back();
      continue;
    }
    // With an even number of readings this takes the upper of the middle two: of four, the one at
    // index 2 in sorted order.
    std::nth_element(zeros.begin(), zeros.begin() + zeros.size() / 2, zeros.end());
    starts.push_back(zeros[zeros.size() / 2]);
  }
  return starts;
}

std::vector<PlayerWatch::Clock::duration> PlayerWatch::ClockSpread() const {
  std::lock_guard lock(mutex_);
  std::vector<Clock::duration> spreads;
  for (const std::vector<Clock::time_point>& zeros : zeros_) {
    const auto [first, last] = std::minmax_element(zeros.begin(), zeros.end());
    // With no readings both iterators are the end and must not be read, so the spread is 0, the
    // same as for a single reading.
    spreads.push_back(zeros.empty() ? Clock::duration() : *last - *first);
  }
  return spreads;
}

// List length and pause stay, since they are current state and mpv reports them again only when
// they change. Clock readings are dropped until the next path event opens a new entry.
void PlayerWatch::Clear() {
  std::lock_guard lock(mutex_);
  begun_.clear();
  ends_.clear();
  zeros_.clear();
}
