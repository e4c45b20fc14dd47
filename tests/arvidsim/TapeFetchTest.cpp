// The fetch as Lumbra makes it, against the simulated libraries: the requests it makes, and what
// damaged tapes leave in the copy. Good data lost must be none: every sector not reported lost
// equals the image byte for byte, and the lost ones are zeros.
#include "arvid/TapeFetch.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

#include "arvid/TapeMount.h"
#include "platform/Files.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/arvidsim/ArvidLibraries.h"
#include "tests/support/CaseName.h"

namespace arvidsim::testing {
namespace {

// Byte i is seed + 7i + i/512, cut to a char. The 7i part repeats every 256 bytes and would make
// all sectors alike; i/512 raises each sector by one, so two sectors less than 256 apart differ
// and one delivered from the wrong place shows. With 'q' (113), byte 0 is 113 and byte 512 is 113
// + 3584 + 1, which is 114 modulo 256.
std::string Pattern(size_t bytes, char seed) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 512);
  return s;
}

// Sets just the retry, policy and chunk fields. The path and the target are filled in by Fetch,
// and the remaining fields keep their defaults.
FetchJob Job(uint32_t retryRead, bool skipFile, uint32_t chunkSectors) {
  FetchJob job;
  job.RetryRead = retryRead;
  job.SkipFile = skipFile;
  job.ChunkSectors = chunkSectors;
  return job;
}

class TapeFetchTest : public ::testing::Test {
 protected:
  // Puts the files on tape "Jazz" and mounts it.
  void MountTape(const std::vector<TapeContent>& files, const std::string& faults = "") {
    arvid_.AddTape("Jazz", files);
    arvid_.SetFaults("Jazz", faults);
    arvid_.Insert("Jazz");
    // The libraries are bound only once the tape exists, has its faults and is inserted, so the
    // mount below already meets the finished set-up. ASSERT_TRUE needs a void function and leaves
    // only this helper.
    libs_ = BindArvidLibraries(arvid_.MainDir());
    ASSERT_TRUE(libs_.missing.empty()) << libs_.missing;
    MountRequest request{"Jazz", arvid_.MainDir(), {arvid_.AvtDir()}, arvid_.DeckDir(), {}};
    TapeDriver driver = Driver();
    ASSERT_TRUE(TapeMount(driver, request, mounted_, [](const std::string& text) {
                  ADD_FAILURE() << text;
                }).Run());
    // The reference for the comparisons. ImageSector cuts from this string rather than from the
    // input files, so the copy is held against what is really on the tape.
    image_ = *platform::ReadWholeFile(arvid_.ImagePath("Jazz"));
  }

  void TearDown() override {
    // An empty missing list alone does not prove that a library was loaded, so the handle is asked
    // too. The catalogue is closed before the driver it was opened through.
    if (libs_.missing.empty() && libs_.high) {
      Driver().CloseCatalogue();
      Driver().CloseDriver();
    }
  }

  // A driver made here is a short-lived view: the handle stays in mounted_ and the open tape in
  // tape_, so drivers made one after another act on the same mount. It takes the functions from
  // libs_.api, which lets a test replace one before it calls Fetch.
  TapeDriver Driver() { return TapeDriver(libs_.api, mounted_.DriverHandle, tape_); }

  // Overwrites the path and target of the job it is given, so callers set only how to read.
  // counters_ and control_ belong to the fixture: the counts can be read after the call, and a
  // test puts its own questions into control_ before it. The last callback must not be reached; if
  // it is, the test fails.
  FetchResult Fetch(const std::string& path, FetchJob job = {}) {
    job.TapePath = path;
    job.TargetDir = temp_.path().toStdString();
    job.TargetName = "copy.mp3";
    TapeDriver driver = Driver();
    return TapeFetch(driver, job, counters_, control_, [] { ADD_FAILURE() << "memory"; }).Run();
  }

  std::string CopyPath() const { return temp_.path().toStdString() + "/copy.mp3"; }
  std::string Copy() const { return platform::ReadWholeFile(CopyPath()).value_or("(none)"); }
  // Sectors count from 0 at the start of the image, so sector 1, where the file begins, is bytes
  // 512 to 1023.
  std::string ImageSector(uint32_t sector) const { return image_.substr(sector * 512, 512); }

  // Gives the logged reads without the call's name: "AvdRead 1 2 -> 0" becomes "1 2 -> 0". The
  // prefix is 8 characters with its space, and that space keeps out calls whose longer name begins
  // the same way.
  std::vector<std::string> Reads() const {
    std::vector<std::string> reads;
    for (const std::string& line : arvid_.CallLog())
      if (line.starts_with("AvdRead ")) reads.push_back(line.substr(8));
    return reads;
  }

  ArvidInstallation arvid_;
  ArvidLibraries libs_;
  MountedDriver mounted_;
  int32_t tape_ = 0;
  std::string image_;
  QTemporaryDir temp_;
  FetchCounters counters_;
  // Both questions are answered with no until a test puts its own lambda in place.
  FetchControl control_{[] { return false; }, [] { return false; }};
};

struct SizeCase {
  const char* what;
  uint32_t size;
  std::vector<std::string> reads;  // "first count -> code", the file starting at sector 1
  // With 0 the first request is already a whole chunk, as the one_chunk case shows.
  uint32_t firstChunk = 0;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.what; }

class FetchSizeTest : public TapeFetchTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FetchSizeTest, RequestsWholeChunksThenTheTailAndWritesTheExactBytes) {
  const SizeCase& c = GetParam();
  const std::string bytes = Pattern(c.size, 'q');
  MountTape({{"\\A\\x.mp3", bytes}});
  // Started after the mount, so that Reads gives the requests of the fetch alone.
  arvid_.StartCallLog();
  FetchJob job;
  job.FirstChunkSectors = c.firstChunk;
  const FetchResult result = Fetch("\\A\\x.mp3", job);
  EXPECT_EQ(result.Outcome, FetchOutcome::Done);
  EXPECT_EQ(Reads(), c.reads);
  EXPECT_EQ(Copy(), bytes);
  EXPECT_EQ(counters_.BytesWritten, c.size);
}

// A request of "0 n" goes on from where the one before ended; only the first names a sector. From
// a first request of 64 the size doubles up to the chunk of 512: 64 + 128 + 256 + 512 is 960,
// which leaves 240 of the 1200 sectors. A first request of 1000 is cut to 512, leaving 88 of 600.
// An empty file makes no read and still gets an empty copy.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FetchSizeTest,
    ::testing::Values(SizeCase{"empty", 0, {}}, SizeCase{"bytes_1000", 1000, {"1 2 -> 0"}},
                      SizeCase{"one_chunk", 512 * 512, {"1 512 -> 0"}},
                      SizeCase{"one_chunk_and_a_byte", 512 * 512 + 1, {"1 512 -> 0", "0 1 -> 0"}},
                      SizeCase{"three_chunks", 3 * 512 * 512,
                               {"1 512 -> 0", "0 512 -> 0", "0 512 -> 0"}},
                      SizeCase{"growing_from_a_small_first_request", 1200 * 512,
                               {"1 64 -> 0", "0 128 -> 0", "0 256 -> 0", "0 512 -> 0", "0 240 -> 0"}, 64},
                      SizeCase{"first_request_above_the_chunk", 600 * 512,
                               {"1 512 -> 0", "0 88 -> 0"}, 1000}),
    CaseName());

// A fault matrix over a file of 20 sectors read in chunks of 8: kinds x places x both policies x
// retries or none.
enum class Kind { Dead, WeakRecovers, WeakLost, ShiftOnce, ShiftPartly, ShiftLost, Error, ErrorOnce };
// The chunks are sectors 1-8, 9-16 and 17-20. Middle (11) lies inside the second, ChunkEnd (8)
// closes the first, and ChunkBoundary (8 and 9) spreads one fault over two requests.
enum class Place { First, Middle, Last, ChunkEnd, ChunkBoundary };

struct FaultCase {
  Kind kind;
  Place place;
  bool skipFile;
  uint32_t retryRead;
};

// 20 is no multiple of 8, so the last request is a short one of 4 sectors. Three retries must be
// enough for the sectors that ExpectedFor makes weak with 2 and too few for those with 9; changing
// kRetryRead means checking both numbers.
constexpr uint32_t kFileSectors = 20, kChunk = 8, kRetryRead = 3;

void PrintTo(const FaultCase& c, std::ostream* out) {
  const char* kinds[] = {"dead",         "weak_recovers", "weak_lost", "shift_once",
                         "shift_partly", "shift_lost",    "error",     "error_once"};
  const char* places[] = {"first", "middle", "last", "chunk_end", "chunk_boundary"};
  *out << kinds[static_cast<int>(c.kind)] << '_' << places[static_cast<int>(c.place)]
       << (c.skipFile ? "_skip_file" : "_skip_sector") << "_retries_" << c.retryRead;
}

// The file's sectors the fault is put on (1-based on the tape; the file starts at sector 1).
std::vector<uint32_t> FaultSectors(Place place) {
  switch (place) {
    case Place::First: return {1};
    case Place::Middle: return {11};
    case Place::Last: return {kFileSectors};
    case Place::ChunkEnd: return {kChunk};
    case Place::ChunkBoundary: return {kChunk, kChunk + 1};
  }
  return {};
}

// Only the ends are written, so the sectors must be neighbours in rising order and there must be
// at least one. Sector 11 alone gives "11-11", the chunk boundary "8-9".
std::string Range(const std::vector<uint32_t>& sectors) {
  return std::to_string(sectors.front()) + "-" + std::to_string(sectors.back());
}

// A shift acts on a request that starts at its sector: a short delivery makes one start there.
// With a short delivery from where it lands, the wrong place comes as a partial read.
std::string ShiftAt(uint32_t sector, uint32_t times, bool partly = false) {
  // Whole-number division finds the first sector of the chunk: for 11 it is 1 + 10 / 8 * 8 = 9,
  // for 8 it is 1. Sector 11 therefore needs "short 9 2", which delivers 9 and 10 and makes the
  // next request start at 11. Sectors 1 and 9 start a chunk already and need no short delivery.
  const uint32_t requestStart = 1 + (sector - 1) / kChunk * kChunk;
  std::string faults;
  if (sector != requestStart)
    faults = "short " + std::to_string(requestStart) + " " + std::to_string(sector - requestStart) + "\n";
  // Sector 20 shifted by +3 would be 23, beyond the file's last sector, and sector 1 shifted by -3
  // would be before the tape; 20 goes to 17 and 1 to 4 instead.
  const bool back = sector > kFileSectors / 2;  // so that it lands on the tape
  faults += "shift " + std::to_string(sector) + (back ? " -3 " : " +3 ") + std::to_string(times) + "\n";
  if (partly) faults += "short " + std::to_string(back ? sector - 3 : sector + 3) + " 1 1\n";
  return faults;
}

struct Expected {
  std::string faults;
  std::set<uint32_t> lost;
  // When this is set the test looks for a failed fetch without a copy and never compares the lost
  // set.
  bool fails;
};

// A sector that reads on a later attempt is lost when no attempt is allowed after the first.
Expected ExpectedFor(const FaultCase& c) {
  const std::vector<uint32_t> at = FaultSectors(c.place);
  const std::set<uint32_t> all(at.begin(), at.end());
  const bool retried = c.retryRead > 0;
  const auto lostUnlessRetried = [&](std::string faults, std::set<uint32_t> lost) {
    if (retried) return Expected{std::move(faults), {}, false};
    return Expected{std::move(faults), std::move(lost), c.skipFile};
  };
  switch (c.kind) {
    case Kind::Dead: return {"dead " + Range(at) + "\n", all, c.skipFile};
    case Kind::WeakRecovers: return lostUnlessRetried("weak " + Range(at) + " 2\n", all);
    case Kind::WeakLost: return {"weak " + Range(at) + " 9\n", all, c.skipFile};
    case Kind::ShiftOnce: return lostUnlessRetried(ShiftAt(at.back(), 1), {at.back()});
    case Kind::ShiftPartly: return lostUnlessRetried(ShiftAt(at.back(), 1, true), {at.back()});
    case Kind::ShiftLost: return {ShiftAt(at.back(), 1000), {at.back()}, c.skipFile};
    // A driver error that never clears is a sector that never reads.
    case Kind::Error: return {"error " + Range(at) + " 34\n", all, c.skipFile};
    // One that clears costs only the sector it stopped at, and that one only when it stopped a
    // request before anything came and no attempt follows: the sectors before it were delivered.
    case Kind::ErrorOnce:
      if (c.place == Place::First) return lostUnlessRetried("error 1 34 1\n", {1});
      return {"error " + Range(at) + " 34 1\n", {}, false};
  }
  return {};
}

class FetchFaultTest : public TapeFetchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FetchFaultTest, NoGoodSectorIsLostAndLostOnesAreZeros) {
  const Expected expected = ExpectedFor(GetParam());
  // The file is 10140 bytes, so its twentieth sector holds only 412 of them and the copy has to
  // end inside a sector.
  const std::string bytes = Pattern(kFileSectors * 512 - 100, 'f');
  // The ecc line covers all 20 sectors, which gives the SingleErrors check below something to
  // count besides the case's own fault.
  MountTape({{"\\x.mp3", bytes}}, expected.faults + "ecc 1-20 1 0 0\n");
  const FetchResult result =
      Fetch("\\x.mp3", Job(GetParam().retryRead, GetParam().skipFile, kChunk));
  if (expected.fails) {
    EXPECT_EQ(result.Outcome, FetchOutcome::Failed);
    EXPECT_FALSE(platform::FileExists(CopyPath()));
    return;
  }
  ASSERT_EQ(result.Outcome, FetchOutcome::Done);
  EXPECT_EQ(std::set<uint32_t>(result.LostSectors.begin(), result.LostSectors.end()), expected.lost);
  // The set above hides a sector that is reported twice; this count would show one zeroed twice.
  EXPECT_EQ(counters_.ZeroedSectors, expected.lost.size());
  // Only a lower bound, because a sector that is read again may be counted again.
  EXPECT_GE(counters_.SingleErrors, kFileSectors - expected.lost.size());
  const std::string copy = Copy();
  ASSERT_EQ(copy.size(), bytes.size());
  for (uint32_t sector = 1; sector <= kFileSectors; ++sector) {
    // For sector 20 this gives offset 9728 and length 412; for the others the length is 512.
    const size_t at = (sector - 1) * 512, length = std::min<size_t>(512, bytes.size() - at);
    const std::string want =
        expected.lost.count(sector) ? std::string(length, '\0') : ImageSector(sector).substr(0, length);
    EXPECT_EQ(copy.substr(at, length), want) << "sector " << sector;
  }
}

std::vector<FaultCase> AllFaultCases() {
  std::vector<FaultCase> cases;
  for (Kind kind : {Kind::Dead, Kind::WeakRecovers, Kind::WeakLost, Kind::ShiftOnce,
                    Kind::ShiftPartly, Kind::ShiftLost, Kind::Error, Kind::ErrorOnce})
    for (Place place : {Place::First, Place::Middle, Place::Last, Place::ChunkEnd, Place::ChunkBoundary})
      for (bool skipFile : {false, true})
        for (uint32_t retryRead : {0u, kRetryRead}) cases.push_back({kind, place, skipFile, retryRead});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix, FetchFaultTest, ::testing::ValuesIn(AllFaultCases()), CaseName());

TEST_F(TapeFetchTest, RetriesOfADeadSectorAreCountedAndBounded) {
  MountTape({{"\\x.mp3", Pattern(4 * 512, 'r')}}, "dead 2\n");
  arvid_.StartCallLog();
  std::vector<uint16_t> retriesSeen;
  // Stop serves as a probe here. It is asked before each retry, with the counter already raised,
  // so the three retries allowed are seen as 1, 2 and 3.
  control_.Stop = [&] {
    retriesSeen.push_back(counters_.Retries);
    return false;
  };
  const FetchResult result = Fetch("\\x.mp3", Job(3, false, 8));
  EXPECT_EQ(result.Outcome, FetchOutcome::Done);
  EXPECT_EQ(retriesSeen, (std::vector<uint16_t>{1, 2, 3}));
  // The first request delivers sector 1 and ends at sector 2. A request from 2 fails, and so do
  // its three retries. Sector 2 is then given up, and the fetch names sector 3 itself instead of
  // going on with 0.
  EXPECT_EQ(Reads(), (std::vector<std::string>{"1 4 -> 27", "2 3 -> 27", "2 3 -> 27", "2 3 -> 27",
                                                "2 3 -> 27", "3 2 -> 0"}));
}

TEST_F(TapeFetchTest, OffBeforeAnyReadAndStopDuringRetriesLeaveNoCopy) {
  MountTape({{"\\x.mp3", Pattern(40 * 512, 'o')}}, "dead 20\n");
  struct Case {
    const char* what;
    int abortAfterReads;  // -1: never
    bool stop;
    // The four reads of the last case are 1-8, 9-16, the chunk from 17 that breaks off at dead
    // sector 20, and the request from 20. Stop is asked before that one is retried, and ends the
    // fetch.
    size_t reads;
  } cases[] = {
      {"Off at once", 0, false, 0},
      {"Off after two reads", 2, false, 2},
      {"Stop while a dead sector is retried", -1, true, 4},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // The count goes up with each question, so a limit of 2 answers no twice and yes the third
    // time, letting two reads through. For -1 the first condition fails and Abort never says yes.
    // Both lambdas refer to this round's variables and must be set anew in each round.
    control_.Abort = [&] { return c.abortAfterReads >= 0 && asked++ >= c.abortAfterReads; };
    control_.Stop = [&] { return c.stop; };
    arvid_.StartCallLog();
    EXPECT_EQ(Fetch("\\x.mp3", Job(3, false, 8)).Outcome, FetchOutcome::Abandoned) << c.what;
    EXPECT_EQ(Reads().size(), c.reads) << c.what;
    EXPECT_FALSE(platform::FileExists(CopyPath())) << c.what;
  }
}

TEST_F(TapeFetchTest, TapeLevelCodesAreToldApartFromAFileThatCannotBeRead) {
  MountTape({{"\\x.mp3", Pattern(3 * 512, 't')}});
  struct Case {
    const char* answers;
    const char* path;
    FetchOutcome outcome;
    int32_t code;
    bool skipFile = false;
  } cases[] = {
      {"", "\\absent.mp3", FetchOutcome::Failed, 267},
      {"", "\\", FetchOutcome::Failed, 0},
      {"AvdRead 11\n", "\\x.mp3", FetchOutcome::TapeLost, 11},
      {"AvdRead 4\n", "\\x.mp3", FetchOutcome::TapeLost, 4},
      // An error the deck may recover from is a sector's failure, not the tape's: here the file's,
      // as every attempt answers it.
      {"AvdRead 34\n", "\\x.mp3", FetchOutcome::Failed, 34, true},
      {"AvdRead 10\n", "\\x.mp3", FetchOutcome::Failed, 10, true},
      {"AvdSearchPath 256\n", "\\x.mp3", FetchOutcome::TapeLost, 256},
  };
  for (const Case& c : cases) {
    arvid_.SetAnswers(c.answers);
    arvid_.StartCallLog();  // a call that takes up the new answers before the reads
    const FetchResult result = Fetch(c.path, Job(1, c.skipFile, 512));
    EXPECT_EQ(result.Outcome, c.outcome) << c.answers << c.path;
    EXPECT_EQ(result.Code, c.code) << c.answers << c.path;
    EXPECT_FALSE(platform::FileExists(CopyPath())) << c.answers << c.path;
  }
  arvid_.SetAnswers("");
}

// A library that says it delivered more than it was asked for has written past the buffer it was
// given, or miscounts: either way its bytes are not the file's.
AvdReadFn realRead = nullptr;
// AvdReadFn is a plain function pointer and can hold no captured state, so the real function is
// kept in a variable outside. The true read runs first and fills the buffer and the statistics;
// only the delivered count is then raised, so 3 sectors asked for are reported as 4.
int32_t ReadReportingOneMore(int32_t driver, void* buffer, uint32_t first, uint32_t count,
                             int32_t zero, void* stats) {
  const int32_t code = realRead(driver, buffer, first, count, zero, stats);
  static_cast<ReadStats*>(stats)->SectorsDelivered += 1;
  return code;
}

TEST_F(TapeFetchTest, ADeliveryAboveWhatWasAskedFailsTheFileAndLeavesNoCopy) {
  MountTape({{"\\x.mp3", Pattern(3 * 512, 'm')}});
  // Saved before the replacement goes in, since the wrapper calls through it. The real function is
  // put back before the checks, whatever they find.
  realRead = libs_.api.AvdRead;
  libs_.api.AvdRead = ReadReportingOneMore;
  const FetchResult result = Fetch("\\x.mp3");
  libs_.api.AvdRead = realRead;
  EXPECT_EQ(result.Outcome, FetchOutcome::Failed);
  EXPECT_FALSE(platform::FileExists(CopyPath()));
}

}  // namespace
}  // namespace arvidsim::testing
