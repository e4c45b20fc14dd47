// The record of what a process makes in a shared folder, and the clearing after a kill: only what
// an ended process wrote down goes, and only while it still is the very thing written down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/MadeFiles.h"
#include "tests/support/CaseName.h"

namespace {

using platform::MadeFiles;
using platform::posix::Folder;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const QString& name :
       QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    names.insert(name.toStdString());
  return names;
}

void Plant(const std::string& folder, const std::string& name) {
  ASSERT_TRUE(platform::posix::ReplaceFile(platform::PathIn(folder, name), "the user's"));
}

bool MakeFile(const std::string& folder, const std::string& name) {
  return platform::CreateOwnFileIn(Folder(folder), name).valid();
}

// Made as CreateOwnFileIn makes it, into record.
void MakeWrittenDown(MadeFiles& record, const std::string& folder, const std::string& name) {
  const Folder dir(folder);
  record.Coming(dir, name);
  ASSERT_TRUE(dir.Create(name).valid());
  record.Made(dir, name);
}

// A process that writes its record in recordFolder, makes what make makes, and is killed: its
// record stays behind, no longer locked.
void RunKilledMaker(const std::string& recordFolder, const std::function<void()>& make) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::KeepMadeFilesRecord(MadeFiles::Open(recordFolder));
    if (platform::MadeFilesRecord() == nullptr) _exit(2);
    make();
    _exit(0);  // nothing torn down, as after kill -9
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class MadeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    for (const char* folder : {"runtime", "other-runtime", "temp"})
      ASSERT_TRUE(QDir(work.path()).mkdir(QString::fromLatin1(folder)));
  }
  void TearDown() override { platform::KeepMadeFilesRecord(nullptr); }

  std::string Path(const char* name) const { return work.filePath(QString::fromLatin1(name)).toStdString(); }

  QTemporaryDir work;
  const std::string runtime = Path("runtime");
  const std::string temp = Path("temp");
};

struct Planted {
  const char* label;
  std::string name;
  // Puts the thing there; the killed Lumbra has made its own by then.
  std::function<void(MadeFilesTest&, const std::string& temp)> put;
  bool stays;
};

TEST_F(MadeFilesTest, AStartClearsOnlyWhatAKilledLumbraMadeAndWroteDown) {
  const std::string deadPid = "999999999";
  RunKilledMaker(runtime, [&] {
    MakeFile(temp, "Песня.4242-1.mp3");
    platform::MakeOwnPipeIn(Folder(temp), "feed-Песня.4242-1.mp3");
    MakeFile(temp, "Заменённая.4242-2.wav");
    MakeFile(temp, "Отданная.4242-3.wav");
  });
  // Live Lumbras, known by the lock on their records: one beside it, one in another runtime folder.
  std::unique_ptr<MadeFiles> besides = MadeFiles::Open(runtime);
  std::unique_ptr<MadeFiles> elsewhere = MadeFiles::Open(Path("other-runtime"));
  ASSERT_TRUE(besides && elsewhere);

  const std::vector<Planted> table = {
      {"its copy", "Песня.4242-1.mp3", {}, false},
      {"its feed pipe", "feed-Песня.4242-1.mp3", {}, false},
      {"a look-alike with a date", "invoice.2023-12.pdf",
       [](MadeFilesTest&, const std::string& t) { Plant(t, "invoice.2023-12.pdf"); }, true},
      {"a look-alike of a backup", "backup.31337-2.tar",
       [](MadeFilesTest&, const std::string& t) { Plant(t, "backup.31337-2.tar"); }, true},
      {"the copy form with a live process", "Своя." + std::to_string(getpid()) + "-1.wav",
       [](MadeFilesTest&, const std::string& t) {
         Plant(t, "Своя." + std::to_string(getpid()) + "-1.wav");
       },
       true},
      {"the copy form with a dead process", "Старая." + deadPid + "-1.wav",
       [deadPid](MadeFilesTest&, const std::string& t) { Plant(t, "Старая." + deadPid + "-1.wav"); },
       true},
      // Replaced with a new file (the old one still there as it is made, so its inode is new).
      {"a written-down name the user has put another file under", "Заменённая.4242-2.wav",
       [](MadeFilesTest&, const std::string& t) { Plant(t, "Заменённая.4242-2.wav"); }, true},
      {"a written-down file given to another user since", "Отданная.4242-3.wav",
       [](MadeFilesTest&, const std::string& t) {
         ASSERT_EQ(chown(platform::PathIn(t, "Отданная.4242-3.wav").c_str(), 65534, 65534), 0);
       },
       true},
      {"a file of a live Lumbra beside", "Живая.1-1.wav",
       [&besides](MadeFilesTest&, const std::string& t) { MakeWrittenDown(*besides, t, "Живая.1-1.wav"); },
       true},
      {"a file of a live Lumbra in another runtime folder", "Далёкая.1-2.wav",
       [&elsewhere](MadeFilesTest&, const std::string& t) {
         MakeWrittenDown(*elsewhere, t, "Далёкая.1-2.wav");
       },
       true},
  };
  for (const Planted& planted : table)
    if (planted.put) planted.put(*this, temp);

  MadeFiles::ClearLeft(runtime);

  const std::set<std::string> left = Names(temp);
  for (const Planted& planted : table)
    EXPECT_EQ(left.count(planted.name) == 1, planted.stays) << planted.label;
  EXPECT_EQ(Names(runtime).size(), 1u) << "the killed one's record stays, or the live one's went";
}

// Killed between writing a name down and writing down what it made: the name is cleared when it
// holds a thing of ours made since, not another user's, nor one of ours that was there before.
TEST_F(MadeFilesTest, ANameWrittenDownAsComingIsClearedOnlyWhenItHoldsOursMadeSince) {
  Plant(temp, "Прежняя.4242-3.mp3");
  // Older by more than the kernel's stamp may lag: a pause, never a bound on anything.
  usleep(300 * 1000);
  RunKilledMaker(runtime, [&] {
    const Folder dir(temp);
    platform::MadeFilesRecord()->Coming(dir, "Наша.4242-1.mp3");
    (void)dir.Create("Наша.4242-1.mp3");
    platform::MadeFilesRecord()->Coming(dir, "Чужая.4242-2.mp3");
    platform::MadeFilesRecord()->Coming(dir, "Прежняя.4242-3.mp3");
  });
  Plant(temp, "Чужая.4242-2.mp3");
  ASSERT_EQ(chown(platform::PathIn(temp, "Чужая.4242-2.mp3").c_str(), 65534, 65534), 0);

  EXPECT_EQ(MadeFiles::ClearLeft(runtime), 1);

  EXPECT_EQ(Names(temp), (std::set<std::string>{"Прежняя.4242-3.mp3", "Чужая.4242-2.mp3"}));
}

// A clean end: the folder of its own with whatever is in it, the pipes, the copies, but not a
// file put under one of their names since.
TEST_F(MadeFilesTest, ClearingItsOwnRecordDeletesWhatItMadeAndNothingElse) {
  ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
  platform::KeepMadeFilesRecord(MadeFiles::Open(runtime));
  const std::string own = platform::PrivateFolderIn(temp, "lumbra-");
  ASSERT_NE(own, temp);
  ASSERT_TRUE(MakeFile(own, "Песня.1-1.mp3"));
  ASSERT_TRUE(platform::MakeOwnPipeIn(Folder(own), "feed-Песня.1-1.mp3"));
  ASSERT_TRUE(MakeFile(temp, "Прямо.1-2.mp3"));
  ASSERT_TRUE(MakeFile(temp, "Заменённая.1-3.mp3"));
  Plant(temp, "Заменённая.1-3.mp3");
  Plant(temp, "Своя.mp3");

  EXPECT_EQ(platform::MadeFilesRecord()->ClearOwn(), 4);  // the copy, its pipe, their folder, the other copy

  EXPECT_EQ(Names(temp), (std::set<std::string>{"Заменённая.1-3.mp3", "Своя.mp3"}));
  platform::KeepMadeFilesRecord(nullptr);
  EXPECT_EQ(Names(runtime), std::set<std::string>()) << "the record outlived its run";
}

struct FolderCase {
  const char* label;
  mode_t mode;
  uid_t owner;
  bool ownFolder;  // a folder of its own is made inside
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class PrivateFolderTest : public MadeFilesTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(PrivateFolderTest, OnlyAFolderOthersCanWriteToGetsAFolderOfItsOwn) {
  ASSERT_EQ(chmod(temp.c_str(), GetParam().mode), 0);
  ASSERT_EQ(chown(temp.c_str(), GetParam().owner, static_cast<gid_t>(-1)), 0);
  platform::KeepMadeFilesRecord(MadeFiles::Open(runtime));

  const std::string folder = platform::PrivateFolderIn(temp, "lumbra-");

  if (!GetParam().ownFolder) {
    EXPECT_EQ(folder, temp);
    return;
  }
  ASSERT_EQ(folder.rfind(temp + "/lumbra-", 0), 0u) << folder;
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  // Written down: a kill now leaves nothing a start would not clear.
  platform::KeepMadeFilesRecord(nullptr);
  EXPECT_EQ(Names(temp).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PrivateFolderTest,
    ::testing::Values(FolderCase{"OnlyOurs", 0700, geteuid(), false},
                      FolderCase{"OursReadableByAll", 0755, geteuid(), false},
                      FolderCase{"StickyShared", 01777, geteuid(), true},
                      FolderCase{"GroupWritable", 0770, geteuid(), true},
                      FolderCase{"AnotherUsers", 0755, 65534, true}),
    CaseName());

}  // namespace
