/*
 * Checks and builds the header block of a tape image. ParseImageHeader tests the block's length,
 * then its fixed fields, and last the file size against the sector count; *header is set only if
 * all of it agrees. FormatImageHeader writes the same layout from the same offsets.
 */
#include "arvidsim/TapeImage.h"

#include <cstring>

#include "arvidsim/LittleEndian.h"

namespace arvidsim {

namespace {
constexpr size_t kHeaderBytes = 512;
// Four 32-bit fields follow the 8-byte magic, and the last one ends at 24, where the reserved
// bytes start.
constexpr size_t kVersionAt = 8, kHeaderSizeAt = 12, kTapeIdAt = 16, kSectorCountAt = 20;
constexpr size_t kReservedFrom = 24;
}  // namespace

bool ParseImageHeader(std::string_view block, uint64_t fileSize, ImageHeader* header,
                      std::string* problem) {
  auto fail = [&](const char* why) {
    *problem = why;
    return false;
  };
  // This must come first, because the checks below read at fixed offsets up to the end of the
  // header.
  if (block.size() < kHeaderBytes) return fail("образ короче заголовка (512 байт)");
  if (std::memcmp(block.data(), kImageMagic, sizeof kImageMagic) != 0)
    return fail("не образ ленты (нет метки ARVIDTAP)");
  if (Load32(block.data() + kVersionAt) != kImageVersion)
    return fail("неизвестная версия образа");
  if (Load32(block.data() + kHeaderSizeAt) != kHeaderBytes)
    return fail("неверный размер заголовка образа");
  for (size_t i = kReservedFrom; i < kHeaderBytes; ++i)
    if (block[i] != 0) return fail("занятые резервные байты заголовка образа");
  ImageHeader parsed;
  parsed.tapeId = Load32(block.data() + kTapeIdAt);
  parsed.sectorCount = Load32(block.data() + kSectorCountAt);
  // The header fills the place of sector 0, so N sectors need (N + 1) * 512 bytes: 3 sectors make
  // 2048, and an empty tape 512. SectorOffset works in 64 bits, so a large count does not
  // overflow.
  if (fileSize != SectorOffset(parsed.sectorCount) + kHeaderBytes)
    return fail("размер образа не совпадает с числом секторов в заголовке");
  *header = parsed;
  return true;
}

std::string FormatImageHeader(const ImageHeader& header) {
  // The zero fill also supplies the reserved bytes, which ParseImageHeader requires to be 0.
  std::string block(kHeaderBytes, '\0');
  std::memcpy(block.data(), kImageMagic, sizeof kImageMagic);
  Store32(block.data() + kVersionAt, kImageVersion);
  Store32(block.data() + kHeaderSizeAt, kHeaderBytes);
  Store32(block.data() + kTapeIdAt, header.tapeId);
  Store32(block.data() + kSectorCountAt, header.sectorCount);
  return block;
}

}  // namespace arvidsim
