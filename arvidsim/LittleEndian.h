/*
 * Converts between 32-bit values and four bytes, lowest byte first, one byte at a time; Append32
 * builds on Store32 to extend a string.
 */
#pragma once
// Little-endian words in byte buffers, whatever the host's order and alignment.
#include <cstdint>
#include <cstring>
#include <string>

namespace arvidsim {

inline uint32_t Load32(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  // Each byte is widened before shifting, since a promoted signed int could not hold a high byte
  // shifted by 24. Bytes 1, 2, 0, 0 give 513.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline void Store32(void* at, uint32_t value) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = static_cast<unsigned char>(value);
  b[1] = static_cast<unsigned char>(value >> 8);
  b[2] = static_cast<unsigned char>(value >> 16);
  b[3] = static_cast<unsigned char>(value >> 24);
}

inline void Append32(std::string& out, uint32_t value) {
  char b[4];
  Store32(b, value);
  out.append(b, 4);
}

}  // namespace arvidsim
