#include "arvid/ArvidBinding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/GlobalState.h"
#include "platform/Files.h"

namespace {

class ArvidBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { Global = GlobalState{}; }
};

TEST_F(ArvidBindingTest, BindsEveryEntryPointOfBothLibraries) {
  Global.ArvidMainDir = STUB_DIR "/full/";

  ASSERT_EQ(BindArvidLibraries(), 0);

  EXPECT_EQ(Global.ArvidMissing, 0);
  EXPECT_NE(Global.hlModule, nullptr);
  EXPECT_NE(Global.llModule, nullptr);
  EXPECT_NE(Global.Api.AvdOpenArvid, nullptr);
  EXPECT_NE(Global.Api.AvdGetStatistics, nullptr);
  EXPECT_NE(Global.Api.AvdRead, nullptr);
  EXPECT_NE(Global.Api.AvdSpecFun, nullptr);
}

TEST_F(ArvidBindingTest, AMissingNameFailsSilentlyAndKeepsWhatWasLoaded) {
  Global.ArvidMainDir = STUB_DIR "/gap/";

  EXPECT_EQ(BindArvidLibraries(), 1);

  EXPECT_EQ(Global.ArvidMissing, 1);
  EXPECT_NE(Global.hlModule, nullptr);
  EXPECT_NE(Global.llModule, nullptr);
  EXPECT_NE(Global.Api.AvdIrcRcv, nullptr);
  EXPECT_EQ(Global.Api.AvdSpecFun, nullptr);
}

TEST_F(ArvidBindingTest, AFileThatIsNotASharedObjectDoesNotLoad) {
  const std::string folder = ::testing::TempDir() + "not-a-library/";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(platform::WriteFileAtomically(folder + "Avdhlapi.dll", "MZ this is no ELF file"));
  Global.ArvidMainDir = folder;

  EXPECT_EQ(BindArvidLibraries(), 1);

  EXPECT_EQ(Global.ArvidMissing, 1);
  EXPECT_EQ(Global.hlModule, nullptr);
  EXPECT_EQ(Global.llModule, nullptr);
}

TEST_F(ArvidBindingTest, AMissingLibraryFails) {
  Global.ArvidMainDir = "/nonexistent/arvid/";
  EXPECT_EQ(BindArvidLibraries(), 1);
  EXPECT_EQ(Global.ArvidMissing, 1);
}

}  // namespace
