#pragma once
// What a play run shares with the handlers nested in its pump and with the worker threads.
// A job is handed over through a slot: the engine writes Source and Target, sets State to
// SlotBusy, starts the worker; the worker's last shared write is State. The shared words are
// atomic; nothing else is locked.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arvid/TapeFetch.h"
#include "arvid/TapeMount.h"
#include "platform/AudioTags.h"
#include "platform/Files.h"

enum SlotState : int32_t {
  SlotBusy = 0,
  SlotDone = 1,
  SlotFailed = 2,
  SlotFree = 3,
  SlotAbandoned = 4,
};

enum MountOutcome : int32_t {
  MountRunning = 0,
  MountDone = 1,
  MountFailed = 2,
  // The recorder holds no cassette, or another one: the run asks for it.
  MountNoCassette = 3,
};

// The user's word on the cassette the run asks for, given in the window while the run waits.
enum CassetteAnswer : int32_t {
  CassetteNoAnswer = 0,
  CassetteIsIn = 1,     // look again now
  CassettePassed = 2,   // pass the rows of that tape
};

struct FetchSlot {
  std::string Source;
  // The copy to make: Target is TargetDir + TargetName. The worker creates it through the opened
  // folder with the name as one path component, so a name from a list file cannot reach outside.
  std::string Target;
  std::string TargetDir;
  std::string TargetName;
  std::atomic<int32_t> State{SlotFree};

  void SetTarget(const std::string& dir, const std::string& name) {
    TargetDir = dir;
    TargetName = name;
    Target = platform::PathIn(dir, name);
  }
};

struct TapeFetchSlot : FetchSlot, FetchCounters {
  // The fetch's first request, 0 for a whole chunk: small when the copy may be heard as it grows.
  uint32_t FirstChunkSectors = 0;
  // What ended the last fetch when it was the tape or the driver as a whole (0: nothing of that
  // kind); written before State.
  std::atomic<int32_t> TapeLostCode{0};
  // What the whole copy's tags tell, read by the fetch's own thread and taken by the run's. Tags
  // hold shared strings that the run keeps in its rows while the next fetch's thread lets its own
  // go: the hand-over is under a lock of its own, not only ordered by State.
  void KeepCopyTags(std::optional<platform::AudioTags> tags) {
    const std::lock_guard<std::mutex> hold(tagsLock_);
    copyTags_ = std::move(tags);
  }
  std::optional<platform::AudioTags> TakeCopyTags() {
    const std::lock_guard<std::mutex> hold(tagsLock_);
    return std::exchange(copyTags_, std::nullopt);
  }

 private:
  std::mutex tagsLock_;
  std::optional<platform::AudioTags> copyTags_;
};

struct PlayStateRecord {
  std::atomic<int32_t> PlayStopped{1};
  std::atomic<int32_t> AbortRequested{0};
  // The driver as the last mount left it: open or not, its handle, the tape and its table.
  MountedDriver Driver;
  std::string MountTapeName;
  // The tape paths whose first sectors the mount looks up once it is done (0: not found), in order;
  // written before MountResult.
  std::vector<std::string> MountPaths;
  std::vector<uint32_t> MountSectors;
  uint32_t MountHeadSector = 1;  // where the head stood once the mount was done
  std::atomic<int32_t> MountResult{MountRunning};
  // Written by the main thread only: a mount worker was started and its result not yet taken.
  int32_t MountStarted = 0;
  std::string MountedTape;
  std::string PlayingPath;
  // Written by the main thread only: a run's track is heard, and whether the player reads it
  // through a pipe (a copy heard while it grows), in which nothing can be moved.
  int32_t TrackHeard = 0;
  int32_t TrackFromPipe = 0;
  int32_t TitleTick = 1;
  int32_t TitleX = 0;
  int32_t TitleWidth = 0;
  // Play pressed while a stopped run still waits for its worker: a new run starts when it ends.
  int32_t PlayHeld = 0;
  // The main window has been closed: the program ends once the run underneath has.
  int32_t WindowClosed = 0;
  // Written by the window's buttons while a run asks for a cassette, taken by the run.
  int32_t CassetteWord = CassetteNoAnswer;
  FetchSlot DiskSlot;
  TapeFetchSlot TapeSlot;
};

extern PlayStateRecord PlayState;

// Off has begun, or the main window has been closed, perhaps in a handler that a wait pumped: no
// new run, no player started or brought back, no question to a user who has already left.
bool ProgramClosing();

// True while a worker owns either copy slot.
bool WorkerBusy();
// True while a mount worker runs.
bool MountBusy();

// The start values the main window gives the shared variables when it is created.
void ResetPlayState();
