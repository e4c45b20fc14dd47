// The Qt-free file layer on its own (this program links nothing of Qt): what a replacement leaves
// behind when it fails or its writer dies, and which permission bits it keeps, a planted link's
// included. Safe names, links refused on creation and pipes refused on reading are shown through
// platform/Files.h in PlatformTest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/Posix.h"

namespace {

namespace fs = std::filesystem;
namespace posix = platform::posix;

std::string Slurp(const std::string& path) {
  return posix::ReadRegularFile(path, 1 << 20).value_or("<unreadable>");
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class PosixFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumbra-posix-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root + "/folder");
    fs::create_directories(root + "/outside");
  }
  void TearDown() override { fs::remove_all(root); }

  std::string in(const std::string& name) const { return root + "/folder/" + name; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "/folder")) names.insert(entry.path().filename());
    return names;
  }
  void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  std::string root;
};

struct FailedReplacement {
  const char* label;
  std::string name;
  posix::Fill fill;
  int error;  // errno afterwards, 0 when the fill's own
};

bool WritesHalfAndGivesUp(int fd) {
  posix::WriteAll(fd, "half");
  return false;
}
bool WritesNew(int fd) { return posix::WriteAll(fd, "new"); }

TEST_F(PosixFolderTest, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
  Write(in("list.lmb"), "old");
  Write(root + "/outside/victim", "keep me");
  fs::create_directories(in("a folder"));
  const std::set<std::string> before = Names();
  const FailedReplacement cases[] = {
      {"the fill gives up", "list.lmb", WritesHalfAndGivesUp, 0},
      {"a name with a path in it", "../outside/victim", WritesNew, EINVAL},
      {"a folder in the name's place", "a folder", WritesNew, EISDIR},
  };
  const posix::Folder folder(root + "/folder");
  ASSERT_TRUE(folder.valid());
  for (const FailedReplacement& replacement : cases) {
    errno = 0;
    EXPECT_FALSE(folder.Replace(replacement.name, replacement.fill, 0644).valid()) << replacement.label;
    if (replacement.error) {
      EXPECT_EQ(errno, replacement.error) << replacement.label;
    }
    EXPECT_EQ(Names(), before) << replacement.label;
  }
  EXPECT_EQ(Slurp(in("list.lmb")), "old");
  EXPECT_EQ(Slurp(root + "/outside/victim"), "keep me");
}

// The mode the name has before, and the one it must have after.
struct KeptMode {
  const char* label;
  std::function<void(const std::string& path, const std::string& outside)> before;
  mode_t after;
};

TEST_F(PosixFolderTest, AReplacementKeepsTheModeOfTheRegularFileItReplaces) {
  const mode_t umaskBefore = ::umask(022);
  const KeptMode cases[] = {
      {"a new file gets the mode asked for, umask or not", [](auto&, auto&) {}, 0666},
      {"an existing file keeps its own", [](auto& path, auto&) { std::ofstream(path) << "x"; ::chmod(path.c_str(), 0640); },
       0640},
      {"a read-only file stays read-only", [](auto& path, auto&) { std::ofstream(path) << "x"; ::chmod(path.c_str(), 0444); },
       0444},
      {"a link is replaced by a file of the linked file's mode",
       [](auto& path, auto& outside) {
         std::ofstream(outside) << "keep me";
         ::chmod(outside.c_str(), 0604);
         fs::create_symlink(outside, path);
       },
       0604},
  };
  for (const KeptMode& kept : cases) {
    const std::string path = in("saved");
    const std::string outside = root + "/outside/linked";
    fs::remove(path);
    fs::remove(outside);
    kept.before(path, outside);

    EXPECT_TRUE(posix::ReplaceFile(path, "new", 0666)) << kept.label;

    EXPECT_EQ(Slurp(path), "new") << kept.label;
    EXPECT_TRUE(S_ISREG(ModeOf(path))) << kept.label;
    EXPECT_EQ(ModeOf(path) & 07777, kept.after) << kept.label;
    if (fs::exists(outside)) {
      EXPECT_EQ(Slurp(outside), "keep me") << kept.label;
    }
  }
  ::umask(umaskBefore);
}

// A writer killed in the middle of its fill: the old file is whole and nothing is left beside it,
// as the file being filled has no name yet.
TEST_F(PosixFolderTest, AKilledWriterLeavesTheOldFileWholeAndNothingBesideIt) {
  Write(in("hive"), "old");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const posix::Folder folder(root + "/folder");
    folder.Replace("hive", [](int fd) { posix::WriteAll(fd, "half"); ::_exit(0); return true; }, 0644);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Names(), std::set<std::string>({"hive"}));
  EXPECT_EQ(Slurp(in("hive")), "old");
}

// Where a file system could not make an unnamed file, or an older Lumbra was killed, a named
// temporary may be left: only that name's are cleared away.
TEST_F(PosixFolderTest, LeftoverTemporariesAreClearedForTheirOwnNameOnly) {
  Write(in("hive"), "old");
  Write(in("hive.tmp-visible"), "a name of the user's that only looks alike");
  Write(in(".hive.tmp-4242-0"), "half");
  Write(in(".other.tmp-4242-0"), "half");

  posix::Folder(root + "/folder").DeleteLeftoverTemporaries("hive");

  EXPECT_EQ(Names(), std::set<std::string>({"hive", "hive.tmp-visible", ".other.tmp-4242-0"}));
}

}  // namespace
