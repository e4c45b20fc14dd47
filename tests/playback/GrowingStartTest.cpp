// When a copy still being fetched may be handed to the player: never before the rest of the fetch
// stays ahead of the sound to the track's end, and no later than that.
#include "playback/GrowingStart.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

struct StartCase {
  const char* what;
  double sound;  // bytes per second of sound
  double deck;   // bytes per second the deck has shown
  uint64_t size;
  uint64_t fetched;
  bool starts;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }

class StartRule : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartRule, StartsOnlyWhenTheFetchStaysAheadToTheEnd) {
  const StartCase& c = GetParam();
  EXPECT_EQ(StartsNow({c.size, c.fetched, c.sound, c.deck}), c.starts);
}

// 128 kbit/s is 16,000 B/s; a recorder gives 200 KiB/s; four minutes of it are 3,840,000 bytes,
// of CD sound 42,336,000. Where a case waits, the one after it starts just past the point that
// the cushion (2 s of sound) and the margin (the rest of the fetch half as long again) give.
constexpr double kMp3 = 16000, kCd = 176400, kRecorder = 204800, kSlowDeck = 10240;
constexpr uint64_t kMp3Size = 3840000, kCdSize = 42336000;

INSTANTIATE_TEST_SUITE_P(
    Table, StartRule,
    ::testing::Values(
        StartCase{"whole copy, nothing known", 0, 0, kMp3Size, kMp3Size, true},
        StartCase{"empty file", 0, 0, 0, 0, true},
        StartCase{"mp3 nothing fetched", kMp3, kRecorder, kMp3Size, 0, false},
        StartCase{"mp3 short of the cushion", kMp3, kRecorder, kMp3Size, 31000, false},
        StartCase{"mp3 the cushion there", kMp3, kRecorder, kMp3Size, 32000, true},
        StartCase{"sound rate not known yet", 0, kRecorder, kMp3Size, kMp3Size / 2, false},
        StartCase{"deck rate not known yet", kMp3, 0, kMp3Size, kMp3Size / 2, false},
        StartCase{"cd wav over a recorder too early", kCd, kRecorder, kCdSize, 9700000, false},
        StartCase{"cd wav over a recorder its share there", kCd, kRecorder, kCdSize, 10000000, true},
        StartCase{"deck slower than the sound too early", kMp3, kSlowDeck, kMp3Size, 2100000, false},
        StartCase{"deck slower than the sound as late as needed", kMp3, kSlowDeck, kMp3Size, 2300000, true},
        StartCase{"deck as fast as the sound waits for the margin", kMp3, kMp3, kMp3Size, 1200000, false},
        StartCase{"deck as fast as the sound with the margin", kMp3, kMp3, kMp3Size, 1400000, true},
        StartCase{"track shorter than the cushion", kMp3, kRecorder, 20000, 19000, false}),
    CaseName());

}  // namespace
