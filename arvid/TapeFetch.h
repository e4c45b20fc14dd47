#pragma once
// Copying one file from the mounted tape into a new file of ours, sector by sector through the
// driver, the way trusted rescue tools read damaged media: large requests while the tape reads
// well, every sector placed only where it belongs (a delivery from another place is never taken
// for the file's bytes), a bounded number of attempts on a sector that yields nothing, and then,
// as the user chose, the sector left as zeros and reported lost, or the file given up. Runs on any
// thread, but only while nothing else uses the driver.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arvid/TapeDriver.h"

// What the copy panel shows while a fetch runs; each word is written by the fetch alone and may be
// read at any time.
struct FetchCounters {
  std::atomic<uint32_t> BytesWritten{0};
  std::atomic<uint32_t> SingleErrors{0};
  std::atomic<uint32_t> DoubleErrors{0};
  std::atomic<uint32_t> TripleErrors{0};
  std::atomic<uint16_t> Retries{0};        // attempts on the sector being read now
  std::atomic<uint32_t> ZeroedSectors{0};  // sectors of this file left as zeros

  void Reset();
};

struct FetchJob {
  std::string TapePath;   // the file's path on the tape
  std::string TargetDir;  // the temporary folder
  std::string TargetName; // the copy's name there: one path component
  uint32_t RetryRead = 0; // further attempts on a sector that yields nothing
  bool SkipFile = false;  // true: a sector that never reads fails the file; false: it becomes zeros
  uint32_t ChunkSectors = 512;  // the largest request; halved down to 8 when memory is short
  // The first request when the first bytes are wanted soon (a copy played while it grows), 0 when
  // not; each request after it is twice the one before, up to ChunkSectors.
  uint32_t FirstChunkSectors = 0;
};

struct FetchControl {
  std::function<bool()> Abort;  // asked before every read: the program is being shut down
  std::function<bool()> Stop;   // asked before every repeated request: the run is being stopped
};

enum class FetchOutcome {
  Done,       // the copy is complete, exactly the file's size
  Failed,     // this file cannot be copied; no copy is left
  NameTaken,  // another user's file holds the copy's name; nothing was written
  Abandoned,  // Abort or Stop ended it; no copy is left
  TapeLost,   // the tape or the driver as a whole is gone (Code says how); no copy is left
};

struct FetchResult {
  FetchOutcome Outcome = FetchOutcome::Failed;
  // The library's code that ended it (TapeLost), else the last error a read answered, which the
  // attempts on its sector then went past or gave up on; 0 when none did.
  int32_t Code = 0;
  std::vector<uint32_t> LostSectors; // tape sectors left as zeros in the copy
};

// The smallest request the buffer may shrink to when memory is short.
constexpr uint32_t kSmallestChunkSectors = 8;

class TapeFetch {
 public:
  // Shows that no buffer could be had (a box on the screen, from the fetching thread).
  using MemoryReport = std::function<void()>;

  TapeFetch(TapeDriver& driver, const FetchJob& job, FetchCounters& counters,
            FetchControl control, MemoryReport memoryShort)
      : driver_(driver), job_(job), counters_(counters), control_(std::move(control)),
        memoryShort_(std::move(memoryShort)) {}

  FetchResult Run();

 private:
  struct BufferDeleter {
    void operator()(char* bytes) const;
  };
  using Buffer = std::unique_ptr<char, BufferDeleter>;

  bool AllocateBuffer();
  FetchOutcome CopyFile(uint32_t size, int fd);
  FetchOutcome ReadRequest(uint32_t sectors);
  FetchOutcome EndedBy(int32_t code);
  bool TryAgain();
  void LoseSector(uint32_t at);
  void AddErrors(const ReadStats& stats);

  TapeDriver& driver_;
  const FetchJob& job_;
  FetchCounters& counters_;
  FetchControl control_;
  MemoryReport memoryShort_;

  Buffer buffer_;
  uint32_t chunkSectors_ = 0;
  uint32_t nextSector_ = 0;    // what the next read asks for; 0 goes on where the tape is
  uint32_t expectSector_ = 0;  // the sector the next bytes of the file must come from
  uint32_t attempts_ = 0;      // attempts on expectSector_ that gave nothing usable
  FetchResult result_;
};
