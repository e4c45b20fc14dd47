#pragma once
// A second client of a running mpv's control socket that watches what the player does while a
// test or a benchmark drives it through Lumbra: the files it begins, in order, how each ended,
// its list's length, its pause, and (when asked to) its audio clock, read every few milliseconds.
// It reads on a thread of its own, so what it saw can be asked while the main thread pumps.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QJsonObject>

class PlayerWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // clockSampleMs 0: the audio clock is not read.
  explicit PlayerWatch(const std::string& socketPath, int clockSampleMs = 0);
  ~PlayerWatch();
  PlayerWatch(const PlayerWatch&) = delete;
  PlayerWatch& operator=(const PlayerWatch&) = delete;

  bool Connected() const { return fd_ >= 0; }

  // Each file the player began, in order (the same file twice in a row counts once).
  std::vector<std::string> Begun() const;
  // The reason of each end-file, in order ("eof", "stop", "error", ...).
  std::vector<std::string> Ends() const;
  int ListLength() const;
  bool Paused() const;
  // For each file begun, the moment its audio clock read 0: where it is heard from its start
  // (the median over the clock's readings while it played; none read: empty).
  std::vector<Clock::time_point> HeardFrom() const;
  // For each file begun, how far apart the earliest and the latest of those moments lie: a clock
  // that stood still while the file played puts its later readings' 0 that much later.
  std::vector<Clock::duration> ClockSpread() const;
  // Forgets what was seen so far.
  void Clear();

 private:
  void Read(int clockSampleMs);
  void Send(const char* json);
  void Note(const QJsonObject& line, Clock::time_point when);

  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> begun_;
  std::vector<std::string> ends_;
  // Per file begun: its clock's 0 as each reading puts it.
  std::vector<std::vector<Clock::time_point>> zeros_;
  int listLength_ = 0;
  bool paused_ = false;
};
