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
    std::string command = "sox -n -r 44100 -c 2";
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
                      SoundCase{"mp3 variable", "v.mp3", {"-C", "-4.2"}, true}),
    CaseName());

TEST(SoundRateOf, AnythingElseIsNotKnown) {
  for (const std::string& head :
       {std::string(4096, '\0'), std::string(4096, '\xFF'), std::string("RIFF\0\0\0\0WAVEdata", 16),
        std::string("fLaC") + std::string(60, '\0'), std::string("OggS") + std::string(60, '\0'),
        std::string("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10) + std::string(100, 'x')})
    EXPECT_EQ(SoundBytesPerSecond(head, 1000000), 0) << head.substr(0, 4);
}

}  // namespace
