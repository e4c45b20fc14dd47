// The list kept at the end for the next start, in a state folder of the test's own.
#include "app/KeptList.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/Files.h"
#include "playlist/ListFile.h"
#include "playlist/PlaylistModel.h"

namespace {

PlaylistRow Row(const char* name, const char* type, const char* medium, const char* ready,
                const char* tape = "") {
  return PlaylistRow{name, type, "/music/", medium, "4", ready, tape};
}

class KeptListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* state = std::getenv("XDG_STATE_HOME")) saved_ = state;
    had_ = std::getenv("XDG_STATE_HOME") != nullptr;
    ::setenv("XDG_STATE_HOME", folder.path().toUtf8().constData(), 1);
  }
  void TearDown() override {
    if (had_)
      ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }

  QTemporaryDir folder;

 private:
  std::string saved_;
  bool had_ = false;
};

// Tape and VVS rows come back not ready: their copies were deleted at the end. Whether the list
// held changes not saved to its file comes back with it.
TEST_F(KeptListTest, ComesBackWithCopiedRowsNotReadyAndItsUnsavedChanges) {
  for (const bool savedToItsFile : {false, true}) {
    PlaylistModel list;
    list.ReplaceEntries({Row("disk", "mp3", "Disk", "+"), Row("tape", "mp3", "Tape", "+", "Jazz"),
                         Row("voice", "VVS", "Disk", "+")});
    if (savedToItsFile) {
      ASSERT_TRUE(SaveListFile(list, folder.filePath("its.lmb")));
    }
    ASSERT_TRUE(KeepListForNextStart(list));

    PlaylistModel next;
    ASSERT_TRUE(BringBackKeptList(next));
    ASSERT_EQ(next.RowCount(), 4);
    EXPECT_EQ(next.RowFields(1), Row("disk", "mp3", "Disk", "+"));
    EXPECT_EQ(next.RowFields(2), Row("tape", "mp3", "Tape", "-", "Jazz"));
    EXPECT_EQ(next.RowFields(3), Row("voice", "VVS", "Disk", "-"));
    EXPECT_EQ(next.HoldsUnsavedChanges(), !savedToItsFile) << savedToItsFile;
  }
  struct stat status {};
  ASSERT_EQ(::stat(KeptListFolder().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "the list is the user's alone";
  EXPECT_EQ(KeptListFolder(), folder.path().toStdString() + "/lumbra");
}

TEST_F(KeptListTest, NoneKeptLeavesTheListAsItIs) {
  PlaylistModel list;
  list.ReplaceEntries({Row("a", "mp3", "Disk", "+")});
  list.MarkSaved();
  EXPECT_FALSE(BringBackKeptList(list));
  EXPECT_EQ(list.RowFields(1), Row("a", "mp3", "Disk", "+"));
  EXPECT_FALSE(list.HoldsUnsavedChanges());
}

// A state folder that cannot be made (a file stands in its place) keeps nothing and says so.
TEST_F(KeptListTest, AFolderThatCannotBeMadeKeepsNothing) {
  ASSERT_TRUE(platform::WriteFileAtomically(folder.filePath("lumbra").toStdString(), "not a folder"));
  PlaylistModel list;
  EXPECT_FALSE(KeepListForNextStart(list));
}

}  // namespace
