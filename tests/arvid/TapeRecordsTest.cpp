#include "arvid/TapeRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Word(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A catalogue of `size` bytes whose locator word is a and whose word at 32 + a is b (where they
// fit).
std::string Catalogue(size_t size, uint32_t a, uint32_t b) {
  std::string bytes(size, 'x');
  if (size >= 36) bytes.replace(32, 4, Word(a));
  if (uint64_t{32} + a + 4 <= size) bytes.replace(32 + a, 4, Word(b));
  return bytes;
}

// A catalogue whose locator points at its last three bytes, which hold `bytes`: a word read one
// byte too far would take them for the start of a table offset.
std::string LocatorAtTheLastThreeBytes(const std::string& bytes) {
  std::string catalogue = Catalogue(200, 200 - 32 - 3, 0);
  catalogue.replace(200 - 3, 3, bytes);
  return catalogue;
}

const char* const kNoLocator = "оглавление короче, чем место указателя таблицы позиционирования";
const char* const kLocatorOutside = "указатель таблицы позиционирования выходит за пределы оглавления";
const char* const kNoLength = "драйвер не назвал длину таблицы позиционирования";
const char* const kTableOutside = "таблица позиционирования выходит за пределы оглавления";

TEST(TapeRecordsTest, PositionTableIsFoundOnlyInsideTheCatalogue) {
  struct Case {
    const char* what;
    std::string catalogue;
    uint32_t length;
    const char* problem;  // empty when the table is found
    uint64_t offset;
  } cases[] = {
      {"usual layout", Catalogue(200, 4, 100), 100, "", 100},
      {"table ends at the file's end", Catalogue(200, 4, 150), 50, "", 150},
      {"table one byte too long", Catalogue(200, 4, 150), 51, kTableOutside, 0},
      {"locator elsewhere", Catalogue(200, 60, 120), 80, "", 120},
      {"shorter than the locator", std::string(35, 'x'), 10, kNoLocator, 0},
      {"empty", std::string(), 10, kNoLocator, 0},
      {"locator word cut", Catalogue(200, 200 - 32 - 3, 0), 10, kLocatorOutside, 0},
      {"locator word cut, its bytes a plausible offset", LocatorAtTheLastThreeBytes({'\x0A', 0, 0}),
       10, kLocatorOutside, 0},
      {"locator wraps in 32 bits", Catalogue(200, 0xFFFFFFF0u, 0), 10, kLocatorOutside, 0},
      {"table offset wraps in 32 bits", Catalogue(200, 4, 0xFFFFFFF0u), 0x20, kTableOutside, 0},
      {"table offset past the end", Catalogue(200, 4, 201), 1, kTableOutside, 0},
      {"length wraps with the offset", Catalogue(200, 4, 100), 0xFFFFFF9Cu, kTableOutside, 0},
      {"no length", Catalogue(200, 4, 100), 0, kNoLength, 0},
  };
  for (const Case& c : cases) {
    const TableLocation where = LocatePositionTable(c.catalogue, c.length);
    EXPECT_EQ(where.Problem, c.problem) << c.what;
    if (where.Found()) {
      EXPECT_EQ(where.Offset, c.offset) << c.what;
    }
  }
}

TEST(TapeRecordsTest, DirectoryRecordIsDecodedWithinItsBytes) {
  TapeFileRecord record{};
  record[tapefilerec::kIsDirectory] = 1;
  record[tapefilerec::kFileSize + 3] = 0x80;  // 2 GiB: no sign
  record[tapefilerec::kFirstSector] = 7;
  record.back() = 'z';  // a name that runs to the end without a terminator
  for (size_t i = tapefilerec::kName; i < record.size(); ++i) record[i] = 'n';
  const TapeFileEntry entry = DecodeTapeFileRecord(record);
  EXPECT_TRUE(entry.IsDirectory);
  EXPECT_EQ(entry.Size, 0x80000000u);
  EXPECT_EQ(entry.FirstSector, 7u);
  EXPECT_EQ(entry.Name.size(), tapefilerec::kSize - tapefilerec::kName);

  record[tapefilerec::kName + 3] = 0;
  EXPECT_EQ(DecodeTapeFileRecord(record).Name, "nnn");
}

}  // namespace
