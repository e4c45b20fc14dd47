/*
 * Turns raw little-endian bytes into typed values. Record decoding reads at fixed offsets inside
 * fixed-size arrays, while the catalogue lookup follows offsets found in the data, so it goes
 * through a bounds-checked reader and reports failure as text.
 */
#include "arvid/TapeRecords.h"

#include <cstring>

namespace {

constexpr uint64_t kLocatorOffset = 32;
constexpr uint64_t kWordBytes = 4;

// Assembled byte by byte, so alignment and host byte order do not matter: 10 02 00 00 (hex) gives
// 0x210, 528.
uint32_t Word(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The word at offset, when all four of its bytes lie inside the catalogue.
bool WordAt(std::string_view catalogue, uint64_t offset, uint32_t* word) {
  // The first test keeps the unsigned subtraction from wrapping. In a 36-byte catalogue offset 32
  // passes, 33 does not.
  if (offset > catalogue.size() || catalogue.size() - offset < kWordBytes) return false;
  *word = Word(reinterpret_cast<const uint8_t*>(catalogue.data() + offset));
  return true;
}

TableLocation Problem(std::string text) { return {0, std::move(text)}; }

}  // namespace

TapeFileEntry DecodeTapeFileRecord(const TapeFileRecord& record) {
  const auto* name = reinterpret_cast<const char*>(record.data() + tapefilerec::kName);
  return {Word(record.data() + tapefilerec::kIsDirectory) != 0,
          Word(record.data() + tapefilerec::kFileSize),
          Word(record.data() + tapefilerec::kFirstSector),
          std::string(name, strnlen(name, record.size() - tapefilerec::kName))};
}

uint32_t TapeIdOf(const TapeInfoRecord& record) { return Word(record.data() + tapeinfo::kTapeId); }

uint32_t HeadSectorOf(const TapeInfoRecord& record) { return Word(record.data() + tapeinfo::kHeadSector); }

TableLocation LocatePositionTable(std::string_view catalogue, uint32_t tableLength) {
  uint32_t locator = 0, offset = 0;
  if (!WordAt(catalogue, kLocatorOffset, &locator))
    return Problem("оглавление короче, чем место указателя таблицы позиционирования");
  // The sum is 64-bit: a locator of 4 reads the word at 36, and 0xFFFFFFFF gives 4294967327
  // instead of wrapping to 31.
  if (!WordAt(catalogue, kLocatorOffset + locator, &offset))
    return Problem("указатель таблицы позиционирования выходит за пределы оглавления");
  // A zero length would pass the range test below and count as a table found.
  if (tableLength == 0) return Problem("драйвер не назвал длину таблицы позиционирования");
  if (offset > catalogue.size() || catalogue.size() - offset < tableLength)
    return Problem("таблица позиционирования выходит за пределы оглавления");
  return {offset, {}};
}
