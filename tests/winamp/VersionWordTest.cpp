/*
 * Checks DecodeWinAmpVersionWord against a table of packed version words, each row pairing a word
 * with the text shown to the user, or with no value when there is none.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "winamp/WinAmpVersionWord.h"

namespace {

struct VersionCase {
  int32_t word;
  std::optional<std::string> text;
};

class VersionWordDecoding : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionWordDecoding, GivesTheTextShownToTheUser) {
  EXPECT_EQ(DecodeWinAmpVersionWord(GetParam().word), GetParam().text);
}

// 0x16FF and 0x1700 sit on either side of a limit: the first gives no text, the second "1.70".
INSTANTIATE_TEST_SUITE_P(WorkedValues, VersionWordDecoding,
                         testing::Values(VersionCase{0x1700, "1.70"}, VersionCase{0x1551, std::nullopt},
                                         VersionCase{0x2095, "2.05"}, VersionCase{0x20FF, "2.0f"},
                                         VersionCase{0x2100, "2.10"}, VersionCase{0x2504, "2.50"},
                                         VersionCase{0x16FF, std::nullopt}, VersionCase{0, std::nullopt},
                                         VersionCase{-1, std::nullopt}),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                           // The cast turns -1 into WordFFFFFFFF: no minus sign, which gtest
                           // forbids in names, and 13 bytes with the terminator.
                           char name[16];
                           std::snprintf(name, sizeof name, "Word%X", static_cast<unsigned>(info.param.word));
                           return std::string(name);
                         });

}  // namespace
