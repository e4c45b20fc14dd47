// AvdRead at the unlimited rate against plain "cat" of the same image: 512-sector requests, each
// after the first with sector 0 (go on where the tape is), as the tape fetch reads a file.
// Prints both bandwidths and their ratio; the image lives in the build tree, made on first run.
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arvidsim/DeckFiles.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/TapeWriter.h"

namespace {

// The size is a whole number of requests: 128 MiB is 262,144 sectors, or 512 requests of 512.
// ReadSeconds needs that, because it always asks for a full chunk and would run past the data on a
// remainder.
constexpr uint32_t kImageMiB = 128;
constexpr uint32_t kChunkSectors = 512;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

// Entry points looked up by name at run time. Nothing checks these signatures against the library,
// so a field whose type differs from the export would still bind and then fail in the call.
struct Driver {
  int32_t (*install)();
  int32_t (*open)(int32_t, int32_t*);
  int32_t (*close)(int32_t);
  int32_t (*deinstall)();
  int32_t (*setVcr)(int32_t, const char*);
  int32_t (*identify)(int32_t, int32_t);
  int32_t (*read)(int32_t, void*, uint32_t, uint32_t, int32_t, void*);
};

// Fn is deduced from the slot, so the cast follows the field's declared type. A missing export
// ends the process here, which lets main call through the fields without null checks.
template <class Fn>
void Bind(void* library, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(dlsym(library, name));
  if (!*slot) {
    std::fprintf(stderr, "arvid_read_bench: no %s in Avdapi.dll\n", name);
    std::exit(1);
  }
}

std::string MakeImage(const std::string& folder) {
  std::string image = folder + "bench.tape";
  struct stat st {};
  // The data plus one sector: 134,217,728 + 512 = 134,218,240 bytes. Only the size is compared, so
  // after a change to the pattern or tape id the old image has to be deleted to take effect.
  uint64_t expected = (uint64_t{kImageMiB} << 20) + 512;
  if (::stat(image.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == expected) return image;
  arvidsim::TapeSpec spec;
  spec.tapeId = 0xBE7C4;
  std::string bytes(size_t{kImageMiB} << 20, '\0');
  // i * 131 alone repeats every 256 bytes and would make all sectors alike; i >> 9 adds one per
  // sector, so sector n of the data starts with the byte n mod 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  spec.files.push_back({"\\bench.bin", false, "", std::move(bytes), 0});
  std::string problem;
  if (!arvidsim::WriteTape(spec, image, folder + "bench.avt", &problem)) {
    std::fprintf(stderr, "arvid_read_bench: %s\n", problem.c_str());
    std::exit(1);
  }
  return image;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double CatSeconds(const std::string& image) {
  // The quotes keep a path with spaces in one shell argument. The time measured includes starting
  // the shell and cat.
  std::string command = "cat '" + image + "' > /dev/null";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "arvid_read_bench: cat failed\n");
    std::exit(1);
  }
  return Seconds(start);
}

double ReadSeconds(const Driver& driver, int32_t handle, uint32_t sectors) {
  std::vector<char> buffer(size_t{kChunkSectors} * 512);
  uint32_t stats[5];
  auto start = Clock::now();
  for (uint32_t done = 0; done < sectors; done += kChunkSectors) {
    // Naming sector 1 in the first request takes each round back to the start of the data; the
    // zeros after it carry on from there.
    int32_t code = driver.read(handle, buffer.data(), done == 0 ? 1 : 0, kChunkSectors, 0, stats);
    // A short answer counts as failure too, since the rate is worked out from the full image size.
    if (code != 0 || stats[0] != kChunkSectors) {
      std::fprintf(stderr, "arvid_read_bench: AvdRead answered %d after %u sectors\n", code, done);
      std::exit(1);
    }
  }
  return Seconds(start);
}

}  // namespace

int main() {
  std::string folder = ARVIDSIM_BENCH_DIR;
  std::filesystem::create_directories(folder + "deck");
  std::string image = MakeImage(folder);
  arvidsim::DeckState state;
  state.tape = image;
  arvidsim::ReplaceFile(folder + "deck/" + arvidsim::kDeckStateFile, arvidsim::FormatDeckState(state));
  // The deck folder outlives the run, so an answers file may be left from before; removing an
  // absent one is no error.
  std::filesystem::remove(folder + "deck/" + arvidsim::kDeckAnswersFile);
  ::setenv("ARVIDSIM_DECK", (folder + "deck/").c_str(), 1);

  void* library = dlopen(ARVIDSIM_LIBRARY_DIR "Avdapi.dll", RTLD_NOW);
  if (!library) {
    std::fprintf(stderr, "arvid_read_bench: %s\n", dlerror());
    return 1;
  }
  Driver driver{};
  Bind(library, "AvdInstall", &driver.install);
  Bind(library, "AvdOpen", &driver.open);
  Bind(library, "AvdClose", &driver.close);
  Bind(library, "AvdDeInstall", &driver.deinstall);
  Bind(library, "AvdSetVCR", &driver.setVcr);
  Bind(library, "AvdIdentify", &driver.identify);
  Bind(library, "AvdRead", &driver.read);
  int32_t handle = static_cast<int32_t>(0xB54A0007u);
  // The chain stops at the first nonzero code, and its order matters: open fills the handle that
  // the next two calls use.
  if (driver.install() || driver.open(0, &handle) || driver.setVcr(handle, (folder + "deck/").c_str()) ||
      driver.identify(handle, 0)) {
    std::fprintf(stderr, "arvid_read_bench: the deck does not mount the image\n");
    return 1;
  }

  uint32_t sectors = kImageMiB << 11;
  CatSeconds(image);  // warm the page cache
  double bestCat = 1e9, bestRead = 1e9;
  // Cat and AvdRead take turns, so a slow spell of the machine touches both, and the minimum drops
  // the disturbed rounds.
  for (int round = 0; round < kRounds; ++round) {
    bestCat = std::min(bestCat, CatSeconds(image));
    bestRead = std::min(bestRead, ReadSeconds(driver, handle, sectors));
  }
  driver.close(handle);
  driver.deinstall();

  // With cat at 0.05 s and AvdRead at 0.0625 s the rates are 2560 and 2048 MiB/s, a ratio of 0.80.
  double catRate = kImageMiB / bestCat, readRate = kImageMiB / bestRead;
  std::printf("image %u MiB, best of %d rounds\n", kImageMiB, kRounds);
  std::printf("cat:     %8.1f MiB/s\n", catRate);
  std::printf("AvdRead: %8.1f MiB/s (512-sector requests)\n", readRate);
  std::printf("ratio AvdRead / cat: %.2f (goal: at least 0.80)\n", readRate / catRate);
  return 0;
}
