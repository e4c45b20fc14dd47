#pragma once
// The ".avt" tape catalogue: the tape's directory tree and its positioning table. Layout in
// FORMATS.md. ParseCatalogue trusts nothing in the bytes: every offset, count and name is checked
// before use, and a damaged file is an error code, never a read outside the bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arvidsim {

constexpr uint32_t kCatalogueVersion = 1;
constexpr char kCatalogueMagic[8] = {'A', 'R', 'V', 'I', 'D', 'A', 'V', 'T'};
constexpr size_t kMaxCatalogueBytes = 64u << 20;
constexpr size_t kMaxNameBytes = 255;
// Where the positioning-table locator lies: the word at this offset holds A, and the table's
// offset is the word at kLocatorBase + A.
constexpr size_t kLocatorBase = 32;

struct CatalogueEntry {
  uint32_t parent = 0;  // index of the folder holding it (the root is entry 0, its own parent)
  bool folder = false;
  uint32_t size = 0;         // bytes
  uint32_t firstSector = 0;  // 0 for folders
  uint32_t crc32 = 0;        // of the file's bytes; 0 for folders
  std::string name;          // UTF-8; empty for the root only
};

// Sectors a file of that size occupies.
constexpr uint32_t SectorsFor(uint32_t size) { return size / 512 + (size % 512 != 0); }

class Catalogue {
 public:
  uint32_t tapeId = 0;
  uint32_t sectorCount = 0;
  std::vector<CatalogueEntry> entries;  // entry 0 is the root folder
  std::string positioningTable;
  // How FormatCatalogue lays the table out (ParseCatalogue finds it wherever the locator says):
  // filler bytes before it, and its offset word after it instead of at offset 36.
  uint32_t tableGap = 0;
  bool locatorAfterTable = false;

  // Fills the child index; ParseCatalogue does it, builders call it after adding entries.
  void IndexChildren();
  // Children of a folder, in catalogue order.
  const uint32_t* ChildrenBegin(uint32_t folder) const;
  const uint32_t* ChildrenEnd(uint32_t folder) const;

  // Resolves a path inside the tape ("\" for the root, "\A\B" below it; names compare without
  // regard to ASCII case). Returns 0 and the entry's index, or an Arvid code: 24 for a path that
  // is not of that form, 267 when it names nothing.
  int32_t Find(std::string_view path, uint32_t* index) const;

 private:
  std::vector<uint32_t> childStart_;  // per entry, into children_; one more at the end
  std::vector<uint32_t> children_;
};

// Parses the bytes of an ".avt" file. Returns 0 and fills *out, or 258 for a damaged catalogue,
// 261 for a damaged positioning table; *problem then says what is wrong.
int32_t ParseCatalogue(std::string_view bytes, Catalogue* out, std::string* problem);

// The positioning table the catalogue's tape gets (the tape's identity, its size and where each
// file starts), and the bytes of a whole catalogue.
std::string BuildPositioningTable(const Catalogue& catalogue);
std::string FormatCatalogue(const Catalogue& catalogue);

// The checks ParseCatalogue makes of one entry name.
bool IsValidEntryName(std::string_view name);

}  // namespace arvidsim
