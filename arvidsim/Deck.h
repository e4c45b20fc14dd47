#pragma once
// The simulated Arvid driver, deck and catalogue library: one state per process, shared by
// Avdhlapi.dll and Avdapi.dll, which both load this library. Every call takes one lock, so calls
// may come from any thread; a call that waits for the deck (a read at the tape's speed, a wind, a
// cassette being taken in) sleeps after the lock is released.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "arvidsim/Catalogue.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/DeckMotion.h"
#include "arvidsim/FaultMap.h"
#include "arvidsim/TapeImage.h"
#include "platform/Posix.h"

#define ARVIDSIM_EXPORT __attribute__((visibility("default")))

namespace arvidsim {

class ARVIDSIM_EXPORT Deck {
 public:
  static Deck& Instance();

  // Avdapi.dll
  int32_t Install();
  int32_t Open(int32_t zero, int32_t* driverHandle);
  int32_t Close(int32_t driverHandle);
  int32_t DeInstall();
  int32_t Read(int32_t driverHandle, void* buffer, uint32_t firstSector, uint32_t sectorCount,
               int32_t zero, void* readStats);
  int32_t ReadEnd(int32_t driverHandle, int32_t zero);
  int32_t GetCDPB(int32_t driverHandle, void* driveParams);
  int32_t SetCDPB(int32_t driverHandle, const void* driveParams);
  int32_t IsTape(int32_t driverHandle, int32_t* flag);
  int32_t GetTape(int32_t driverHandle, void* tapeInfo);
  int32_t ResetTape(int32_t driverHandle);
  int32_t Identify(int32_t driverHandle, int32_t mode);
  int32_t GetPTLength(int32_t driverHandle, uint32_t* length);
  int32_t SetPT(int32_t driverHandle, const void* table);
  int32_t SetVCR(int32_t driverHandle, const char* deckFolder);
  int32_t PowerOn(int32_t driverHandle, int32_t on);
  // The transport: each winds the head there and returns when it is there.
  int32_t Rewind(int32_t driverHandle);
  int32_t Forward(int32_t driverHandle);
  int32_t MoveTape(int32_t driverHandle, uint32_t sector);
  // What the deck holds and does (a rec::deck record); asked from any thread at any time.
  int32_t Position(int32_t driverHandle, void* deckRecord);

  // Avdhlapi.dll
  int32_t OpenTape(const char* cataloguePath, int32_t* tapeHandle);
  int32_t CloseTape(int32_t* tapeHandle);
  int32_t SearchPath(int32_t tapeHandle, const char* path, void* tapeFileRec);
  int32_t OpenDirectory(int32_t tapeHandle, const char* path, int32_t* dirHandle);
  int32_t GetNextFile(int32_t dirHandle, void* tapeFileRec);
  int32_t CloseDirectory(int32_t dirHandle);

  // Every entry point the deck does not serve answers this code (after the answers file).
  int32_t Unsupported(const char* name, int32_t code);

 private:
  // The cassette in the deck: its image (read with pread), its fault map and what the faults
  // have used up so far.
  struct LoadedTape {
    platform::posix::UniqueFd file;
    std::string path;
    ImageHeader header;
    FaultMap faults;
    std::map<uint32_t, uint32_t> weakFailures;  // sector -> failed reads so far
    std::vector<uint32_t> shortsUsed, shiftsUsed, errorsUsed;
    uint32_t rateKiBs = 0;
  };
  struct OpenCatalogue {
    std::string path;
    Catalogue catalogue;
  };
  struct Listing {
    int32_t tapeHandle = 0;
    std::shared_ptr<const OpenCatalogue> tape;
    uint32_t folder = 0;
    size_t next = 0;  // children listed so far
  };

  Deck();
  ~Deck();

  using Clock = std::chrono::steady_clock;

  // What the deck was set to do last: from `from` to `to` as `how` says, then playing on to
  // `after`, from `begins` over `arrives` to `ends`.
  struct Activity {
    Motion how = Motion::Stands;
    uint32_t from = 0, to = 0, after = 0;
    Clock::time_point begins{}, arrives{}, ends{};
  };

  // watched = false: the strict mode does not count the call (it only reports).
  template <class Body, class Describe>
  int32_t Serve(const char* name, bool refreshAnswers, Describe describe, Body body, bool watched = true);
  // Serve for a call that then waits for the deck: body(&wakeAt) sets when it may return.
  template <class Body, class Describe>
  int32_t ServeAndWait(const char* name, bool refreshAnswers, Describe describe, Body body);

  std::string DeckFolder() const;
  void RefreshAnswers();
  bool TakeAnswer(const char* name, int32_t* code);
  uint32_t TakeWait(const char* name);  // the delay the answers put on this call, in ms
  void LogCall(const char* name, const std::string& arguments, int32_t code);

  int32_t CheckDriver(int32_t driverHandle) const;
  void CloseDriver();
  bool ReadDeckState(DeckState* state) const;
  int32_t LoadTape(const std::string& imagePath, uint32_t deckRate);
  // The deck's cassette becomes the loaded tape: the head where the deck left it, else the
  // cassette is taken in (its load time on the deck's clock) with the head at its start.
  void TakeIn(const std::string& imagePath);
  std::optional<DeckHead> ReadHead() const;
  void SaveHead();
  void ForgetHead();  // the driver lets the deck go: the next one reads the head file
  uint32_t HeadFor(const std::string& imagePath) const;  // 0: not taken in
  template <class Target, class Describe>
  int32_t WindTape(const char* name, int32_t driverHandle, Describe describe, Target target);
  void AutoloadTape(const std::string& cataloguePath, uint32_t tapeId);
  std::string AutoloaderChoice(const std::string& shelf) const;
  const OpenCatalogue* NewestCatalogue() const;
  int32_t Deliver(char* buffer, uint32_t start, uint32_t asked, uint32_t* delivered,
                  uint32_t counts[3]);
  // Puts a move and the play after it on the deck's clock; returns when they end ({} = at once).
  Clock::time_point Occupy(const Travel& travel, uint32_t from, uint32_t to, double playSeconds);
  Clock::time_point StartLoad();
  Motion MotionAt(Clock::time_point now) const;
  uint32_t HeadAt(Clock::time_point now) const;

  std::mutex mutex_;
  bool installed_ = false;
  bool open_ = false;
  int32_t driverHandle_ = 0;
  uint32_t opens_ = 0;
  std::string deckFolder_;  // named by AvdSetVCR; empty = the default deck
  unsigned char driveParams_[16] = {};
  bool poweredOn_ = false;

  std::unique_ptr<LoadedTape> tape_;
  bool identified_ = false;
  uint32_t position_ = 1;
  bool tableSet_ = false;
  std::thread::id mountingThread_;  // the thread that identified the tape last
  uint32_t tableTapeId_ = 0;
  Clock::time_point busyUntil_{};  // the deck's clock: until then it winds, loads or plays
  Clock::time_point loadEnds_{};
  Activity activity_;
  DeckMotion motion_;
  std::string headImage_;  // the cassette position_ belongs to; empty: the head file knows
  std::string savedHead_;  // the head file as last written

  std::map<int32_t, std::shared_ptr<const OpenCatalogue>> catalogues_;
  int32_t nextTapeHandle_ = 1;
  int32_t firstSessionTape_ = 1;  // the first tape handle given out since AvdOpen
  std::map<int32_t, Listing> listings_;
  int32_t nextDirHandle_ = 1;

  // The strict mode's watch over the calls in progress, apart from mutex_, which a held call
  // does not keep. What it finds is logged by the next call under mutex_.
  bool EnterCall(const char* name);  // false: another thread's call is running
  void LeaveCall();
  class CallInProgress;
  std::mutex flightMutex_;
  std::thread::id flightThread_;
  int flightDepth_ = 0;
  std::string flightCall_;
  std::vector<std::string> overlaps_;
  std::atomic<bool> strict_{false};

  std::string answersStamp_;  // identity of the answers file last read
  Answers answers_;
  std::vector<uint32_t> answersUsed_;
};

}  // namespace arvidsim
