#pragma once
// What the tape software's records and catalogues say, read without trusting them: the directory
// record that AvdSearchPath and AvdGetNextFile fill, the tape record of AvdGetTape, and the words
// of a catalogue file that locate its positioning table. Pure functions over bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "arvid/ArvidApi.h"

using TapeFileRecord = std::array<uint8_t, tapefilerec::kSize>;
using TapeInfoRecord = std::array<uint8_t, tapeinfo::kSize>;

// One entry of a tape's directory.
struct TapeFileEntry {
  bool IsDirectory = false;
  uint32_t Size = 0;         // bytes
  uint32_t FirstSector = 0;  // where the file begins on the tape
  std::string Name;          // no path

  bool operator==(const TapeFileEntry&) const = default;
};

// The name ends at its terminator, or at the record's end when the library wrote none.
TapeFileEntry DecodeTapeFileRecord(const TapeFileRecord& record);
uint32_t TapeIdOf(const TapeInfoRecord& record);
uint32_t HeadSectorOf(const TapeInfoRecord& record);

// Where a catalogue keeps its positioning table: the word at offset 32 is A, the word at 32 + A
// is the table's offset B, and the table's length is the driver's. Every offset is checked against
// the catalogue's length in 64-bit arithmetic, so no word can make a read leave the file.
struct TableLocation {
  uint64_t Offset = 0;
  std::string Problem;  // empty when the table lies inside the catalogue
  bool Found() const { return Problem.empty(); }
};
TableLocation LocatePositionTable(std::string_view catalogue, uint32_t tableLength);

// Sectors a file of that size occupies (a partial last sector counts whole).
constexpr uint64_t SectorsFor(uint64_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }
