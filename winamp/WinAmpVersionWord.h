#pragma once
// The version word a Windows player answers to the version query, as the text shown to the user.
#include <cstdint>
#include <optional>
#include <string>

constexpr int32_t kWinAmpVersionAnswers = 0x1700;  // below this the window is not answering
constexpr int32_t kWinAmpVersionTwoDigit = 0x2100;  // from here the last digit sits in bits 4-7

// "%x.%x%x" of bits 12-15, bits 8-11 and bits 0-3 (bits 4-7 from 0x2100 on); nullopt below 0x1700.
std::optional<std::string> DecodeWinAmpVersionWord(int32_t word);
