// The ".avt" catalogue parser on arbitrary bytes: it must answer a code, never read outside the
// bytes; a catalogue it accepts must resolve paths and list folders within its entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arvidsim/Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  arvidsim::Catalogue catalogue;
  std::string problem;
  if (arvidsim::ParseCatalogue(bytes, &catalogue, &problem) != 0) return 0;
  for (uint32_t folder = 0; folder < catalogue.entries.size(); ++folder) {
    if (!catalogue.entries[folder].folder) continue;
    for (const uint32_t* child = catalogue.ChildrenBegin(folder); child != catalogue.ChildrenEnd(folder); ++child) {
      std::string path = "\\" + catalogue.entries[*child].name;
      uint32_t index = 0;
      if (folder == 0 && catalogue.Find(path, &index) != 0) __builtin_trap();
    }
  }
  std::string reformatted = arvidsim::FormatCatalogue(catalogue);
  arvidsim::Catalogue again;
  if (arvidsim::ParseCatalogue(reformatted, &again, &problem) != 0) __builtin_trap();
  return 0;
}
