// Lumbra's tape fetch against the simulated libraries, against a plain copy of the same bytes.
//   1. A 256 MiB tape file, image in the page cache, deck unlimited: the fetch against
//      `cp --reflink=never` of a plain file with the same bytes into the same folder, best of 5,
//      the two interleaved.
//   2. The deck at a recorder's 200 KiB/s: the fetch's wall time against what the tape needs for
//      the bytes (1.00 = no gap between reads), what that means for a 4-minute track, and the CPU
//      the main thread spends per second of fetch while it polls the fetch as a run does.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "arvid/TapeFetch.h"
#include "arvid/TapeMount.h"
#include "platform/Files.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/arvidsim/ArvidLibraries.h"

namespace {

using arvidsim::testing::ArvidInstallation;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kBigFile = 256ull << 20;
constexpr uint64_t kSlowFile = 1ull << 20;
constexpr uint32_t kRecorderKiBs = 200;
constexpr int kRounds = 5;
constexpr int kPollMs = 40;  // what a run's pass waits at most

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "tape_fetch_bench: %s\n", why.c_str());
  std::exit(1);
}

std::string Bytes(uint64_t size) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  return bytes;
}

class Bench {
 public:
  Bench() : folder_(std::string(BENCH_DIR) + "tape-fetch/") {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string big = Bytes(kBigFile);
    if (!platform::WriteFileAtomically(folder_ + "plain.bin", big)) Fail("cannot write plain.bin");
    arvid_.AddTape("Bench", {{"\\big.bin", big}, {"\\slow.bin", big.substr(0, kSlowFile)}});
    arvid_.Insert("Bench");
    libs_ = arvidsim::testing::BindArvidLibraries(arvid_.MainDir());
    if (!libs_.missing.empty()) Fail(libs_.missing);
    MountRequest request{"Bench", arvid_.MainDir(), {arvid_.AvtDir()}, arvid_.DeckDir(), {}};
    TapeDriver driver(libs_.api, mounted_.DriverHandle, tape_);
    if (!TapeMount(driver, request, mounted_, [](const std::string& text) { Fail(text); }).Run())
      Fail("the mount failed");
  }

  ~Bench() {
    TapeDriver driver(libs_.api, mounted_.DriverHandle, tape_);
    driver.CloseCatalogue();
    driver.CloseDriver();
    std::filesystem::remove_all(folder_);
  }

  double FetchSeconds(const std::string& path) {
    std::filesystem::remove(folder_ + "fetch.bin");
    FetchJob job{path, folder_, "fetch.bin", 3, false, 512};
    TapeDriver driver(libs_.api, mounted_.DriverHandle, tape_);
    const auto start = Clock::now();
    const FetchResult result =
        TapeFetch(driver, job, counters_, {[] { return false; }, [] { return false; }}, [] {}).Run();
    const double seconds = Seconds(start);
    if (result.Outcome != FetchOutcome::Done) Fail("the fetch of " + path + " failed");
    return seconds;
  }

  double CopySeconds() {
    std::filesystem::remove(folder_ + "copy.bin");
    const std::string command =
        "cp --reflink=never '" + folder_ + "plain.bin' '" + folder_ + "copy.bin'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) Fail("cp failed");
    return Seconds(start);
  }

  void CompareWithCopy() {
    FetchSeconds("\\big.bin");  // the image into the page cache
    double bestFetch = 1e9, bestCopy = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      bestCopy = std::min(bestCopy, CopySeconds());
      bestFetch = std::min(bestFetch, FetchSeconds("\\big.bin"));
    }
    std::printf("fetch of 256 MiB %.0f MiB/s, cp --reflink=never %.0f MiB/s (goal 0.90): ratio %.2f\n",
                256 / bestFetch, 256 / bestCopy, bestCopy / bestFetch);
  }

  // The fetch on a thread of its own, the main thread polling its progress as a run's passes do.
  void AtRecorderSpeed() {
    SetRate(kRecorderKiBs);
    std::atomic<bool> done{false};
    double fetchSeconds = 0;
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::thread fetch([&] {
      fetchSeconds = FetchSeconds("\\slow.bin");
      done = true;
    });
    uint32_t seen = 0;
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      seen = std::max(seen, counters_.BytesWritten.load());
    }
    fetch.join();
    getrusage(RUSAGE_THREAD, &after);
    SetRate(0);
    const double tapeSeconds = static_cast<double>(kSlowFile) / (kRecorderKiBs * 1024.0);
    std::printf("fetch at %u KiB/s: %.2f s wall for %.2f s of tape (goal 0.98): ratio %.2f\n",
                kRecorderKiBs, fetchSeconds, tapeSeconds, tapeSeconds / fetchSeconds);
    // A 4-minute track at 128 kbit/s, fetched at that pace, against its playing time; read-ahead
    // 3 starts its fetch while two tracks before it still play.
    const double trackBytes = 240.0 * 128000 / 8;
    const double trackFetch = trackBytes / kSlowFile * fetchSeconds;
    std::printf("4-minute track: fetched in %.1f s, plays 240 s: ratio %.2f\n", trackFetch,
                240.0 / trackFetch);
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec +
                        after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec +
                        after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    std::printf("main thread CPU %.2f ms per second of fetch (polled every %d ms): ratio %.4f\n",
                cpu * 1000 / fetchSeconds, kPollMs, cpu / fetchSeconds);
  }

 private:
  // The deck takes its speed when it identifies the tape.
  void SetRate(uint32_t kibPerSecond) {
    arvid_.SetDeckRate(kibPerSecond);
    TapeDriver driver(libs_.api, mounted_.DriverHandle, tape_);
    if (driver.Identify(0) != arvidcode::kOk) Fail("the deck lost the tape");
  }

  std::string folder_;
  ArvidInstallation arvid_;
  arvidsim::testing::ArvidLibraries libs_;
  MountedDriver mounted_;
  int32_t tape_ = 0;
  FetchCounters counters_;
};

}  // namespace

int main() {
  Bench bench;
  bench.CompareWithCopy();
  bench.AtRecorderSpeed();
  return 0;
}
