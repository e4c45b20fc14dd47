/*
 * Binds stub libraries from test folders and checks what BindArvidLibraries leaves in
 * Global.Libraries after success and after different failures.
 */
#include "arvid/ArvidBinding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "state/GlobalState.h"

namespace {

class ArvidBindingTest : public ::testing::Test {
 protected:
  // Starts from null handles and pointers, so that nothing bound by an earlier test can satisfy a
  // non-null check.
  void SetUp() override { Global = GlobalState{}; }
};

TEST_F(ArvidBindingTest, BindsEveryEntryPointOfBothLibraries) {
  Global.Arvid.ArvidMainDir = STUB_DIR "/full/";

  ASSERT_TRUE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));

  EXPECT_NE(Global.Libraries.hlModule, nullptr);
  EXPECT_NE(Global.Libraries.llModule, nullptr);
  EXPECT_NE(Global.Libraries.Api.AvdOpenArvid, nullptr);
  EXPECT_NE(Global.Libraries.Api.AvdGetStatistics, nullptr);
  EXPECT_NE(Global.Libraries.Api.AvdRead, nullptr);
  EXPECT_NE(Global.Libraries.Api.AvdSpecFun, nullptr);
}

TEST_F(ArvidBindingTest, AMissingNameFailsSilentlyAndKeepsWhatWasLoaded) {
  Global.Arvid.ArvidMainDir = STUB_DIR "/gap/";

  EXPECT_FALSE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));

  EXPECT_NE(Global.Libraries.hlModule, nullptr);
  EXPECT_NE(Global.Libraries.llModule, nullptr);
  // Failure does not undo the work: this name stays bound while the missing one is null. Callers
  // must therefore go by the returned bool, not by a handle or a single pointer.
  EXPECT_NE(Global.Libraries.Api.AvdIrcRcv, nullptr);
  EXPECT_EQ(Global.Libraries.Api.AvdSpecFun, nullptr);
}

TEST_F(ArvidBindingTest, AFileThatIsNotASharedObjectDoesNotLoad) {
  // The final slash is needed because the file name is simply appended.
  const std::string folder = ::testing::TempDir() + "not-a-library/";
  std::filesystem::create_directories(folder);
  // A shared object starts with the ELF signature; this text does not, so the loader refuses it.
  ASSERT_TRUE(platform::WriteFileAtomically(folder + "Avdhlapi.dll", "MZ this is no ELF file"));
  Global.Arvid.ArvidMainDir = folder;

  EXPECT_FALSE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));

  EXPECT_EQ(Global.Libraries.hlModule, nullptr);
  EXPECT_EQ(Global.Libraries.llModule, nullptr);
}

TEST_F(ArvidBindingTest, AMissingLibraryFails) {
  Global.Arvid.ArvidMainDir = "/nonexistent/arvid/";
  EXPECT_FALSE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));
}

}  // namespace
