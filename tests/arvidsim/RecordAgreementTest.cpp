// Lumbra's reading of the libraries' records and catalogues, written apart from the libraries'
// own layouts, must agree with them.
#include <gtest/gtest.h>

#include <cstddef>

#include "arvid/TapeDriver.h"
#include "arvid/TapeRecords.h"
#include "arvidsim/Catalogue.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/Records.h"
#include "platform/Files.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/arvidsim/ArvidLibraries.h"

namespace arvidsim::testing {
namespace {

// Holds Lumbra's own constants and readers against the libraries' definitions of the same bytes.
// This first test compares the numbers alone; the second builds a tape and reads its catalogue
// both ways, through the bound libraries and through ParseCatalogue. Both are needed, since equal
// offsets don't prove that the fields are filled and interpreted alike.
TEST(RecordAgreementTest, OffsetsAndSizesAgree) {
  EXPECT_EQ(tapefilerec::kSize, rec::file::kRecordSize);
  EXPECT_EQ(tapefilerec::kIsDirectory, rec::file::kIsFolder);
  EXPECT_EQ(tapefilerec::kFileSize, rec::file::kFileSize);
  EXPECT_EQ(tapefilerec::kFirstSector, rec::file::kFirstSector);
  EXPECT_EQ(tapefilerec::kName, rec::file::kName);
  EXPECT_EQ(tapeinfo::kSize, rec::tape::kSize);
  EXPECT_EQ(tapeinfo::kTapeId, rec::tape::kTapeId);
  EXPECT_EQ(sizeof(ReadStats), rec::stats::kSize);
  EXPECT_EQ(offsetof(ReadStats, SectorsDelivered), rec::stats::kDelivered);
  EXPECT_EQ(offsetof(ReadStats, SingleErrors), rec::stats::kSingleErrors);
  EXPECT_EQ(offsetof(ReadStats, DoubleErrors), rec::stats::kDoubleErrors);
  EXPECT_EQ(offsetof(ReadStats, TripleErrors), rec::stats::kTripleErrors);
  EXPECT_EQ(offsetof(ReadStats, FirstSector), rec::stats::kFirstDelivered);
  EXPECT_EQ(kDriveParamsSize, rec::driveparams::kSize);
  EXPECT_EQ(kSectorBytes, rec::kSectorBytes);
}

TEST(RecordAgreementTest, RecordsAndTablesOfARealTapeReadAsTheCatalogueHoldsThem) {
  ArvidInstallation arvid;
  arvid.AddTape("Jazz", {{"\\A\\x.mp3", std::string(1300, 'x')}, {"\\b.wav", "b"}});
  ArvidLibraries libs = BindArvidLibraries(arvid.MainDir());
  ASSERT_TRUE(libs.missing.empty()) << libs.missing;
  int32_t driver = 0, tape = 0;
  TapeDriver tapes(libs.api, driver, tape);
  // The same catalogue file is opened through the libraries here and parsed directly from its
  // bytes below, which gives two independent answers to compare.
  ASSERT_EQ(tapes.OpenCatalogue(arvid.CataloguePath("Jazz")), 0);

  const std::string bytes = *platform::ReadWholeFile(arvid.CataloguePath("Jazz"));
  Catalogue catalogue;
  std::string problem;
  ASSERT_EQ(ParseCatalogue(bytes, &catalogue, &problem), 0) << problem;
  // Only the length of the table is taken from the parsed catalogue. Its offset comes from
  // Lumbra's own search, so comparing the bytes there tests that search.
  const TableLocation where = LocatePositionTable(bytes, catalogue.positioningTable.size());
  ASSERT_TRUE(where.Found()) << where.Problem;
  EXPECT_EQ(bytes.substr(where.Offset, catalogue.positioningTable.size()),
            catalogue.positioningTable);

  // Covers a nested file of several sectors (1300 bytes need three), a one-byte file in the root
  // and a folder that was never added by itself.
  for (const char* path : {"\\A\\x.mp3", "\\b.wav", "\\A"}) {
    uint32_t index = 0;
    ASSERT_EQ(catalogue.Find(path, &index), 0) << path;
    const CatalogueEntry& held = catalogue.entries[index];
    TapeFileEntry entry;
    ASSERT_EQ(tapes.Search(path, &entry), 0) << path;
    // Compares the folder flag, size, first sector and name at once. The parentheses are required:
    // the preprocessor would otherwise split the braced list at its commas into extra macro
    // arguments.
    EXPECT_EQ(entry, (TapeFileEntry{held.folder, held.size, held.firstSector, held.name})) << path;
  }
  tapes.CloseCatalogue();
}

}  // namespace
}  // namespace arvidsim::testing
