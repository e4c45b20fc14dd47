// The rate a player eats a file at, told by its first bytes: files made by sox in each format,
// whole and cut to the head the probe asks for, with tags in front and without.
#include "playback/SoundRate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Files.h"
#include "tests/support/CaseName.h"

namespace {

constexpr double kSeconds = 3;

struct SoundCase {
  const char* what;
  const char* file;
  std::vector<const char*> soxOptions;  // before the file's name
  bool tagsInFront;                      // the format may carry an ID3 tag before its header
};

void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.what; }

class SoundRate : public ::testing::TestWithParam<SoundCase> {
 protected:
  // Three seconds of noise, which no coder can squeeze much, so the file's average rate is near
  // what the player needs at every moment. sox goes through the shell's fork, which the thread
  // sanitizer follows in a process that has run threads (Qt's own start of a process it does not).
  std::string Make(const SoundCase& c) {
    EXPECT_TRUE(dir_.isValid());
    const std::string path = dir_.filePath(c.file).toStdString();
    std::string command = "sox -R -n -r 44100 -c 2";
    for (const char* option : c.soxOptions) command += std::string(" ") + option;
    command += " '" + path + "' synth 3 pinknoise gain -6";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return platform::ReadWholeFile(path).value_or(std::string());
  }

  QTemporaryDir dir_;
};

// Never below the file's own average (the player would starve), and not far above it (the copy
// would wait for more than it needs).
TEST_P(SoundRate, IsToldByTheHeadAndNeverBelowTheAverage) {
  const std::string bytes = Make(GetParam());
  ASSERT_FALSE(bytes.empty());
  const double average = bytes.size() / kSeconds;
  const double rate = SoundBytesPerSecond(bytes, bytes.size());
  EXPECT_GE(rate, average * 0.97);
  EXPECT_LE(rate, average * 1.5);

  const std::string head = bytes.substr(0, SoundHeadBytes(bytes));
  EXPECT_DOUBLE_EQ(SoundBytesPerSecond(head, bytes.size()), rate) << "from the head alone";
  if (GetParam().tagsInFront) {
    // Told with the untagged file's size, so that a rate spread over the file stays the same.
    const std::string tagged = std::string("ID3\x04\0\0\0\0\x02\x01", 10) + std::string(257, 'T') + bytes;
    EXPECT_DOUBLE_EQ(SoundBytesPerSecond(tagged.substr(0, SoundHeadBytes(tagged)), bytes.size()), rate)
        << "behind a tag";
  }
  EXPECT_EQ(SoundBytesPerSecond(bytes.substr(0, 11), bytes.size()), 0) << "too few bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundRate,
    ::testing::Values(SoundCase{"wav", "a.wav", {}, false}, SoundCase{"flac", "a.flac", {}, true},
                      SoundCase{"ogg", "a.ogg", {}, false},
                      SoundCase{"mp3 constant", "a.mp3", {"-C", "128"}, true},
                      SoundCase{"mp3 variable", "v.mp3", {"-C", "-4.2"}, true},
                      // MPEG-2: half of MPEG-1's sample rates, and half as many samples to a frame.
                      SoundCase{"mp3 variable 22.05 kHz", "v22.mp3", {"-r", "22050", "-C", "-4.2"}, true}),
    CaseName());

TEST(SoundRateOf, AnythingElseIsNotKnown) {
  for (const std::string& head :
       {std::string(4096, '\0'), std::string(4096, '\xFF'), std::string("RIFF\0\0\0\0WAVEdata", 16),
        std::string("fLaC") + std::string(60, '\0'), std::string("OggS") + std::string(60, '\0'),
        std::string("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10) + std::string(100, 'x')})
    EXPECT_EQ(SoundBytesPerSecond(head, 1000000), 0) << head.substr(0, 4);
}

// Heads made by hand, for what the files sox makes never show.
struct HeadCase {
  const char* what;
  std::string head;
  uint64_t fileSize;
  double rate;
};

void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.what; }

std::string Little(uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

std::string Big(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// 44.1 kHz stereo 16-bit, behind a chunk of an odd size and its pad byte.
std::string WavBehindAnOddChunk() {
  const std::string fmt = "fmt " + Little(16) + std::string("\x01\0\x02\0", 4) + Little(44100) +
                          Little(176400) + std::string("\x04\0\x10\0", 4);
  return "RIFF" + Little(1000) + "WAVE" + "LIST" + Little(3) + "abc" + std::string(1, '\0') + fmt +
         "data" + Little(0) + std::string(64, '\0');
}

// STREAMINFO as the only metadata block, so its header carries the last-block flag: 10 s at
// 44.1 kHz.
std::string FlacWithOnlyStreamInfo() {
  std::string info(34, '\0');
  const uint64_t samples = 441000;
  info[10] = static_cast<char>(44100 >> 12);
  info[11] = static_cast<char>(44100 >> 4);
  info[12] = static_cast<char>((44100 & 0x0F) << 4 | 1 << 1);  // two channels, then bits per sample
  info[13] = static_cast<char>(0xF0 | (samples >> 32 & 0x0F));
  const std::string low = Big(static_cast<uint32_t>(samples));
  info.replace(14, 4, low);
  return "fLaC" + std::string("\x80\0\0\x22", 4) + info + std::string(64, '\xFF');
}

// A Vorbis identification header whose upper bit rate (320 kbit/s) is above its nominal one.
std::string VorbisWithUpperAboveNominal() {
  std::string page = "OggS" + std::string(22, '\0') + std::string(1, '\x01') + std::string(1, '\x1E');
  const std::string packet = std::string("\x01vorbis", 7) + Little(0) + std::string(1, '\x02') +
                             Little(44100) + Little(320000) + Little(128000) + Little(0) +
                             std::string("\xB8\x01", 2);
  return page + packet + std::string(64, '\0');
}

// An MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, stereo) with a Xing header that counts its
// frames but not its bytes.
std::string Mp3WithXingFramesOnly(uint32_t frames) {
  return std::string("\xFF\xFB\x90\x64", 4) + std::string(32, '\0') + "Xing" + Big(1) + Big(frames) +
         std::string(400, '\0');
}

// An MPEG-2.5 Layer III frame (32 kbit/s, 11.025 kHz, stereo: a quarter of MPEG-1's rate, 576
// samples a frame) with a Xing header. sox's own files at these rates carry the encoder's
// padding frames, a larger share of a short file than the tests' tolerance.
std::string Mpeg25WithXing(uint32_t frames) {
  return std::string("\xFF\xE3\x40\x00", 4) + std::string(17, '\0') + "Xing" + Big(3) + Big(frames) +
         Big(123456) + std::string(400, '\0');
}

class SoundRateOfHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(SoundRateOfHead, IsTheOneItsHeaderTells) {
  EXPECT_DOUBLE_EQ(SoundBytesPerSecond(GetParam().head, GetParam().fileSize), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SoundRateOfHead,
    ::testing::Values(HeadCase{"wav behind an odd chunk", WavBehindAnOddChunk(), 1000, 176400},
                      HeadCase{"flac with only its stream info", FlacWithOnlyStreamInfo(), 1000000, 100000},
                      HeadCase{"vorbis upper above nominal", VorbisWithUpperAboveNominal(), 1000000, 40000},
                      // 1000 frames of 1152 samples at 44.1 kHz: 26.12 s
                      HeadCase{"mp3 xing without bytes", Mp3WithXingFramesOnly(1000), 2612245,
                               2612245.0 * 44100 / (1000.0 * 1152)},
                      HeadCase{"mp3 mpeg-2.5 with xing", Mpeg25WithXing(500), 123456,
                               123456.0 * 11025 / (500.0 * 576)}),
    CaseName());

}  // namespace

// The length of a copy as it grows: exact from the header for WAV and FLAC, and for MP3 with a
// frame index; from the sound already there for Ogg and an MP3 without one, close from the first
// quarter on, and exact for Ogg once whole. Music is not noise: a quiet start and a loud end
// give Ogg's nominal rate the lie, as they do here.
struct LengthCase {
  const char* what;
  const char* file;
  const char* soxOptions;
  double partTolerance;  // seconds off the truth while a quarter or half is known
  double wholeTolerance;
  bool withoutIndex = false;  // an MP3's Xing or Info header blotted out: its frames must tell
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.what; }

class GrowingLength : public ::testing::TestWithParam<LengthCase> {
 protected:
  static constexpr double kLength = 20;
  std::string Make(const LengthCase& c) {
    EXPECT_TRUE(dir_.isValid());
    const std::string path = dir_.filePath(c.file).toStdString();
    // Ten quiet seconds, then ten loud ones: a rate told by the start would miss the length.
    // The same noise every run (-R), so that the lengths told on the way are the same too.
    const std::string command = std::string("sox -R -n -r 44100 -c 2 ") + c.soxOptions + " '" + path +
                                "' synth 10 sine 440 gain -30 : synth 10 pinknoise gain -3";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return platform::ReadWholeFile(path).value_or(std::string());
  }
  QTemporaryDir dir_;
};

TEST_P(GrowingLength, IsRefinedAsTheCopyGrowsAndRightOnceWhole) {
  std::string bytes = Make(GetParam());
  ASSERT_FALSE(bytes.empty());
  if (GetParam().withoutIndex) {
    const std::size_t index = std::min(bytes.find("Xing"), bytes.find("Info"));
    ASSERT_NE(index, std::string::npos);
    bytes.replace(index, 4, "    ");
  }
  const uint64_t size = bytes.size();
  uint64_t known = 0;
  const CopyReader read = [&](uint64_t offset, std::size_t count) {
    return offset >= known ? std::string() : bytes.substr(offset, std::min<uint64_t>(count, known - offset));
  };
  known = 11;
  EXPECT_EQ(SoundSeconds(read, known, size), 0) << "too few bytes";
  for (const double share : {0.55, 0.75}) {
    known = static_cast<uint64_t>(size * share);
    EXPECT_NEAR(SoundSeconds(read, known, size), kLength, GetParam().partTolerance) << share;
  }
  known = size;
  EXPECT_NEAR(SoundSeconds(read, known, size), kLength, GetParam().wholeTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GrowingLength,
    ::testing::Values(LengthCase{"wav", "a.wav", "", 0.01, 0.01},
                      LengthCase{"flac", "a.flac", "", 0.01, 0.01},
                      LengthCase{"ogg", "a.ogg", "", 2.5, 0.05},
                      LengthCase{"mp3 constant, no index", "a.mp3", "-C 128", 0.1, 0.1},

                      LengthCase{"mp3 variable", "v.mp3", "-C -4.2", 0.1, 0.1},
                      LengthCase{"mp3 variable without index", "vi.mp3", "-C -4.2", 5.5, 0.1, true}),
    CaseName());
