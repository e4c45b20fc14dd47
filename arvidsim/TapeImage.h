#pragma once
// The tape image: a 512-byte header block, then the tape's sectors 1..N, one 512-byte block each,
// so that sector s lies at byte s * 512 of the file. Layout in FORMATS.md.
#include <cstdint>
#include <string>
#include <string_view>

namespace arvidsim {

constexpr uint32_t kImageVersion = 1;
constexpr char kImageMagic[8] = {'A', 'R', 'V', 'I', 'D', 'T', 'A', 'P'};

struct ImageHeader {
  uint32_t tapeId = 0;
  uint32_t sectorCount = 0;
};

// Checks the first block of an image (block holds what could be read of it) against the file's
// size; on failure returns false and says why in *problem.
bool ParseImageHeader(std::string_view block, uint64_t fileSize, ImageHeader* header,
                      std::string* problem);

// The 512-byte header block.
std::string FormatImageHeader(const ImageHeader& header);

// Byte offset of a sector in the image file.
constexpr uint64_t SectorOffset(uint32_t sector) { return uint64_t{sector} * 512; }

}  // namespace arvidsim

namespace arvidsim {

inline constexpr const char* kImageExtension = ".tape";
inline constexpr const char* kCatalogueExtension = ".avt";
inline constexpr const char* kFaultMapExtension = ".faults";

// "NAME.faults" beside "NAME.tape" (or the image path with ".faults" appended).
inline std::string FaultMapPathFor(std::string imagePath) {
  std::string_view ext = kImageExtension;
  if (imagePath.size() > ext.size() && imagePath.ends_with(ext)) imagePath.resize(imagePath.size() - ext.size());
  return imagePath + kFaultMapExtension;
}

}  // namespace arvidsim
