// Lumbra's own configuration reader and library binder against a fixture installation: the
// registry key, the folders and the libraries fit together as Lumbra expects them.
#include <gtest/gtest.h>

#include <cstring>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"

namespace arvidsim::testing {
namespace {

// Walks the path from configuration to data: the fixture builds an installation with one tape,
// Lumbra's reader fills Global.Arvid from its registry hive, and the binder loads the libraries
// from the folder found there. The bound calls then find a song in the catalogue and read it back.
// Each stage uses the values produced by the one before, so most checks are ASSERTs that stop the
// test at the first break.
TEST(LumbraWithArvidSim, ReadsTheInstallationBindsTheLibrariesAndReadsATape) {
  ArvidInstallation::Options options;
  options.avtFolders = 2;
  ArvidInstallation arvid(options);
  std::string song(1000, 's');
  // The tape goes into the folder with index 1, and its catalogue is opened from AvtDirs[1] below,
  // so reading only the first folder would not be enough.
  arvid.AddTape("Jazz", {{"\\song.mp3", song}}, TapeOptions{0, "", 1});
  arvid.Insert("Jazz");

  UseRegistryHive(arvid.HivePath());
  Global.Arvid.AvtDirs.assign(Global.Arvid.AvtDirCount, std::string());
  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));
  EXPECT_EQ(Global.Arvid.ArvidMainDir, arvid.MainDir());
  EXPECT_EQ(Global.Arvid.VcrName, arvid.DeckDir());
  ASSERT_EQ(Global.Arvid.AvtDirCount, 2u);
  EXPECT_EQ(Global.Arvid.AvtDirs[1], arvid.AvtDir(1));
  ASSERT_TRUE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));
  EXPECT_EQ(Global.ArvidMissing, 0);

  const ArvidApi& api = Global.Libraries.Api;
  int32_t driver = static_cast<int32_t>(0xB54A0007u), tape = 0;
  ASSERT_EQ(api.AvdInstall(), 0);
  ASSERT_EQ(api.AvdOpen(0, &driver), 0);
  ASSERT_EQ(api.AvdSetVCR(driver, Global.Arvid.VcrName.c_str()), 0);
  ASSERT_EQ(api.AvdIdentify(driver, 0), 0);
  ASSERT_EQ(api.AvdOpenTape((Global.Arvid.AvtDirs[1] + "Jazz.avt").c_str(), &tape), 0);
  std::vector<char> record(tapefilerec::kSize);
  ASSERT_EQ(api.AvdSearchPath(tape, "\\song.mp3", record.data()), 0);
  uint32_t first = 0, size = 0;
  // The record is a plain byte buffer, so the fields are copied out; a cast pointer could be
  // misaligned.
  std::memcpy(&first, &record[tapefilerec::kFirstSector], 4);
  std::memcpy(&size, &record[tapefilerec::kFileSize], 4);
  EXPECT_EQ(size, 1000u);
  // The song's 1000 bytes need two 512-byte sectors, 1024 bytes in all. The comparison below stops
  // at the file's size and leaves the last 24 out.
  std::string buffer(2 * kSectorBytes, '\0');
  ReadStats stats{};
  ASSERT_EQ(api.AvdRead(driver, buffer.data(), first, 2, 0, &stats), 0);
  EXPECT_EQ(buffer.substr(0, size), song);
  api.AvdReadEnd(driver, 0);
  api.AvdCloseTape(&tape);
  api.AvdClose(driver);
  api.AvdDeInstall();
}

}  // namespace
}  // namespace arvidsim::testing
