// The tape image's header block on arbitrary blocks and file sizes: a header it accepts fits the
// file's size exactly and is the one block that writing the header gives back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arvidsim/TapeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint64_t fileSize = input.ConsumeIntegral<uint64_t>();
  // The block is read from the start of the file; what the bytes leave out of it is zeros,
  // as in a real header's reserved bytes.
  const std::size_t blockSize = input.ConsumeIntegralInRange<std::size_t>(0, 1024);
  std::string block = input.ConsumeBytesAsString(blockSize);
  block.resize(blockSize, '\0');

  arvidsim::ImageHeader header;
  std::string problem;
  if (!arvidsim::ParseImageHeader(block, fileSize, &header, &problem)) {
    if (problem.empty()) std::abort();
    return 0;
  }
  // The header block and then every sector, 512 bytes each.
  if (fileSize != (uint64_t{header.sectorCount} + 1) * 512) std::abort();
  const std::string written = arvidsim::FormatImageHeader(header);
  if (written != block.substr(0, written.size())) std::abort();
  arvidsim::ImageHeader again;
  if (!arvidsim::ParseImageHeader(written, fileSize, &again, &problem)) std::abort();
  if (again.tapeId != header.tapeId || again.sectorCount != header.sectorCount) std::abort();
  return 0;
}
