#pragma once
// Hands the player a copy while it still grows. A player given the copy's own path reads to its
// current end and takes that for the end of the track (or stalls and pads silence); given a named
// pipe that a thread of ours feeds from the copy as its bytes come in, it reads on as long as the
// pipe is open, however long the fetch pauses, and the track ends when we close it: once the copy
// is whole, or where its readable bytes end when the fetch fails. A pipe handed to the player a
// second time would give it the bytes after those it took the first time: every hand-over takes a
// feed of its own.
//
// The pipe lives in the copy's folder under a name of its own, created as the copies are (one
// path component, exclusively, only over a file of our own) and owner-only, so nobody else can
// read the sound or feed the player. Once the feed is over, or the feed is dropped, the pipe's
// name and the thread are gone; a player still reading sees the end of the track at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Posix.h"

class CopyFeed {
 public:
  enum class Growth { Growing, Whole, Ended };  // Ended: the fetch stopped short of the whole file

  // What the feed asks of the fetch, from its own thread: how far it has got, and asked first,
  // whether it has stopped.
  struct Progress {
    std::function<Growth()> State;
    std::function<uint64_t()> Fetched;
  };

  // Makes the pipe `pipeName` beside the copy `copyName` in folder and starts feeding; nullptr
  // when the pipe cannot be made (the name is another user's, or the folder refuses it).
  static std::unique_ptr<CopyFeed> Start(const std::string& folder, const std::string& copyName,
                                         const std::string& pipeName, Progress progress);
  // Stops feeding at once and removes the pipe.
  ~CopyFeed();
  CopyFeed(const CopyFeed&) = delete;
  CopyFeed& operator=(const CopyFeed&) = delete;

  // What the player is handed.
  const std::string& PipePath() const { return pipePath_; }
  // True once everything the copy will ever hold has gone into the pipe and it has been closed.
  bool Done() const { return done_; }
  // The bytes fed so far.
  uint64_t Fed() const { return fed_; }

  // The pipe's name for a copy's name: one per copy, so one per row.
  static std::string PipeNameFor(const std::string& copyName);

 private:
  CopyFeed(const std::string& folder, const std::string& copyName, const std::string& pipeName,
           Progress progress);

  void Feed();
  void Pour(int from, int to);
  bool WriteAll(int fd, const char* bytes, size_t size);
  void Wait(int fd, int timeoutMs) const;
  void EndPipe();
  void RemovePipe();

  std::string folder_;
  std::string copyName_;
  std::string pipeName_;
  std::string pipePath_;
  Progress progress_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> fed_{0};
  int wake_ = -1;  // an eventfd that the destructor rings, so a waiting feed stops at once
  platform::posix::UniqueFd pipe_;
  std::thread thread_;
};
