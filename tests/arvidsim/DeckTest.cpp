// The two libraries, loaded from a fixture installation exactly as Lumbra loads them.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <thread>

#include "arvid/TapeFetch.h"
#include "arvid/TapeMount.h"
#include "arvidsim/Codes.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/DeckMotion.h"
#include "arvidsim/EntryPoints.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/LittleEndian.h"
#include "arvidsim/Records.h"
#include "arvidsim/TapeWriter.h"
#include "platform/Files.h"
#include "platform/Module.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/arvidsim/ArvidLibraries.h"
#include "tests/support/CaseName.h"

namespace arvidsim::testing {
namespace {

// Tests the two libraries through their exported functions, checking return codes, filled records
// and sector bytes against a fixture installation of tapes and one deck. DeckTest keeps the
// installation, the bound functions and two handles, driver_ and tape_, which its helpers fill and
// TearDown releases. A test inserts a tape, then opens and identifies it step by step with
// OpenDriver, Identify and OpenCatalogue, or in one go with Mount, before reading sectors. Faults,
// scripted answers, autoloading and strict mode are set through the installation. FaultTest runs
// one request against a table of faults, and WindingDeckTest adds the head position, winding and
// load times.
constexpr uint32_t kOpenMagic = 0xB54A0007u;

// The i / 512 term is what tells sectors apart. i * 7 repeats every 256 bytes, so without it all
// sectors would be equal and a read from the wrong place would pass. At i = 512 the product 3584
// is a multiple of 256, so the byte is seed + 1 where sector one began with seed.
std::string Pattern(size_t bytes, char seed) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 512);
  return s;
}

// The parts of a catalogue record the tests compare. Size is in bytes and unsigned, so that files
// over two gigabytes keep their value.
struct Entry {
  bool folder;
  uint32_t size, firstSector;
  std::string name;
};

// Takes the little-endian words at 0, 12 and 16 and the name from 20 up to its first zero byte, so
// the library must have terminated the name inside the record.
Entry Decode(const std::vector<char>& record) {
  return {Load32(&record[0]) != 0, Load32(&record[12]), Load32(&record[16]), std::string(&record[20])};
}

// A handle of 0 means nothing is open. Tests that close one early set it to 0 again before going
// on, so that TearDown and the next mount do not meet a stale handle.
class DeckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5220 bytes take 11 sectors, the last holding 100 bytes of data. The odd length lets the
    // tests see how the tail of a file is handled.
    song_ = Pattern(10 * 512 + 100, 'a');  // sectors 1..11
    other_ = Pattern(3 * 512, 'z');        // sectors 12..14
    // Sectors are given out in the order of this list, and the numbers expected throughout the
    // tests depend on it. The folder and the empty file take none, so the tape ends at sector 14.
    arvid_.AddTape("Jazz", {{"\\Music\\song.mp3", song_}, {"\\Music\\Deep", "", true},
                            {"\\other.wav", other_}, {"\\empty.txt", ""}});
    libs_ = BindArvidLibraries(arvid_.MainDir());
    ASSERT_TRUE(libs_.missing.empty()) << libs_.missing;
    api_ = libs_.api;
  }

  // Runs after failed tests too, so it closes only what was opened: the catalogue first, then the
  // driver, and the installation of the driver last.
  void TearDown() override {
    if (tape_) api_.AvdCloseTape(&tape_);
    if (driver_) api_.AvdClose(driver_);
    api_.AvdDeInstall();
  }

  // The driver side of a full mount, as the mount worker makes it.
  int32_t OpenDriver() {
    if (int32_t code = api_.AvdInstall()) return code;
    // AvdOpen wants this value in the handle on entry and replaces it with the real handle. Any
    // other value, such as 5, is answered with kBadParameters.
    driver_ = static_cast<int32_t>(kOpenMagic);
    // The comma expression clears driver_ and then returns the code, so a refused open does not
    // leave the magic value behind for TearDown to close.
    if (int32_t code = api_.AvdOpen(0, &driver_)) return driver_ = 0, code;
    unsigned char params[16] = {};
    api_.AvdGetCDPB(driver_, params);
    // Whatever AvdGetCDPB filled in is thrown away. The block sent back is zero but for its first
    // two bytes, 0x10 and 0x27, which make 10000 as a little-endian word.
    std::memset(params, 0, sizeof params);
    params[0] = 0x10, params[1] = 0x27;
    if (int32_t code = api_.AvdSetCDPB(driver_, params)) return code;
    if (int32_t code = api_.AvdSetVCR(driver_, arvid_.DeckDir().c_str())) return code;
    if (int32_t code = api_.AvdPowerOn(driver_, 1)) return code;
    return api_.AvdResetTape(driver_);
  }

  // Tries mode 0 first and falls back to mode 1 only when that fails. A failure in mode 0 is
  // therefore lost, and the code returned is that of the last attempt.
  int32_t Identify() {
    int32_t code = api_.AvdIdentify(driver_, 0);
    return code ? api_.AvdIdentify(driver_, 1) : 0;
  }

  // The catalogue side: open it, and hand the driver the table found through the locator words.
  int32_t OpenCatalogue(const std::string& name) {
    // The handle goes straight into tape_, so TearDown closes the catalogue even if a later step
    // here fails.
    if (int32_t code = api_.AvdOpenTape(arvid_.CataloguePath(name).c_str(), &tape_)) return code;
    uint32_t length = 0;
    // The driver, not the catalogue, says how long the table is, so OpenDriver must have succeeded
    // before this.
    api_.AvdGetPTLength(driver_, &length);
    std::ifstream file(arvid_.CataloguePath(name), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Two hops lead to the table. The word at 32 is a distance counted from 32 itself, and the
    // word found there is the table's offset from the start of the file. With 8 at 32, the second
    // word is read at 40.
    uint32_t a = Load32(&bytes[32]), b = Load32(&bytes[32 + a]);
    std::string table = bytes.substr(b, length);
    return api_.AvdSetPT(driver_, table.data());
  }

  // Lumbra's own mount.
  void Mount(const std::string& name) {
    arvid_.Insert(name);
    MountRequest request{name, arvid_.MainDir(), {arvid_.AvtDir()}, arvid_.DeckDir(), {}};
    MountedDriver mounted;
    // The driver and catalogue handles of the fixture are passed in, so after the mount the tests
    // go on calling the library directly with driver_ and tape_.
    TapeDriver driver(api_, driver_, tape_);
    std::vector<std::string> reports;
    // An assertion in a helper leaves only the helper. After a failed mount the calling test still
    // runs on, so the first report shown here is the failure to look at.
    ASSERT_TRUE(TapeMount(driver, request, mounted, [&](const std::string& text) {
                  reports.push_back(text);
                }).Run())
        << (reports.empty() ? "" : reports[0]);
  }

  struct Read {
    int32_t code;
    ReadStats stats;
    std::string bytes;
  };
  // Asks for count sectors from first, where 0 means from where the head is. The bytes are cut to
  // what was delivered, which relies on AvdRead filling SectorsDelivered even when it fails.
  Read ReadSectors(uint32_t first, uint32_t count) {
    Read r{};
    r.bytes.assign(count * 512, '\0');
    // A field that AvdRead leaves unwritten keeps 0xEEEEEEEE and cannot pass for a correct zero.
    std::memset(&r.stats, 0xEE, sizeof r.stats);
    r.code = api_.AvdRead(driver_, r.bytes.data(), first, count, 0, &r.stats);
    r.bytes.resize(r.stats.SectorsDelivered * 512);
    return r;
  }

  // The expected content of song sectors, numbered from 1. The song is padded with zeros to 11
  // full sectors, so sector 11 is 100 bytes of data and 412 zeros. It must not be called with
  // first 0, since the subtraction would wrap.
  std::string SectorsOfSong(uint32_t first, uint32_t count) {
    std::string padded = song_ + std::string(11 * 512 - song_.size(), '\0');
    return padded.substr((first - 1) * 512, count * 512);
  }

  ArvidInstallation arvid_;
  ArvidLibraries libs_;
  ArvidApi api_;
  int32_t driver_ = 0;
  int32_t tape_ = 0;
  std::string song_, other_;
};

// The high-level names must also be absent from the driver library, so a name exported from both
// would fail here. The driver names are checked for presence alone.
TEST_F(DeckTest, EveryEntryPointIsExportedFromItsLibrary) {
  EXPECT_EQ(kHighLevelEntryPoints.size() + kDriverEntryPoints.size(), 73u);
  for (std::string_view name : kHighLevelEntryPoints) {
    EXPECT_NE(platform::ModuleSymbol(libs_.high, std::string(name).c_str()), nullptr) << name;
    EXPECT_EQ(platform::ModuleSymbol(libs_.driver, std::string(name).c_str()), nullptr) << name;
  }
  for (std::string_view name : kDriverEntryPoints)
    EXPECT_NE(platform::ModuleSymbol(libs_.driver, std::string(name).c_str()), nullptr) << name;
}

// Both calls come before AvdInstall. The two answer with different codes, so a caller cannot test
// for one common "not supported" value.
TEST_F(DeckTest, UnservedEntryPointsAnswerNotSupported) {
  EXPECT_EQ(api_.AvdShow(), code::kUnsupportedCatalogueOperation);
  EXPECT_EQ(api_.AvdEject(), code::kUnknownError);
}

TEST_F(DeckTest, FullMountIdentifiesTheInsertedTape) {
  arvid_.Insert("Jazz");
  int32_t flag = 0;
  // Even a refused call must leave the flag at 0.
  EXPECT_EQ(api_.AvdIsTape(0, &flag), code::kNotInstalled);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(OpenDriver(), 0);
  EXPECT_NE(static_cast<uint32_t>(driver_), kOpenMagic);
  EXPECT_EQ(api_.AvdIsTape(driver_, &flag), 0);
  // The cassette was inserted before the driver opened, yet the driver reports no tape until
  // AvdIdentify has succeeded.
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(Identify(), 0);
  EXPECT_EQ(api_.AvdIsTape(driver_, &flag), 0);
  EXPECT_EQ(flag, 1);
  unsigned char info[20];
  ASSERT_EQ(api_.AvdGetTape(driver_, info), 0);
  // The second word of the 20-byte tape record is the tape's id, which here follows from the name
  // alone.
  EXPECT_EQ(Load32(info + 4), TapeIdForName("Jazz"));
  EXPECT_EQ(OpenCatalogue("Jazz"), 0);
}

TEST_F(DeckTest, DriverRefusesCallsOutOfOrder) {
  int32_t handle = static_cast<int32_t>(kOpenMagic);
  EXPECT_EQ(api_.AvdOpen(0, &handle), code::kNotInstalled);
  ASSERT_EQ(api_.AvdInstall(), 0);
  handle = 5;
  EXPECT_EQ(api_.AvdOpen(0, &handle), code::kBadParameters);
  // OpenDriver installs a second time, which is allowed as long as no step is skipped. After it a
  // further AvdOpen with the right magic is refused because the driver is open.
  ASSERT_EQ(OpenDriver(), 0);
  handle = static_cast<int32_t>(kOpenMagic);
  EXPECT_EQ(api_.AvdOpen(0, &handle), code::kDriverAlreadyOpen);
  // One past the real handle stands for a handle that was never given out.
  EXPECT_EQ(api_.AvdIdentify(driver_ + 1, 0), code::kBadDriverHandle);
  EXPECT_EQ(api_.AvdSetVCR(driver_, (arvid_.MainDir() + "no-such-deck").c_str()), code::kBadParameters);
  unsigned char info[20];
  // An open driver with power on is not enough: the tape record exists only after an
  // identification.
  EXPECT_EQ(api_.AvdGetTape(driver_, info), code::kNoTapeMounted);
}

TEST_F(DeckTest, EmptyDeckCannotBeIdentified) {
  ASSERT_EQ(OpenDriver(), 0);
  EXPECT_EQ(api_.AvdIdentify(driver_, 0), code::kNothingReadable);
  EXPECT_EQ(api_.AvdIdentify(driver_, 1), code::kNothingReadable);
}

TEST_F(DeckTest, WrongPositioningTableIsRefused) {
  Mount("Jazz");
  uint32_t length = 0;
  api_.AvdGetPTLength(driver_, &length);
  // The garbage has exactly the length the driver asks for, so it must be refused for its content
  // and not for its size.
  std::string garbage(length, 'x');
  EXPECT_EQ(api_.AvdSetPT(driver_, garbage.data()), code::kBadPositioningTable);
}

TEST_F(DeckTest, DirectoryListingWalksTheTree) {
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Jazz").c_str(), &tape_), 0);
  auto list = [&](const char* path) {
    std::vector<Entry> entries;
    int32_t dir = 0;
    EXPECT_EQ(api_.AvdOpenDirectory(tape_, path, &dir), 0) << path;
    // The libraries write a whole record of this size through a bare pointer, so a smaller buffer
    // would be overrun.
    std::vector<char> record(4376);
    while (api_.AvdGetNextFile(dir, record.data()) == 0) entries.push_back(Decode(record));
    // The loop above stops at any non-zero code. Asking once more shows that it stopped at the end
    // of the listing and not on an error, and that the end is reported again.
    EXPECT_EQ(api_.AvdGetNextFile(dir, record.data()), code::kListingEnded);
    EXPECT_EQ(api_.AvdCloseDirectory(dir), 0);
    return entries;
  };
  std::vector<Entry> root = list("\\");
  // Music was never added by itself. It is there because a file was added below it, and it stands
  // first because that file was.
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].name, "Music");
  EXPECT_TRUE(root[0].folder);
  EXPECT_EQ(root[1].name, "other.wav");
  EXPECT_EQ(root[1].size, 3u * 512);
  EXPECT_EQ(root[1].firstSector, 12u);
  EXPECT_EQ(arvid_.FirstSector("Jazz", "\\other.wav"), 12u);
  std::vector<Entry> music = list("\\Music");
  ASSERT_EQ(music.size(), 2u);
  EXPECT_EQ(music[0].name, "song.mp3");
  EXPECT_TRUE(music[1].folder);
  EXPECT_TRUE(list("\\Music\\Deep").empty());
  int32_t dir = 0;
  // A file opened as a directory gets the same answer as a path that does not exist.
  EXPECT_EQ(api_.AvdOpenDirectory(tape_, "\\other.wav", &dir), code::kNoSuchDirectory);
  EXPECT_EQ(api_.AvdOpenDirectory(tape_, "\\absent", &dir), code::kNoSuchDirectory);
  EXPECT_EQ(api_.AvdOpenDirectory(tape_ + 100, "\\", &dir), code::kBadTapeHandle);
}

TEST_F(DeckTest, SearchFindsFilesAndFolders) {
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Jazz").c_str(), &tape_), 0);
  // The search ignores case but returns the name as stored. The empty file reports sector 15, one
  // past the last sector written, because it owns none. A path without the leading backslash is a
  // bad parameter, not a missing file.
  struct Case { const char* path; int32_t code; bool folder; uint32_t size, first; const char* name; } cases[] = {
      {"\\Music\\song.mp3", 0, false, 10 * 512 + 100, 1, "song.mp3"},
      {"\\MUSIC\\SONG.MP3", 0, false, 10 * 512 + 100, 1, "song.mp3"},
      {"\\Music", 0, true, 0, 0, "Music"},
      {"\\", 0, true, 0, 0, ""},
      {"\\empty.txt", 0, false, 0, 15, "empty.txt"},
      {"\\nothing", code::kNoSuchFile, false, 0, 0, ""},
      {"Music", code::kBadParameters, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Filling the record with 'q' makes a field or a name terminator that the search forgot to
    // write show up in the comparison.
    std::vector<char> record(4376, 'q');
    ASSERT_EQ(api_.AvdSearchPath(tape_, c.path, record.data()), c.code) << c.path;
    if (c.code) continue;
    Entry e = Decode(record);
    EXPECT_EQ(e.folder, c.folder) << c.path;
    EXPECT_EQ(e.size, c.size) << c.path;
    EXPECT_EQ(e.firstSector, c.first) << c.path;
    EXPECT_EQ(e.name, c.name) << c.path;
  }
  std::vector<char> record(4376);
  EXPECT_EQ(api_.AvdSearchPath(tape_ + 1, "\\", record.data()), code::kBadTapeHandle);
}

TEST_F(DeckTest, FilesBeyondTwoGigabytesKeepTheirSize) {
  // The last value adds that many zero bytes after the content, so the file has 3221225472 + 4
  // bytes without a string of that size in memory.
  arvid_.AddTape("Big", {{"\\big.wav", "RIFF", false, 3ull << 30}});
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Big").c_str(), &tape_), 0);
  std::vector<char> record(4376);
  ASSERT_EQ(api_.AvdSearchPath(tape_, "\\big.wav", record.data()), 0);
  EXPECT_EQ(Decode(record).size, (3ull << 30) + 4);
  EXPECT_LT(static_cast<int32_t>(Decode(record).size), 0);  // what a signed reading shows
  // Mount opens a catalogue into the same tape_, so the handle held here must be closed first.
  api_.AvdCloseTape(&tape_);
  Mount("Big");
  // Rounds the size up to whole sectors: 3221225476 bytes end in sector 6291457. The sum before
  // the division is 3221225987, which still fits 32 bits unsigned. That sector lies in the added
  // zeros.
  Read last = ReadSectors(((3u << 30) + 4 + 511) / 512, 1);
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.bytes, std::string(512, '\0'));
}

TEST_F(DeckTest, HostileCataloguesAreErrorCodes) {
  std::string bad = arvid_.AvtDir() + "bad.avt";
  std::ofstream(bad) << "ARVIDAVT but nothing else";
  int32_t handle = 0;
  EXPECT_EQ(api_.AvdOpenTape(bad.c_str(), &handle), code::kBadCatalogue);
  EXPECT_EQ(api_.AvdOpenTape((arvid_.AvtDir() + "none.avt").c_str(), &handle), code::kCatalogueOpenError);
  EXPECT_EQ(api_.AvdOpenTape(arvid_.AvtDir().c_str(), &handle), code::kCatalogueOpenError);  // a folder
  // Growing the file fills it with zeros up to 67108865 bytes, one more than 64 MiB.
  std::filesystem::resize_file(bad, (64u << 20) + 1);
  EXPECT_EQ(api_.AvdOpenTape(bad.c_str(), &handle), code::kBadCatalogue);
  // None of the refused opens may have touched the caller's handle.
  EXPECT_EQ(handle, 0);
}

// Damages an image or its fault map after the tape was identified and expects the next
// identification to notice. The FIFO matters because a plain open for reading would block without
// a writer and hang the test. A missing image gives 10, the damaged ones 7.
TEST_F(DeckTest, DamagedImagesAndFaultMapsAreErrorCodes) {
  namespace fs = std::filesystem;
  const std::string image = arvid_.ImagePath("Jazz");
  struct Case {
    const char* what;
    // A plain function pointer is enough because the damage functions capture nothing; what they
    // need comes in as arguments.
    void (*damage)(const std::string& image, ArvidInstallation& arvid);
    int32_t code;
  } cases[] = {
      {"shorter than its header says", [](const std::string& i, ArvidInstallation&) { fs::resize_file(i, 512 * 5); }, 7},
      {"longer than its header says", [](const std::string& i, ArvidInstallation&) { fs::resize_file(i, 512 * 16); }, 7},
      {"only part of a header", [](const std::string& i, ArvidInstallation&) { fs::resize_file(i, 100); }, 7},
      {"not an image", [](const std::string& i, ArvidInstallation&) { std::ofstream(i) << std::string(1024, 'x'); }, 7},
      {"a folder", [](const std::string& i, ArvidInstallation&) { fs::remove(i), fs::create_directory(i); }, 7},
      {"a FIFO", [](const std::string& i, ArvidInstallation&) { fs::remove(i), ::mkfifo(i.c_str(), 0600); }, 7},
      {"gone", [](const std::string& i, ArvidInstallation&) { fs::remove(i); }, 10},
      {"unreadable fault map", [](const std::string&, ArvidInstallation& a) { a.SetFaults("Jazz", "dead zero\n"); }, 7},
      {"oversized fault map",
       [](const std::string&, ArvidInstallation& a) { a.SetFaults("Jazz", std::string((1 << 20) + 1, '#')); }, 7},
  };
  ASSERT_EQ(OpenDriver(), 0);
  arvid_.Insert("Jazz");
  for (const Case& c : cases) {
    // Undoes the case before. remove_all is needed because one case leaves a folder where the
    // image was, and the fault map must be emptied because the last cases spoil it.
    fs::remove_all(image);
    arvid_.SetFaults("Jazz", "");
    arvid_.AddTape("Jazz", {{"\\a", std::string(512 * 14, 'a')}});
    // A good identification first, so that the flag below has to go from set to cleared and does
    // not merely stay at 0.
    ASSERT_EQ(api_.AvdIdentify(driver_, 0), 0) << c.what;
    c.damage(image, arvid_);
    EXPECT_EQ(api_.AvdIdentify(driver_, 0), c.code) << c.what;
    // Starts at 1 so that a call that leaves the flag alone is caught.
    int32_t flag = 1;
    api_.AvdIsTape(driver_, &flag);
    EXPECT_EQ(flag, 0) << c.what;
  }
}

TEST_F(DeckTest, ReadGoesOnWhereTheTapeIsForSectorZero) {
  Mount("Jazz");
  Read first = ReadSectors(1, 4);
  ASSERT_EQ(first.code, 0);
  EXPECT_EQ(first.stats.SectorsDelivered, 4u);
  EXPECT_EQ(first.stats.FirstSector, 1u);
  EXPECT_EQ(first.bytes, SectorsOfSong(1, 4));
  // The first read ended after sector 4, so sector 0 means 5 here, and seven sectors reach exactly
  // to the song's last one, 11.
  Read next = ReadSectors(0, 7);
  ASSERT_EQ(next.code, 0);
  EXPECT_EQ(next.stats.FirstSector, 5u);
  EXPECT_EQ(next.bytes, SectorsOfSong(5, 7));
  EXPECT_EQ(next.stats.SingleErrors + next.stats.DoubleErrors + next.stats.TripleErrors, 0u);
  Read pastEnd = ReadSectors(14, 5);  // the tape has 14 sectors
  EXPECT_EQ(pastEnd.code, code::kPartialRead);
  EXPECT_EQ(pastEnd.stats.SectorsDelivered, 1u);
  // After sector 14 the head stands at 15. With nothing left to deliver the answer is
  // kEndOfRecording, where the request before, which still got one sector, was a partial read.
  EXPECT_EQ(ReadSectors(0, 1).code, code::kEndOfRecording);
  EXPECT_EQ(api_.AvdReadEnd(driver_, 0), 0);
}

// One fault at a time: what a single request delivers and reports.
struct FaultCase {
  const char* name;
  // The fault map as text, one fault a line. A request that meets none of its sectors must behave
  // as if the map were empty.
  const char* faults;
  uint32_t first, count;
  int32_t code;
  // firstDelivered is checked even when nothing was delivered: it is then the sector asked for, as
  // in dead_first. The last three are sums of the error counts over the delivered sectors.
  uint32_t delivered, firstDelivered, single, twofold, threefold;
};

// GoogleTest finds this by its name and prints the case's name in failure messages; otherwise it
// would dump the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public DeckTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, OneRequest) {
  const FaultCase& c = GetParam();
  arvid_.SetFaults("Jazz", c.faults);
  Mount("Jazz");
  Read r = ReadSectors(c.first, c.count);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.stats.SectorsDelivered, c.delivered);
  EXPECT_EQ(r.stats.FirstSector, c.firstDelivered);
  EXPECT_EQ(r.stats.SingleErrors, c.single);
  EXPECT_EQ(r.stats.DoubleErrors, c.twofold);
  EXPECT_EQ(r.stats.TripleErrors, c.threefold);
  // Bytes can be compared only where the delivery lies within the song's sectors 1 to 11. The
  // shift case passes with 5 + 4 = 9 and is compared from sector 5, where the data really came
  // from, not from 3.
  if (c.firstDelivered >= 1 && c.firstDelivered + c.delivered <= 12) {
    EXPECT_EQ(r.bytes, SectorsOfSong(c.firstDelivered, c.delivered));
  }
}

// The ecc case adds up per sector: sectors 2 and 3 count 1, 2 and 3 each and sector 8 adds 0, 0
// and 1, which gives 2, 4 and 7. In the shift case a request for 3 lands on 5 and still succeeds,
// so only FirstSector tells the caller.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(
        FaultCase{"none", "", 1, 8, 0, 8, 1, 0, 0, 0},
        FaultCase{"dead_inside", "dead 4\n", 1, 8, 27, 3, 1, 0, 0, 0},
        FaultCase{"dead_first", "dead 1-2\n", 1, 8, 27, 0, 1, 0, 0, 0},
        FaultCase{"weak_first", "weak 1 1\n", 1, 8, 27, 0, 1, 0, 0, 0},
        FaultCase{"short", "short 2 3\n", 2, 8, 27, 3, 2, 0, 0, 0},
        FaultCase{"shift", "shift 3 +2\n", 3, 4, 0, 4, 5, 0, 0, 0},
        FaultCase{"error", "error 5 34\n", 1, 8, 34, 4, 1, 0, 0, 0},
        FaultCase{"ecc", "ecc 2-3 1 2 3\necc 8 0 0 1\n", 1, 8, 0, 8, 1, 2, 4, 7},
        FaultCase{"ecc_outside", "ecc 10 5 5 5\n", 1, 8, 0, 8, 1, 0, 0, 0},
        FaultCase{"rate_changes_nothing_else", "rate 100000\n", 1, 8, 0, 8, 1, 0, 0, 0}),
    CaseName());

// The count is of failures still to come. The first request delivers 1 and 2 and uses up one
// failure at sector 3, the second uses the other, and the third reads it.
TEST_F(DeckTest, WeakSectorReadsAfterItsFailures) {
  arvid_.SetFaults("Jazz", "weak 3 2\n");
  Mount("Jazz");
  Read r = ReadSectors(1, 4);
  EXPECT_EQ(r.code, code::kPartialRead);
  EXPECT_EQ(r.stats.SectorsDelivered, 2u);
  EXPECT_EQ(ReadSectors(3, 2).stats.SectorsDelivered, 0u);  // second failure
  Read third = ReadSectors(0, 2);                           // the head stayed at sector 3
  EXPECT_EQ(third.code, 0);
  EXPECT_EQ(third.stats.FirstSector, 3u);
  EXPECT_EQ(third.bytes, SectorsOfSong(3, 2));
}

TEST_F(DeckTest, CountedFaultsWearOff) {
  // The last number of each line is how often the fault strikes. One request uses up both, so the
  // same request then succeeds.
  arvid_.SetFaults("Jazz", "shift 1 +1 1\nerror 2 10 1\n");
  Mount("Jazz");
  Read shifted = ReadSectors(1, 2);
  EXPECT_EQ(shifted.stats.FirstSector, 2u);  // delivered from 2, where the error waits
  EXPECT_EQ(shifted.code, 10);
  Read again = ReadSectors(1, 2);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.stats.FirstSector, 1u);
  EXPECT_EQ(again.bytes, SectorsOfSong(1, 2));
}

// A copy made by Lumbra's own tape fetch, in chunks of four sectors.
struct Copy {
  std::string bytes;
  bool failed = false;
  uint32_t single = 0;
};

// Runs the fetch on the caller's driver and catalogue, so the tape must be mounted already. The
// copy is read back before the function returns, because the temporary folder is deleted with
// temp. A missing file reads as empty bytes.
Copy FetchLikeLumbra(const ArvidApi& api, int32_t& driver, int32_t& tape, const std::string& path,
                     uint32_t retryRead, bool skipFile) {
  QTemporaryDir temp;
  FetchJob job{path, temp.path().toStdString(), "copy", retryRead, skipFile, 4};
  FetchCounters counters;
  TapeDriver tapes(api, driver, tape);
  const FetchResult result =
      TapeFetch(tapes, job, counters, {[] { return false; }, [] { return false; }}, [] {}).Run();
  Copy copy;
  copy.failed = result.Outcome != FetchOutcome::Done;
  copy.bytes = platform::ReadWholeFile(job.TargetDir + "/copy").value_or("");
  copy.single = counters.SingleErrors;
  return copy;
}

TEST_F(DeckTest, MixedFaultsGiveTheFetchTheFileButItsDeadSectors) {
  arvid_.SetFaults("Jazz",
                   "short 1 2\n"      // the first request stops after two sectors
                   "weak 4 2\n"       // sector 4 reads on the third try
                   "shift 5 +3 1\n"   // one request for 5 lands on 8
                   "dead 7\n"         // never reads: skipped, its bytes are zeros
                   "ecc 1-11 1 0 0\n"
                   "error 99 34\n");  // beyond the file: never met
  Mount("Jazz");
  // Three read attempts are just enough for sector 4, which fails twice. The false lets the fetch
  // fill an unreadable sector with zeros and go on.
  Copy copy = FetchLikeLumbra(api_, driver_, tape_, "\\Music\\song.mp3", 3, false);
  ASSERT_FALSE(copy.failed);
  ASSERT_EQ(copy.bytes.size(), song_.size());
  for (uint32_t sector = 1; sector <= 11; ++sector) {
    // The last sector is cut to the song's end: 5220 - 5120 = 100 bytes.
    size_t at = (sector - 1) * 512, length = std::min<size_t>(512, song_.size() - at);
    if (sector == 7) {
      EXPECT_EQ(copy.bytes.substr(at, length), std::string(length, '\0'));
    } else {
      EXPECT_EQ(copy.bytes.substr(at, length), song_.substr(at, length)) << "sector " << sector;
    }
  }
  // The 11 sectors less the dead sector 7 make 10.
  EXPECT_GE(copy.single, 10u);  // every sector delivered counts once, a few are delivered twice

  // The same tape, but now an unreadable sector gives up the whole file. Sector 7 stays dead
  // however often it is tried, so the faults worn off by the first fetch do not matter.
  Copy strict = FetchLikeLumbra(api_, driver_, tape_, "\\Music\\song.mp3", 3, true);
  EXPECT_TRUE(strict.failed);
}

TEST_F(DeckTest, ForeignTapeIsRefused) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  Mount("Jazz");
  arvid_.Insert("Rock");
  // Identifying the other tape succeeds. The mismatch with the mounted catalogue comes out at the
  // first read.
  ASSERT_EQ(Identify(), 0);
  EXPECT_EQ(ReadSectors(1, 1).code, code::kForeignTape);
}

// The counterpart of the refusal above: a catalogue opened before AvdInstall, with no positioning
// table handed over, must not be held against the tape in the deck.
TEST_F(DeckTest, CatalogueOfAnEarlierSessionDoesNotClaimTheReads) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Rock").c_str(), &tape_), 0);  // left open
  arvid_.Insert("Jazz");
  ASSERT_EQ(OpenDriver(), 0);
  ASSERT_EQ(Identify(), 0);
  EXPECT_EQ(ReadSectors(1, 2).code, 0);  // as after a quick mount: no table, no new catalogue
}

TEST_F(DeckTest, InstallingAgainGivesAFreshDriver) {
  ASSERT_EQ(OpenDriver(), 0);
  // AvdInstall is what clears the way. Without it a second AvdOpen is answered with
  // kDriverAlreadyOpen.
  ASSERT_EQ(OpenDriver(), 0);  // the driver left open before is not in the way
}

TEST_F(DeckTest, DeckAnswersWhatItIsTold) {
  arvid_.Insert("Jazz");
  // A trailing number limits how often an answer is given: AvdIdentify fails once and then works,
  // while AvdSetVCR, without one, gives 24 both times.
  arvid_.SetAnswers("AvdIdentify 5 1\nAvdSetVCR 24\n");
  arvid_.StartCallLog();
  ASSERT_EQ(api_.AvdInstall(), 0);
  driver_ = static_cast<int32_t>(kOpenMagic);
  ASSERT_EQ(api_.AvdOpen(0, &driver_), 0);
  EXPECT_EQ(api_.AvdSetVCR(driver_, arvid_.DeckDir().c_str()), 24);
  EXPECT_EQ(api_.AvdSetVCR(driver_, arvid_.DeckDir().c_str()), 24);
  EXPECT_EQ(api_.AvdIdentify(driver_, 0), 5);
  EXPECT_EQ(api_.AvdIdentify(driver_, 1), 0);
  std::vector<std::string> log = arvid_.CallLog();
  ASSERT_GE(log.size(), 4u);
  // The log keeps the mode passed to AvdIdentify and the code it returned, scripted answers
  // included, in the order of the calls.
  EXPECT_EQ(log[log.size() - 2], "AvdIdentify 0 -> 5");
  EXPECT_EQ(log.back(), "AvdIdentify 1 -> 0");
}

TEST_F(DeckTest, AutoloaderPutsInTheCataloguesTape) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  arvid_.Insert("Jazz");
  arvid_.SetAutoload(true);
  ASSERT_EQ(OpenDriver(), 0);
  ASSERT_EQ(Identify(), 0);
  // Opening the catalogue is what swaps the cassette. Jazz was identified but has no positioning
  // table yet, so it still counts as being looked for and gives way to Rock.
  ASSERT_EQ(OpenCatalogue("Rock"), 0);
  unsigned char info[20];
  ASSERT_EQ(api_.AvdGetTape(driver_, info), 0);
  EXPECT_EQ(Load32(info + 4), TapeIdForName("Rock"));
  // 2048 bytes are exactly four sectors, so no padding enters the comparison.
  EXPECT_EQ(ReadSectors(1, 4).bytes, Pattern(2048, 'r'));
}

TEST_F(DeckTest, AutoloaderLeavesAMountedTapeInPlace) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  arvid_.SetAutoload(true);
  Mount("Jazz");
  int32_t browsed = 0;
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Rock").c_str(), &browsed), 0);  // the browser
  // Once Jazz is fully mounted, opening a second catalogue only to browse must not take it out of
  // the deck.
  EXPECT_EQ(ReadSectors(1, 4).bytes, SectorsOfSong(1, 4));
  api_.AvdCloseTape(&browsed);
}

TEST_F(DeckTest, AutoloaderLeavesATapeBeingMountedInPlaceWhileAnotherThreadBrowses) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  arvid_.Insert("Jazz");
  arvid_.SetAutoload(true);
  ASSERT_EQ(OpenDriver(), 0);
  // What counts is which thread identified the tape, not that the calls overlap: the thread is
  // joined before the catalogue is opened. With Identify on the test's own thread the deck would
  // change to Rock.
  std::thread mount([&] { EXPECT_EQ(Identify(), 0); });
  mount.join();
  int32_t browsed = 0;
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Rock").c_str(), &browsed), 0);  // the browser
  unsigned char info[20];
  ASSERT_EQ(api_.AvdGetTape(driver_, info), 0);
  EXPECT_EQ(Load32(info + 4), TapeIdForName("Jazz"));
  api_.AvdCloseTape(&browsed);
}

// The catalogue is opened before there is a driver, so the deck has to remember it until Identify
// finds no cassette.
TEST_F(DeckTest, AutoloaderFillsAnEmptyDeckWithTheLastOpenedCatalogue) {
  arvid_.SetAutoload(true);
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Jazz").c_str(), &tape_), 0);  // the browser
  ASSERT_EQ(OpenDriver(), 0);
  EXPECT_EQ(Identify(), 0);
}

TEST_F(DeckTest, AutoloaderMakesAFirstMountWorkWithAnEmptyDeck) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  arvid_.SetAutoload(true);
  ASSERT_EQ(OpenDriver(), 0);
  // No catalogue has been opened yet, so which tape goes in is left open and not checked. Opening
  // Rock's catalogue then replaces it.
  ASSERT_EQ(Identify(), 0);  // some tape from the shelf
  ASSERT_EQ(OpenCatalogue("Rock"), 0);
  EXPECT_EQ(ReadSectors(1, 4).bytes, Pattern(2048, 'r'));
}

TEST_F(DeckTest, TwoThreadsShareOneDeck) {
  Mount("Jazz");
  // The two threads read different sectors through one handle. If one call moved the head or
  // filled the statistics in the middle of the other, the first sector or the bytes would not
  // match. The results go into flags that are checked after both joins.
  auto reader = [&](uint32_t first, bool* allGood) {
    *allGood = true;
    std::vector<char> record(4376);
    for (int i = 0; i < 300; ++i) {
      std::string buffer(2 * 512, '\0');
      ReadStats stats{};
      int32_t code = api_.AvdRead(driver_, buffer.data(), first, 2, 0, &stats);
      *allGood &= code == 0 && stats.FirstSector == first && buffer == SectorsOfSong(first, 2);
      *allGood &= api_.AvdSearchPath(tape_, "\\Music\\song.mp3", record.data()) == 0;
    }
  };
  bool firstGood = false, secondGood = false;
  std::thread one(reader, 1, &firstGood), two(reader, 6, &secondGood);
  one.join();
  two.join();
  EXPECT_TRUE(firstGood);
  EXPECT_TRUE(secondGood);
}

TEST_F(DeckTest, StrictModeReportsACallWhileAnotherThreadsCallRuns) {
  Mount("Jazz");
  arvid_.StartStrictMode();
  // Holds one AvdGetPTLength call for 300 ms, once, so that the other thread has a call to run
  // into.
  arvid_.SetAnswers("AvdGetPTLength wait 300 1\n");
  std::thread held([&] {
    uint32_t length = 0;
    api_.AvdGetPTLength(driver_, &length);
  });
  // Gives the other thread time to enter its call. About 200 ms of the wait are then left for the
  // call below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int32_t flag = 0;
  api_.AvdIsTape(driver_, &flag);  // the other thread's call is still held
  held.join();
  api_.AvdIsTape(driver_, &flag);  // after it: no report
  std::vector<std::string> log = arvid_.CallLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("STRICT "); }), 1);
  EXPECT_NE(std::find(log.begin(), log.end(), "STRICT AvdIsTape while AvdGetPTLength runs on another thread"),
            log.end());
}

// ---- the head, the wind and the cassette's load ----

// What AvdPosition reports.
struct DeckReport {
  int32_t code = -1;
  uint32_t cassetteIn = 0, tapeId = 0, sectorCount = 0, head = 0, motion = 0, busyMs = 0;
};

// Adds the deck's transport functions and a tape long enough to wind. Tests set the load and wind
// times themselves, since they decide what is waited for.
class WindingDeckTest : public DeckTest {
 protected:
  void SetUp() override {
    DeckTest::SetUp();
    // Sector 1, a gap to 20001, and sector 20002: a long way between two files.
    arvid_.AddTape("Long", {{"\\a", Pattern(512, 'a')}, {"\\gap", "", false, 20000 * 512}, {"\\b", Pattern(512, 'b')}});
    // The casts must match the signatures the driver library exports; the compiler has no means of
    // checking them here.
    position_ = reinterpret_cast<int32_t (*)(int32_t, void*)>(platform::ModuleSymbol(libs_.driver, "AvdPosition"));
    rewind_ = reinterpret_cast<int32_t (*)(int32_t)>(platform::ModuleSymbol(libs_.driver, "AvdRewind"));
    forward_ = reinterpret_cast<int32_t (*)(int32_t)>(platform::ModuleSymbol(libs_.driver, "AvdForward"));
    moveTape_ = reinterpret_cast<int32_t (*)(int32_t, uint32_t)>(platform::ModuleSymbol(libs_.driver, "AvdMoveTape"));
  }

  // Asks the deck for its state, with spare bytes behind the record to catch a write past its end.
  // On an error code the fields stay 0, since the record then means nothing.
  DeckReport Position() {
    unsigned char record[rec::deck::kSize + 4];
    std::memset(record, 0xEE, sizeof record);
    DeckReport r;
    r.code = position_(driver_, record);
    EXPECT_EQ(record[rec::deck::kSize], 0xEE) << "written past the record";
    if (r.code) return r;
    r.cassetteIn = Load32(record + rec::deck::kCassetteIn);
    r.tapeId = Load32(record + rec::deck::kTapeId);
    r.sectorCount = Load32(record + rec::deck::kSectorCount);
    r.head = Load32(record + rec::deck::kHead);
    r.motion = Load32(record + rec::deck::kMotion);
    r.busyMs = Load32(record + rec::deck::kBusyMs);
    return r;
  }

  // A missing head file reads as an empty string, which matches no formatted head.
  std::string HeadFile() { return platform::ReadWholeFile(arvid_.DeckDir() + kDeckHeadFile).value_or(""); }

  int32_t (*position_)(int32_t, void*) = nullptr;
  int32_t (*rewind_)(int32_t) = nullptr;
  int32_t (*forward_)(int32_t) = nullptr;
  int32_t (*moveTape_)(int32_t, uint32_t) = nullptr;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each read waits at least for the model's move from where the head was, and the tape's time.
TEST_F(WindingDeckTest, AReadAwayFromTheHeadWaitsForTheWind) {
  const DeckMotion motion{100, 150, 0};
  const uint32_t rate = 1000;  // 2000 sectors a second
  arvid_.SetDeckMotion(motion);
  arvid_.SetDeckRate(rate);
  Mount("Long");
  // The order covers the kinds of move. From 1 the head goes far forward to 20002, from 20003 far
  // back to 1, then stands already at 2, goes far forward from 3, and at last steps back from
  // 20003 to 20001.
  for (uint32_t first : {20002u, 1u, 2u, 20002u, 20001u}) {
    const uint32_t head = Position().head;
    const auto start = std::chrono::steady_clock::now();
    Read r = ReadSectors(first, 1);
    const double waited = SecondsSince(start);
    ASSERT_EQ(r.code, 0) << first;
    // The position was taken before the clock started, so the model gets the same starting point
    // as the read. One sector at this rate adds 0.0005 seconds of play.
    const double model = HeadTravel(motion, rate, head, first).seconds + PlaySeconds(1, rate);
    // Only a lower bound, because a busy machine can make the wait longer. The small allowance is
    // for rounding in the sums.
    EXPECT_GE(waited, model - 1e-6) << "from " << head << " to " << first;
    const DeckReport after = Position();
    EXPECT_EQ(after.head, first + 1);
    EXPECT_EQ(after.motion, static_cast<uint32_t>(Motion::Stands));
    EXPECT_EQ(after.busyMs, 0u);
  }
}

TEST_F(WindingDeckTest, TheDeckSaysWhereItWindsWhileAReadWaits) {
  arvid_.SetDeckMotion({100, 1500, 0});
  arvid_.SetDeckRate(1000);
  Mount("Long");
  arvid_.StartStrictMode();  // asking what the deck does is no second caller of the driver
  std::atomic<bool> done{false};
  std::thread reader([&] {
    EXPECT_EQ(ReadSectors(20002, 1).code, 0);
    done = true;
  });
  bool sawWinding = false;
  // Position is asked on this thread while the read is still waiting on the other, so it must
  // answer without waiting for that read. An EXPECT failing in the reader does not return early,
  // so done is set and the loop ends.
  while (!done) {
    const DeckReport now = Position();
    if (now.motion == static_cast<uint32_t>(Motion::Winds)) {
      sawWinding = true;
      EXPECT_GE(now.head, 1u);
      EXPECT_LE(now.head, 20002u);
      EXPECT_GT(now.busyMs, 0u);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  EXPECT_TRUE(sawWinding);
  // The head rests one sector after the last one read, even when that is past the end of the
  // recording.
  EXPECT_EQ(Position().head, 20003u);
  const std::vector<std::string> log = arvid_.CallLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("STRICT "); }), 0);
}

TEST_F(WindingDeckTest, ACassetteTakenInWaitsItsLoadAndTheNextDriverFindsTheHeadWhereItWasLeft) {
  // The third value is the time a cassette takes to load, in milliseconds. Winding costs nothing
  // here, so the wait measured below is the load.
  arvid_.SetDeckMotion({0, 0, 250});
  arvid_.Insert("Jazz");
  ASSERT_EQ(OpenDriver(), 0);
  DeckReport before = Position();
  EXPECT_EQ(before.cassetteIn, 1u);
  EXPECT_EQ(before.tapeId, TapeIdForName("Jazz"));
  EXPECT_EQ(before.sectorCount, 14u);
  EXPECT_EQ(before.head, 0u) << "not taken in yet";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Identify(), 0);
  EXPECT_GE(SecondsSince(start), 0.25);
  EXPECT_EQ(Position().head, 1u);
  ASSERT_EQ(ReadSectors(5, 4).code, 0);
  ASSERT_EQ(api_.AvdReadEnd(driver_, 0), 0);
  // Sectors 5 to 8 were read, which leaves the head at 9. AvdReadEnd keeps it in the deck's folder
  // together with the image it belongs to.
  EXPECT_EQ(HeadFile(), FormatDeckHead({arvid_.ImagePath("Jazz"), 9}));
  ASSERT_EQ(Identify(), 0);  // the deck has the cassette: it stays where it is
  EXPECT_EQ(Position().head, 9u);

  api_.AvdClose(driver_);
  driver_ = 0;
  // The close threw away what the driver knew, so the 9 found after this mount can only come from
  // the head file.
  Mount("Jazz");  // a new driver, as a program started later opens one
  unsigned char info[20];
  ASSERT_EQ(api_.AvdGetTape(driver_, info), 0);
  EXPECT_EQ(Load32(info + rec::tape::kPosition), 9u);
  EXPECT_EQ(ReadSectors(0, 1).stats.FirstSector, 9u);
}

TEST_F(WindingDeckTest, AnotherCassetteIsTakenInAtItsStart) {
  Mount("Jazz");
  ASSERT_EQ(ReadSectors(5, 4).code, 0);
  api_.AvdClose(driver_);  // the head is left at 9 for the next program
  driver_ = 0;
  Mount("Long");
  // The kept head belongs to Jazz's image, so it is not applied to Long, and the file is written
  // anew for the cassette now in the deck.
  EXPECT_EQ(Position().head, 1u);
  EXPECT_EQ(HeadFile(), FormatDeckHead({arvid_.ImagePath("Long"), 1}));
}

TEST_F(WindingDeckTest, AHeadBeyondTheRecordingIsTakenAsItsEnd) {
  ASSERT_TRUE(arvidsim::ReplaceFile(arvid_.DeckDir() + kDeckHeadFile, FormatDeckHead({arvid_.ImagePath("Jazz"), 99999})));
  Mount("Jazz");
  // The recording has 14 sectors, so the kept 99999 becomes 15, the place the head has after the
  // last sector.
  EXPECT_EQ(Position().head, 15u);
  EXPECT_EQ(ReadSectors(0, 1).code, code::kEndOfRecording);
}

TEST_F(WindingDeckTest, TheChangerTakesInTheCataloguesCassetteWhileTheCallReturns) {
  arvid_.AddTape("Rock", {{"\\r.mp3", Pattern(2048, 'r')}});
  arvid_.Insert("Jazz");
  arvid_.SetAutoload(true);
  ASSERT_EQ(OpenDriver(), 0);
  ASSERT_EQ(Identify(), 0);
  // Set only after Jazz was identified, so that Jazz's own load does not take a minute.
  // AvdOpenTape must return at once and leave the load running.
  arvid_.SetDeckMotion({0, 0, 60000});  // long enough to be seen loading however slow the machine
  ASSERT_EQ(api_.AvdOpenTape(arvid_.CataloguePath("Rock").c_str(), &tape_), 0);
  const DeckReport loading = Position();
  EXPECT_EQ(loading.tapeId, TapeIdForName("Rock"));
  EXPECT_EQ(loading.head, 1u);
  EXPECT_EQ(loading.motion, static_cast<uint32_t>(Motion::Loads));
  EXPECT_GT(loading.busyMs, 0u);
  EXPECT_LE(loading.busyMs, 60000u);
}

TEST_F(WindingDeckTest, TheTransportWindsTheHeadWithinTheRecording) {
  arvid_.SetDeckMotion({100, 50, 0});
  arvid_.SetDeckRate(1000);
  ASSERT_EQ(api_.AvdInstall(), 0);
  driver_ = static_cast<int32_t>(kOpenMagic);
  ASSERT_EQ(api_.AvdOpen(0, &driver_), 0);
  EXPECT_EQ(rewind_(driver_), code::kNoTapeMounted);
  // The deck is empty here as well, so this also shows that the handle is checked before the tape.
  EXPECT_EQ(forward_(driver_ + 1), code::kBadDriverHandle);
  api_.AvdClose(driver_);
  driver_ = 0;
  Mount("Jazz");  // 14 sectors
  // The steps build on each other. A refused move must leave the head where the step before put
  // it, so the order matters. Valid targets are 1 to 14, and forward stops on the last sector, not
  // after it.
  struct Step { const char* what; std::function<int32_t()> call; int32_t code; uint32_t head; } steps[] = {
      {"move to 7", [&] { return moveTape_(driver_, 7); }, 0, 7},
      {"forward", [&] { return forward_(driver_); }, 0, 14},
      {"rewind", [&] { return rewind_(driver_); }, 0, 1},
      {"move to 0", [&] { return moveTape_(driver_, 0); }, code::kBadParameters, 1},
      {"move past the end", [&] { return moveTape_(driver_, 15); }, code::kBadParameters, 1},
      {"move to the last", [&] { return moveTape_(driver_, 14); }, 0, 14},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.call(), step.code) << step.what;
    EXPECT_EQ(Position().head, step.head) << step.what;
  }
  ASSERT_EQ(moveTape_(driver_, 7), 0);
  EXPECT_EQ(ReadSectors(0, 2).bytes, SectorsOfSong(7, 2));
  // The read of 7 and 8 moved the head on to 9, but the file still says 7: a wind is written down
  // right away, a read is not.
  EXPECT_EQ(HeadFile(), FormatDeckHead({arvid_.ImagePath("Jazz"), 7})) << "a wind is kept at once";
}

TEST_F(WindingDeckTest, PositionTellsAnEmptyDeckAndWantsAnOpenDriver) {
  unsigned char record[rec::deck::kSize];
  // Before AvdInstall the answer is kNotInstalled whatever the handle.
  EXPECT_EQ(position_(0, record), code::kNotInstalled);
  ASSERT_EQ(OpenDriver(), 0);
  EXPECT_EQ(position_(driver_, nullptr), code::kBadParameters);
  DeckReport empty = Position();
  // An empty deck is a valid answer and not an error, so callers must look at cassetteIn before
  // they use the other fields.
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.cassetteIn, 0u);
  EXPECT_EQ(empty.tapeId, 0u);
  EXPECT_EQ(empty.head, 0u);
}

}  // namespace
}  // namespace arvidsim::testing
