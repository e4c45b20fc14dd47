#pragma once
// Writes a tape: its image (the files' bytes in consecutive sectors from sector 1 on, in the order
// given) and its catalogue (the directory tree in that order, each file's size, first sector and
// CRC-32). Used by the tape tool, the test fixture and the benchmark.
#include <cstdint>
#include <string>
#include <vector>

#include "arvidsim/Catalogue.h"

namespace arvidsim {

struct TapeSource {
  std::string tapePath;  // inside the tape: "\MUSIC\SONG.MP3"
  bool folder = false;   // an (empty) folder rather than a file
  std::string diskPath;  // the file's bytes are read from here ...
  std::string contents;  // ... or, when diskPath is empty, are these,
  uint64_t zeros = 0;    // followed by this many zero bytes (a hole in the image: large files cost
                         // no disk space)
};

struct TapeSpec {
  uint32_t tapeId = 0;
  std::vector<TapeSource> files;
  uint32_t tableGap = 0;           // see Catalogue: where the positioning table is put
  bool locatorAfterTable = false;
};

// Lays the tape out without writing anything: the catalogue it will have. False with a reason
// for a bad path, a duplicate name, an unreadable file or a tape too large for 32-bit sectors.
bool PlanTape(const TapeSpec& spec, Catalogue* plan, std::string* problem);

// Writes image and catalogue (each to a temporary file renamed into place).
bool WriteTape(const TapeSpec& spec, const std::string& imagePath, const std::string& cataloguePath,
               std::string* problem);

// CRC-32 of a file's bytes, the one the catalogue holds; ZerosCrc32 appends that many zero bytes.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t length);
uint32_t ZerosCrc32(uint32_t crc, uint64_t zeros);

// A tape identity derived from the tape's name (never 0), for tapes made without one.
uint32_t TapeIdForName(const std::string& name);

}  // namespace arvidsim
