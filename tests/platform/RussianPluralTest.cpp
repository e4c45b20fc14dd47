// Counts in messages read as Russian does: the noun's form follows the number's last digits.
#include <gtest/gtest.h>

#include "platform/RussianPlural.h"

namespace {

// The last two digits decide before the last one: 21 and 101 take "файл", but 11 and 111 take
// "файлов".
TEST(RussianCountTest, TheNounTakesTheFormTheNumberAsksFor) {
  // The forms stand in order: after 1, after 2 to 4, after the rest.
  const platform::RussianNoun file{"файл", "файла", "файлов"};
  struct Case {
    // Unsigned 64-bit, so the UINT64_MAX row holds and must print in full, with no sign.
    uint64_t n;
    const char* expected;
  } cases[] = {
      {0, "0 файлов"},      {1, "1 файл"},         {2, "2 файла"},        {4, "4 файла"},
      {5, "5 файлов"},      {10, "10 файлов"},     {11, "11 файлов"},     {12, "12 файлов"},
      {14, "14 файлов"},    {15, "15 файлов"},     {20, "20 файлов"},     {21, "21 файл"},
      {22, "22 файла"},     {25, "25 файлов"},     {101, "101 файл"},     {111, "111 файлов"},
      {112, "112 файлов"},  {114, "114 файлов"},   {122, "122 файла"},    {1001, "1001 файл"},
      {1000000, "1000000 файлов"}, {UINT64_MAX, "18446744073709551615 файлов"},
  };
  // A failed row prints its number and the later rows still run.
  for (const Case& c : cases) EXPECT_EQ(platform::RussianCount(c.n, file), c.expected) << c.n;
}

}  // namespace
