// The record layouts, the catalogue and the text files of the deck, without the libraries.
#include <gtest/gtest.h>

#include <cstring>

#include "arvid/ArvidApi.h"
#include "arvidsim/Catalogue.h"
#include "arvidsim/Codes.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/DeckMotion.h"
#include "arvidsim/FaultMap.h"
#include "arvidsim/LittleEndian.h"
#include "arvidsim/Records.h"
#include "arvidsim/TapeImage.h"
#include "arvidsim/TapeWriter.h"
#include "tests/support/CaseName.h"

namespace arvidsim {
namespace {

// Checks the simulator's formats in memory, mostly by writing a value out, parsing it back and
// comparing fields, then by damaging the input and expecting a refusal. The catalogue tests share
// one small planned tape, and several of them rely on its entry order and sector numbers. Parsers
// report through an error code or a bool plus a problem text, so malformed input has to end in a
// result rather than a crash. The last tests compute head travel, loading and playing times from
// numbers alone, so nothing waits on a clock.
TEST(RecordLayout, MatchesWhatLumbraReads) {
  EXPECT_EQ(rec::file::kRecordSize, tapefilerec::kSize);
  EXPECT_EQ(rec::file::kIsFolder, tapefilerec::kIsDirectory);
  EXPECT_EQ(rec::file::kFileSize, tapefilerec::kFileSize);
  EXPECT_EQ(rec::file::kFirstSector, tapefilerec::kFirstSector);
  EXPECT_EQ(rec::file::kName, tapefilerec::kName);
  EXPECT_EQ(rec::tape::kSize, tapeinfo::kSize);
  EXPECT_EQ(rec::tape::kTapeId, tapeinfo::kTapeId);
  // ReadStats is a real struct, not a set of offset constants, so its size and offsets are taken
  // from the compiler. Reordering a field or adding padding on one side only makes these
  // comparisons fail.
  EXPECT_EQ(rec::stats::kSize, sizeof(ReadStats));
  EXPECT_EQ(rec::stats::kDelivered, offsetof(ReadStats, SectorsDelivered));
  EXPECT_EQ(rec::stats::kSingleErrors, offsetof(ReadStats, SingleErrors));
  EXPECT_EQ(rec::stats::kDoubleErrors, offsetof(ReadStats, DoubleErrors));
  EXPECT_EQ(rec::stats::kTripleErrors, offsetof(ReadStats, TripleErrors));
  EXPECT_EQ(rec::stats::kFirstDelivered, offsetof(ReadStats, FirstSector));
  EXPECT_EQ(rec::driveparams::kSize, kDriveParamsSize);
  EXPECT_EQ(rec::kSectorBytes, kSectorBytes);
}

// Later tests patch entries by index, so the order matters: 1 is the folder \A, 2 is x.mp3 and 3
// is y.mp3. \A is not in the spec; planning adds it because files lie under it.
Catalogue SampleTape() {
  TapeSpec spec;
  spec.tapeId = 77;
  // The sizes cover the rounding to 512-byte sectors: 1000 bytes take two, 1 byte takes one, 512
  // bytes take exactly one, and an empty file takes none.
  spec.files = {{"\\A\\x.mp3", false, "", std::string(1000, 'x'), 0},
                {"\\A\\y.mp3", false, "", "y", 0},
                {"\\Empty", true, "", "", 0},
                {"\\b.wav", false, "", std::string(512, 'b'), 0},
                {"\\zero", false, "", "", 0}};
  Catalogue plan;
  std::string problem;
  // An ASSERT macro returns without a value, so it cannot be used in a function that returns a
  // Catalogue.
  EXPECT_TRUE(PlanTape(spec, &plan, &problem)) << problem;
  return plan;
}

TEST(Catalogue, RoundTripsAndLaysFilesOutInConsecutiveSectors) {
  Catalogue parsed;
  std::string problem;
  ASSERT_EQ(ParseCatalogue(FormatCatalogue(SampleTape()), &parsed, &problem), 0) << problem;
  EXPECT_EQ(parsed.tapeId, 77u);
  EXPECT_EQ(parsed.sectorCount, 4u);  // x: 2 sectors, y: 1, b: 1, zero: none
  // Files start at sector 1 and follow one another: x has 1-2, y has 3, b.wav has 4. The empty
  // file gets 5, one past the last sector, because it uses none. Folders keep 0. The spelling
  // \a\X.MP3 must find \A\x.mp3, so lookup ignores case.
  struct Case { const char* path; bool folder; uint32_t size, first; } cases[] = {
      {"\\", true, 0, 0},          {"\\A", true, 0, 0},        {"\\a\\X.MP3", false, 1000, 1},
      {"\\A\\y.mp3", false, 1, 3}, {"\\b.wav", false, 512, 4}, {"\\zero", false, 0, 5},
      {"\\Empty", true, 0, 0}};
  for (const Case& c : cases) {
    uint32_t index = 0;
    ASSERT_EQ(parsed.Find(c.path, &index), 0) << c.path;
    EXPECT_EQ(parsed.entries[index].folder, c.folder) << c.path;
    EXPECT_EQ(parsed.entries[index].size, c.size) << c.path;
    EXPECT_EQ(parsed.entries[index].firstSector, c.first) << c.path;
  }
}

TEST(Catalogue, RefusesPathsThatNameNothing) {
  Catalogue tape = SampleTape();
  // A well-formed path that leads nowhere, including one that goes on below a file, is a missing
  // file. A path without its leading backslash, with a doubled or trailing one, or with no text at
  // all is a bad parameter. The lone root backslash is the exception and is found.
  struct Case { const char* path; int32_t code; } cases[] = {
      {"\\nothing", code::kNoSuchFile}, {"\\A\\x.mp3\\deeper", code::kNoSuchFile},
      {"A\\x.mp3", code::kBadParameters}, {"", code::kBadParameters},
      {"\\A\\\\x.mp3", code::kBadParameters}, {"\\A\\", code::kBadParameters}};
  for (const Case& c : cases) {
    uint32_t index = 0;
    EXPECT_EQ(tape.Find(c.path, &index), c.code) << c.path;
  }
}

TEST(Catalogue, LocatesThePositioningTableAsTheMountReadsIt) {
  std::string bytes = FormatCatalogue(SampleTape());
  // The word at byte 32 is a distance counted from byte 32 itself, not from the start of the file.
  uint32_t a = Load32(&bytes[32]);
  // The locator found there holds the table's position, this time counted from the start of the
  // file. Mixing up the two bases would point the mount at the wrong bytes.
  uint32_t b = Load32(&bytes[32 + a]);
  Catalogue parsed;
  std::string problem;
  ASSERT_EQ(ParseCatalogue(bytes, &parsed, &problem), 0);
  EXPECT_EQ(bytes.substr(b, parsed.positioningTable.size()), parsed.positioningTable);
}

TEST(Catalogue, EveryTruncationIsAnErrorCode) {
  std::string bytes = FormatCatalogue(SampleTape());
  // Starts with the empty input and stops one byte short of the whole, so each proper prefix is
  // tried. Which of the two codes comes back depends on what the cut removed.
  for (size_t length = 0; length < bytes.size(); ++length) {
    Catalogue parsed;
    std::string problem;
    int32_t code = ParseCatalogue(std::string_view(bytes).substr(0, length), &parsed, &problem);
    // The local variable does not hide the namespace here: a name before :: is looked up only
    // among namespaces, types and templates.
    EXPECT_TRUE(code == code::kBadCatalogue || code == code::kBadPositioningTable) << length;
  }
}

TEST(Catalogue, HostileFieldsAreErrorCodes) {
  const std::string good = FormatCatalogue(SampleTape());
  const uint32_t entries = Load32(&good[28]), names = Load32(&good[44]);
  // Each row overwrites one 32-bit word of a good catalogue. Entries are 28 bytes long, with the
  // parent at +0, flags at +4, size at +8, first sector at +12, name offset at +16 and name length
  // at +20. Moving x.mp3 to sector 4 fails because its 1000 bytes would need sectors 4 and 5 of a
  // four-sector tape. Values near 0xFFFFFFFF also catch bounds checks that add in 32 bits, where
  // 32 + 0xFFFFFFFF wraps to 31.
  struct Case { const char* what; size_t at; uint32_t value; int32_t code; } cases[] = {
      {"version", 8, 2, code::kBadCatalogue},
      {"entry count beyond the file", 24, 0x10000000, code::kBadCatalogue},
      {"no root", 24, 0, code::kBadCatalogue},
      {"entries offset beyond the file", 28, 0xFFFFFFF0, code::kBadCatalogue},
      {"locator beyond the file", 32, 0xFFFFFFFF, code::kBadPositioningTable},
      {"table beyond the file", 36, 0x7FFFFFFF, code::kBadPositioningTable},
      {"table length beyond the file", 40, 0xFFFFFFFF, code::kBadPositioningTable},
      {"names beyond the file", 48, 0xFFFFFFFF, code::kBadCatalogue},
      {"reserved word", 60, 1, code::kBadCatalogue},
      {"entry before its folder", entries + 28 * 2 + 0, 5, code::kBadCatalogue},
      {"file as a parent", entries + 28 * 3 + 0, 2, code::kBadCatalogue},
      {"unknown flag", entries + 28 * 2 + 4, 2, code::kBadCatalogue},
      {"file past the tape's end", entries + 28 * 2 + 12, 4, code::kBadCatalogue},
      {"sector 0 for a file", entries + 28 * 2 + 12, 0, code::kBadCatalogue},
      {"name beyond the names", entries + 28 * 2 + 16, 0xFFFFFFFF, code::kBadCatalogue},
      {"huge name length", entries + 28 * 2 + 20, 0xFFFFFFFF, code::kBadCatalogue},
      {"empty name", entries + 28 * 2 + 20, 0, code::kBadCatalogue},
      {"folder with a size", entries + 28 * 1 + 8, 10, code::kBadCatalogue},
      {"table that does not match", 40, Load32(&good[40]) - 4, code::kBadPositioningTable},
  };
  (void)names;
  for (const Case& c : cases) {
    // A fresh copy for each row keeps the damage to one word, so an earlier row cannot cause the
    // refusal.
    std::string bytes = good;
    Store32(&bytes[c.at], c.value);
    Catalogue parsed;
    std::string problem;
    EXPECT_EQ(ParseCatalogue(bytes, &parsed, &problem), c.code) << c.what;
  }
}

TEST(Catalogue, HostileNamesAreRefused) {
  // The name with a zero byte needs its explicit length of 3, since a plain literal would end at
  // "a".
  for (const std::string& name : std::vector<std::string>{"a\\b", "..", ".", std::string("a\0b", 3), "\xff\xfe", "x\x01"}) {
    Catalogue tape = SampleTape();
    // The name is replaced after planning, so PlanTape never gets to judge it.
    tape.entries[2].name = name;
    Catalogue parsed;
    std::string problem;
    EXPECT_EQ(ParseCatalogue(FormatCatalogue(tape), &parsed, &problem), code::kBadCatalogue) << name;
  }
  // Two names in one folder that differ only in case would make a lookup ambiguous, as lookup
  // ignores case.
  Catalogue twins = SampleTape();
  twins.entries[3].name = "X.MP3";  // beside "x.mp3"
  Catalogue parsed;
  std::string problem;
  EXPECT_EQ(ParseCatalogue(FormatCatalogue(twins), &parsed, &problem), code::kBadCatalogue);
}

TEST(TapeWriter, CrcOfAHoleIsTheCrcOfItsZeros) {
  // Zero bytes must leave the CRC as it was. 65535 and 65536 sit on both sides of a power of two,
  // and 200001 is a multiple of neither.
  for (uint64_t zeros : {0ull, 1ull, 65535ull, 65536ull, 200001ull, 1ull << 20}) {
    std::string bytes(static_cast<size_t>(zeros), '\0');
    // Starting from the CRC of "ab" checks that a hole continues a running CRC, not just one that
    // begins at zero.
    EXPECT_EQ(ZerosCrc32(Crc32(0, "ab", 2), zeros), Crc32(Crc32(0, "ab", 2), bytes.data(), bytes.size())) << zeros;
  }
}

TEST(TapeImage, HeaderMustMatchTheFileSize) {
  std::string header = FormatImageHeader({9, 3});
  ImageHeader parsed;
  std::string problem;
  // The header fills a sector of its own, so an image of 3 sectors is 4 * 512 = 2048 bytes long.
  EXPECT_TRUE(ParseImageHeader(header, 4 * 512, &parsed, &problem)) << problem;
  EXPECT_EQ(parsed.tapeId, 9u);
  EXPECT_FALSE(ParseImageHeader(header, 4 * 512 - 1, &parsed, &problem));
  EXPECT_FALSE(ParseImageHeader(header, 5 * 512, &parsed, &problem));
  // The stated file size is right here; it is the header text that is cut short.
  EXPECT_FALSE(ParseImageHeader(header.substr(0, 100), 4 * 512, &parsed, &problem));
  std::string foreign = header;
  foreign[0] = 'X';
  EXPECT_FALSE(ParseImageHeader(foreign, 4 * 512, &parsed, &problem));
}

TEST(FaultMap, ParsesEveryKind) {
  FaultMap map;
  std::string problem;
  ASSERT_TRUE(ParseFaultMap("# worn tape\n"
                            "dead 10-12\n"
                            "weak 20 2\n"
                            "short 30 5\n"
                            "shift 40 -3 2\n"
                            "error 50 34 1\n"
                            "ecc 60-69 1 2 3   # counted per sector\n"
                            "rate 200\n",
                            &map, &problem))
      << problem;
  ASSERT_EQ(map.dead.size(), 1u);
  EXPECT_EQ(map.dead[0].last, 12u);
  EXPECT_EQ(map.weak[0].failures, 2u);
  EXPECT_EQ(map.shorts[0].delivered, 5u);
  // A count left out is stored as 0.
  EXPECT_EQ(map.shorts[0].times, 0u);
  EXPECT_EQ(map.shifts[0].offset, -3);
  EXPECT_EQ(map.shifts[0].times, 2u);
  EXPECT_EQ(map.errors[0].code, 34);
  EXPECT_EQ(map.ecc[0].threefold, 3u);
  EXPECT_EQ(map.rateKiBs, 200u);
}

TEST(FaultMap, RefusesMalformedLinesWithTheirNumber) {
  // Sectors count from 1, so "dead 0" is refused, and so is "shift 2 -2", which would land on
  // sector 0. The others cover missing or extra fields, a reversed range, zero where a positive
  // number is needed, a number too large for 32 bits, and doubled signs.
  for (const char* text : {"dead", "dead 0", "dead 5-3", "dead x", "weak 5", "weak 5 0", "short 5 0",
                           "shift 5 0", "shift 2 -2", "error 5 0", "error 5 -1", "ecc 5 1 2",
                           "rate -1", "dead 99999999999", "melt 5", "dead 5 extra", "shift 5 +-1", "dead +-5"}) {
    FaultMap map;
    std::string problem;
    EXPECT_FALSE(ParseFaultMap(std::string("dead 1\n") + text, &map, &problem)) << text;
    EXPECT_NE(problem.find("строка 2"), std::string::npos) << problem;
  }
}

TEST(DeckFiles, StateAndAnswersRoundTrip) {
  // The motion is wind speed, approach and load, the last two in milliseconds. The 125 ms load
  // needs all three decimals to survive the text form.
  DeckState state{"/x/T.tape", "/x/", true, 150, {60, 2500, 125}};
  DeckState parsed;
  std::string problem;
  ASSERT_TRUE(ParseDeckState(FormatDeckState(state), &parsed, &problem)) << problem;
  EXPECT_EQ(parsed.tape, "/x/T.tape");
  EXPECT_TRUE(parsed.autoload);
  EXPECT_EQ(parsed.rateKiBs, 150u);
  EXPECT_EQ(parsed.motion.wind, 60u);
  EXPECT_EQ(parsed.motion.approachMs, 2500u);
  EXPECT_EQ(parsed.motion.loadMs, 125u);
  EXPECT_FALSE(ParseDeckState("tape=/x\n", &parsed, &problem));  // no header line

  Answers answers;
  ASSERT_TRUE(ParseAnswers("log\nAvdIdentify 5 1\nAvdSetVCR 24\n", &answers, &problem)) << problem;
  EXPECT_TRUE(answers.log);
  ASSERT_EQ(answers.rules.size(), 2u);
  EXPECT_EQ(answers.rules[0].times, 1u);
  // Without a count the rule stores 0. A written count of 0 is refused below, so the two cannot be
  // confused.
  EXPECT_EQ(answers.rules[1].times, 0u);
  for (const char* bad : {"AvdNothing 5", "AvdIdentify 0", "AvdIdentify x", "AvdIdentify 5 0", "AvdRead"})
    EXPECT_FALSE(ParseAnswers(bad, &answers, &problem)) << bad;
}

// A state written before the deck wound: a deck that neither winds nor loads.
TEST(DeckFiles, AStateWithoutTheMotionKeysNeitherWindsNorLoads) {
  DeckState parsed;
  // Filled in beforehand, because parsing has to replace a motion the object already holds, not
  // just leave missing keys alone.
  parsed.motion = kRecorderMotion;
  std::string problem;
  ASSERT_TRUE(ParseDeckState("arvidsim-deck 1\ntape=\nshelf=/x/\nautoload=off\nrate=200\n", &parsed, &problem))
      << problem;
  EXPECT_EQ(parsed.motion.wind, 0u);
  EXPECT_EQ(parsed.motion.approachMs, 0u);
  EXPECT_EQ(parsed.motion.loadMs, 0u);
}

TEST(DeckFiles, MotionValuesAreCheckedAndSecondsKeepThreeDecimals) {
  // Wind is a whole number from 0 to 10000. Seconds go up to 600, take no sign and at most three
  // decimals, and need a digit on both sides of a point. A key that is not given leaves its value
  // at 0, hence the zeros in the accepted rows.
  struct Case { const char* line; bool ok; uint32_t wind, approachMs, loadMs; } cases[] = {
      {"wind=60", true, 60, 0, 0},          {"wind=0", true, 0, 0, 0},
      {"wind=10000", true, 10000, 0, 0},    {"wind=10001", false, 0, 0, 0},
      {"wind=-1", false, 0, 0, 0},          {"wind=6.5", false, 0, 0, 0},
      {"approach=3", true, 0, 3000, 0},     {"approach=2.5", true, 0, 2500, 0},
      {"approach=0.125", true, 0, 125, 0},  {"approach=600", true, 0, 600000, 0},
      {"approach=600.001", false, 0, 0, 0}, {"approach=601", false, 0, 0, 0},
      {"approach=1.2345", false, 0, 0, 0},  {"approach=.5", false, 0, 0, 0},
      {"approach=5.", false, 0, 0, 0},      {"approach=+1", false, 0, 0, 0},
      {"approach=1.+5", false, 0, 0, 0},    {"approach=", false, 0, 0, 0},
      {"load=5", true, 0, 0, 5000},         {"load=0.05", true, 0, 0, 50},
      {"load=fast", false, 0, 0, 0},        {"load=99999999999", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DeckState parsed;
    std::string problem;
    EXPECT_EQ(ParseDeckState(std::string("arvidsim-deck 1\n") + c.line + "\n", &parsed, &problem), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_NE(problem.find("строка 2"), std::string::npos) << c.line << ": " << problem;
      // Values are compared only for accepted lines; the zeros in refused rows are fillers.
      continue;
    }
    EXPECT_EQ(parsed.motion.wind, c.wind) << c.line;
    EXPECT_EQ(parsed.motion.approachMs, c.approachMs) << c.line;
    EXPECT_EQ(parsed.motion.loadMs, c.loadMs) << c.line;
  }
  // 1, 50 and 1050 have zeros right after the point, which are lost if the fraction is written
  // without padding: 50 ms would turn into 0.5 s.
  for (uint32_t ms : {0u, 1u, 50u, 125u, 1050u, 2500u, 3000u, 600000u}) {
    // 7 is none of the tested values, so a parser that reports success without storing a result is
    // caught.
    uint32_t back = 7;
    EXPECT_TRUE(ParseSeconds(SecondsText(ms), &back)) << SecondsText(ms);
    EXPECT_EQ(back, ms) << SecondsText(ms);
  }
  EXPECT_EQ(SecondsText(2500), "2.5");
  EXPECT_EQ(SecondsText(50), "0.05");
  // The point goes along with the trailing zeros, since the parser refuses a number that ends in
  // one.
  EXPECT_EQ(SecondsText(3000), "3");
}

TEST(DeckFiles, HeadRoundTripsAndADamagedOneIsRefused) {
  DeckHead head;
  ASSERT_TRUE(ParseDeckHead(FormatDeckHead({"/x/T.tape", 1234}), &head));
  EXPECT_EQ(head.tape, "/x/T.tape");
  EXPECT_EQ(head.sector, 1234u);
  // Refused are an empty text, sector 0, a sector that is not a number, a text with no sector key,
  // one without its header line, and one with another version number.
  for (const char* bad : {"", "arvidsim-head 1\nsector=0\n", "arvidsim-head 1\nsector=x\n",
                          "arvidsim-head 1\nwhere=1\n", "tape=/x\n", "arvidsim-head 2\nsector=1\n"})
    EXPECT_FALSE(ParseDeckHead(bad, &head)) << bad;
}

// One head move: from where the head is to the sector asked for.
struct TravelCase {
  const char* name;
  DeckMotion deck;
  // A rate of 0 means no limit, so distance costs no time.
  uint32_t rateKiBs, from, to;
  Motion how;
  double seconds;
};

// gtest finds this through the argument's namespace, so it has to stay beside TravelCase;
// otherwise failures show the raw bytes of the struct.
void PrintTo(const TravelCase& c, std::ostream* out) { *out << c.name; }

class HeadTravelTest : public ::testing::TestWithParam<TravelCase> {};

TEST_P(HeadTravelTest, TakesTheTimeOfTheQuickerWay) {
  const TravelCase& c = GetParam();
  const Travel travel = HeadTravel(c.deck, c.rateKiBs, c.from, c.to);
  EXPECT_EQ(travel.how, c.how);
  // Expected times such as 3 + 1/24000 have no exact binary form, so they are compared within a
  // tolerance.
  EXPECT_NEAR(travel.seconds, c.seconds, 1e-9);
}

// A recorder at 200 KiB/s plays 400 sectors a second and winds 60 times as fast after a 3 s
// approach: playing on is the quicker way up to 1220 sectors ahead.
constexpr DeckMotion kRecorder{60, 3000, 5000};

// The turning point lies between two rows: 1220 sectors take 3.05 s to play and about 3.0508 s to
// wind, while 1221 take 3.0525 s against about 3.0509 s. Going back even one sector costs the
// whole approach, as playing only moves forward. With wind 0 the head takes no time in either
// direction.
INSTANTIATE_TEST_SUITE_P(
    Moves, HeadTravelTest,
    ::testing::Values(
        TravelCase{"no_winding_deck", {0, 3000, 5000}, 200, 24001, 1, Motion::Stands, 0},
        TravelCase{"no_winding_deck_ahead", {0, 3000, 5000}, 200, 1, 240001, Motion::Stands, 0},
        TravelCase{"at_the_head", kRecorder, 200, 500, 500, Motion::Stands, 0},
        TravelCase{"back", kRecorder, 200, 24001, 1, Motion::Winds, 3 + 1},
        TravelCase{"one_sector_back", kRecorder, 200, 2, 1, Motion::Winds, 3 + 1.0 / 24000},
        TravelCase{"far_ahead", kRecorder, 200, 1, 240001, Motion::Winds, 3 + 10},
        TravelCase{"near_ahead", kRecorder, 200, 1, 401, Motion::Plays, 1},
        TravelCase{"ahead_playing_is_still_sooner", kRecorder, 200, 1, 1221, Motion::Plays, 3.05},
        TravelCase{"ahead_winding_is_sooner", kRecorder, 200, 1, 1222, Motion::Winds, 3 + 1221.0 / 24000},
        TravelCase{"three_hours_end_to_end", kRecorder, 200, 4320001, 1, Motion::Winds, 3 + 180},
        TravelCase{"no_approach", {10, 0, 0}, 100, 2001, 1, Motion::Winds, 1},
        TravelCase{"unlimited_tape_back", kRecorder, 0, 24001, 1, Motion::Winds, 3},
        TravelCase{"unlimited_tape_ahead", kRecorder, 0, 1, 24001, Motion::Plays, 0}),
    CaseName());

TEST(DeckMotion, LoadAndPlayTimes) {
  EXPECT_DOUBLE_EQ(LoadSeconds(kRecorder), 5);
  EXPECT_DOUBLE_EQ(LoadSeconds({60, 3000, 0}), 0);
  // 400 sectors of 512 bytes are 200 KiB, one second at this rate.
  EXPECT_DOUBLE_EQ(PlaySeconds(400, 200), 1);
  EXPECT_DOUBLE_EQ(PlaySeconds(2048, 1024), 1);
  // The unlimited rate has to give 0 and must not be used as a divisor.
  EXPECT_DOUBLE_EQ(PlaySeconds(400, 0), 0);
}

}  // namespace
}  // namespace arvidsim
