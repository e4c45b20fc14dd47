/*
 * Unpacks the version digits by shift and mask.
 */
#include "winamp/WinAmpVersionWord.h"

#include <cstdio>

std::optional<std::string> DecodeWinAmpVersionWord(int32_t word) {
  if (word < kWinAmpVersionAnswers) return std::nullopt;
  const unsigned major = (word >> 12) & 0xF;
  const unsigned minor = (word >> 8) & 0xF;
  // 0x2005 gives "2.05" from the lowest digit, 0x5010 gives "5.01" from the next.
  const unsigned last = word < kWinAmpVersionTwoDigit ? word & 0xF : (word >> 4) & 0xF;
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x%x", major, minor, last);
  return std::string(text);
}
