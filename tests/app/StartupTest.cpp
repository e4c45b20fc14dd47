/*
 * Runs StartupInit against a test registry hive and a fake player, then judges it by what it
 * leaves in Global, in the hive and in the list of message boxes. SetUp installs a handler that
 * records and answers each box, and a player that already runs; a test then changes the hive, the
 * library folder or PATH before it calls StartupInit. Some tests go on to Shutdown, to see what is
 * released, or to SaveSettings. The parameterised classes repeat one scenario with and without
 * room for writes, and over several kinds of unreadable hive.
 */
#include "app/Startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <QTemporaryDir>

#include "arvid/ArvidConfig.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Posix.h"
#include "state/Settings.h"
#include "tests/app/HiveFixture.h"
#include "tests/fakes/FakePlayer.h"
#include "tests/support/CaseName.h"

namespace {

// The version subkey is part of this path, so values written here belong to version 2.0 and not to
// the key above it.
const std::string kArvid = "SOFTWARE\\KSI\\Arvid for Windows\\2.0";

class StartupTest : public HiveTest {
 protected:
  void SetUp() override {
    HiveTest::SetUp();
    // Questions (such as where the player is) are answered No, so start-up never waits on a dialog.
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      // Caption and text are joined by a bar, so that one prefix such as "Ошибка!|Настройки"
      // checks both.
      boxes.push_back(box.caption + "|" + box.text);
      return box.buttons == platform::Buttons::YesNo ? platform::AnswerNo : platform::AnswerOk;
    });
    // A player is already running, so start-up finds it at the first look.
    auto fake = std::make_unique<FakePlayer>();
    fake->SetVersionText("mpv 0.35.1");
    fake->StartRunning();
    // Taken before the move, which leaves fake empty. The tests use this pointer but do not own
    // the player.
    player = fake.get();
    SetPlayer(std::move(fake));
  }
  FakePlayer* player = nullptr;
  // Writes only the folder; the other values stay absent. It has to run before StartupInit, which
  // reads the key.
  void InstallArvid(const std::string& libraryFolder) {
    hive().CreateKey(kArvid);
    hive().SetString(kArvid, "MAINDIRECTORY", libraryFolder);
  }
};

TEST_F(StartupTest, WithoutArvidTheProgramRunsOnDiskFilesAndUnloadsNothing) {
  EXPECT_TRUE(StartupInit());

  // Stops the test when no box came, since front() on an empty vector is undefined.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), std::string("Ошибка!|") + kArvidMissingText);
  EXPECT_EQ(Global.ArvidMissing, 1);
  EXPECT_EQ(Global.Libraries.hlModule, nullptr);
  EXPECT_EQ(Global.Settings.TempDir, platform::TempPath());
  EXPECT_EQ(Global.SettingsKey, "SOFTWARE\\Tolvane\\Lumbra\\0.7b");
  EXPECT_TRUE(hive().KeyExists("SOFTWARE\\Tolvane\\Lumbra\\0.7b"));
  Shutdown();
  EXPECT_EQ(Global.Arvid.AvtDirs.size(), 1u);  // kept: nothing is freed without Arvid
}

// ArvidMissing ends at 1, as it does with no installation, yet both modules are still loaded after
// Shutdown: unloading depends on a complete binding, not on whether the module handles are set.
TEST_F(StartupTest, ALibraryLackingANameStartsWithoutAMessageAndStaysLoaded) {
  InstallArvid(LUMBRA_BUILD_DIR "/tests/arvid/gap/");

  EXPECT_TRUE(StartupInit());

  // Other boxes may appear; one that mentions Arvid anywhere in its caption or text fails the
  // test.
  for (const std::string& box : boxes) EXPECT_EQ(box.find("Arvid"), std::string::npos) << box;
  EXPECT_EQ(Global.ArvidMissing, 1);
  Shutdown();
  EXPECT_NE(Global.Libraries.llModule, nullptr);
  EXPECT_NE(Global.Libraries.hlModule, nullptr);
}

TEST_F(StartupTest, ABoundInstallationIsUnloadedAtShutdown) {
  InstallArvid(LUMBRA_BUILD_DIR "/tests/arvid/full/");

  EXPECT_TRUE(StartupInit());
  EXPECT_EQ(Global.ArvidMissing, 0);
  EXPECT_EQ(Global.Arvid.ArvidVersion, "2.0");

  Shutdown();
  EXPECT_EQ(Global.Libraries.llModule, nullptr);
  EXPECT_EQ(Global.Libraries.hlModule, nullptr);
  EXPECT_TRUE(Global.Arvid.AvtDirs.empty());
}

TEST_F(StartupTest, ARunningPlayerIsFoundAndItsVersionRead) {
  EXPECT_TRUE(StartupInit());
  EXPECT_EQ(Global.PlayerMissing, 0);
  EXPECT_EQ(Global.PlayerInUse, player->CurrentWindow());
  EXPECT_EQ(Global.PlayerVersion, "mpv 0.35.1");
  // No launch means that the window above came from the look for a running player.
  EXPECT_EQ(player->CountOf("Launch"), 0);
}

// A first start where mpv is installed and no player runs: the player is taken from PATH, kept in
// the settings and started; nobody is asked where it is. Where the settings cannot be written, it
// plays all the same, and the start says so once.
struct FirstStartCase {
  const char* what;
  bool settingsWritable;
  // Beginnings of the expected boxes, in order; what follows "Настройки не сохранены: " is left
  // open.
  std::vector<std::string> boxes;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const FirstStartCase& c, std::ostream* out) { *out << c.what; }

class FirstStart : public StartupTest, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStart, TakesTheMpvOnPathWithoutAsking) {
  const FirstStartCase& c = GetParam();
  // Undoes the StartRunning of SetUp, so that the search has to go on to PATH.
  player->Kill();
  QTemporaryDir bin;
  const std::string mpv = bin.filePath("mpv").toStdString();
  ASSERT_TRUE(platform::WriteFileAtomically(mpv, "#!/bin/sh\n"));
  ASSERT_EQ(::chmod(mpv.c_str(), 0700), 0);
  const QByteArray path = qgetenv("PATH");
  // PATH is replaced, not extended, so an mpv installed on the machine cannot be picked up
  // instead.
  qputenv("PATH", bin.path().toUtf8());
  {
    // The shortage begins after the script above is written and ends with this block, before the
    // results are checked. In the writable case the optional stays empty.
    std::optional<NoRoomForWrites> noRoom;
    if (!c.settingsWritable) noRoom.emplace();
    EXPECT_TRUE(StartupInit());
  }
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // changed PATH to later tests.
  qputenv("PATH", path);

  EXPECT_EQ(boxes.size(), c.boxes.size());
  // Bounded by the shorter list, so a wrong number of boxes is reported above without reading past
  // an end. rfind from position 0 can match only at the start, which makes it a prefix test.
  for (std::size_t i = 0; i < std::min(boxes.size(), c.boxes.size()); ++i)
    EXPECT_EQ(boxes[i].rfind(c.boxes[i], 0), 0u) << boxes[i];
  EXPECT_EQ(Global.Settings.PlayerPath, mpv);
  const std::vector<FakePlayer::Call>& calls = player->Calls();
  const auto launch = std::find_if(calls.begin(), calls.end(),
                                   [](const FakePlayer::Call& call) { return call.op == "Launch"; });
  ASSERT_NE(launch, calls.end());
  // For a script /tmp/x/mpv the recorded text is "/tmp/x/mpv|/tmp/x/": the program, then its
  // folder with a final slash.
  EXPECT_EQ(launch->text, mpv + "|" + bin.path().toStdString() + "/");
  EXPECT_NE(Global.PlayerInUse, 0);
  const std::optional<platform::RegValue> stored =
      hive().Value("SOFTWARE\\Tolvane\\Lumbra\\0.7b", "WinAmp");
  if (c.settingsWritable) {
    ASSERT_TRUE(stored.has_value());
    // The stored string carries its terminating NUL. Adding the character '\0' appends one real
    // byte, whereas the literal "\0" would append nothing.
    EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), mpv + '\0');
  } else {
    EXPECT_FALSE(stored.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FirstStart,
    ::testing::Values(
        FirstStartCase{"writable", true, {std::string("Ошибка!|") + kArvidMissingText}},
        FirstStartCase{"full_disk", false,
                       {std::string("Ошибка!|") + kArvidMissingText,
                        "Ошибка!|Настройки не сохранены: "}}),
    CaseName());

TEST_F(StartupTest, TheSettingsTemporaryFolderReplacesTheSystemOne) {
  hive().SetString("SOFTWARE\\Tolvane\\Lumbra\\0.7b", "Temp", "/var/tmp/mine/");
  EXPECT_TRUE(StartupInit());
  EXPECT_EQ(Global.Settings.TempDir, "/var/tmp/mine/");
}

}  // namespace

namespace {

TEST_F(StartupTest, AnUnreadableHiveIsReportedOnceAndKeptAside) {
  ASSERT_TRUE(platform::WriteFileAtomically(hivePath, "this is not a registry export\n"));
  UseRegistryHive(hivePath);

  EXPECT_TRUE(StartupInit());

  // Counted by prefix, since the box about the missing Arvid appears in this start too.
  const auto reports = std::count_if(boxes.begin(), boxes.end(), [](const std::string& box) {
    return box.rfind("Ошибка!|Настройки не прочитаны.", 0) == 0;
  });
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(platform::ReadWholeFile(hivePath + ".bad"), "this is not a registry export\n");
  EXPECT_EQ(Global.Settings.ReadAhead, 3);  // the defaults, written into a new hive
}

}  // namespace

namespace {

// Things in the hive's place that exist but cannot be read as a file. Permissions do not stop
// root, so every kind but the last also holds when the tests run as root.
enum class Blocker { Fifo, Folder, LinkLoop, NoReadPermission };

struct UnusableHiveCase {
  const char* label;
  Blocker blocker;
};

void PrintTo(const UnusableHiveCase& c, std::ostream* out) { *out << c.label; }

class UnusableHiveTest : public StartupTest, public ::testing::WithParamInterface<UnusableHiveCase> {
 protected:
  // False when this kind cannot block the read here.
  bool PutBlocker() {
    // mkfifo, mkdir and symlink fail when the name already exists, so nothing may stand at
    // hivePath before this call; a failure makes the test skip.
    switch (GetParam().blocker) {
      case Blocker::Fifo:
        return ::mkfifo(hivePath.c_str(), 0600) == 0;
      case Blocker::Folder:
        return ::mkdir(hivePath.c_str(), 0700) == 0;
      case Blocker::LinkLoop:
        // A relative target is resolved in the link's own folder, so a link /tmp/a/hive with the
        // target "hive" leads back to itself and cannot be opened.
        return ::symlink(platform::posix::NameOf(hivePath).c_str(), hivePath.c_str()) == 0;
      case Blocker::NoReadPermission:
        // The user check comes first, so that as root no file is written at all.
        return ::geteuid() != 0 && platform::WriteFileAtomically(hivePath, "x") &&
               ::chmod(hivePath.c_str(), 0) == 0;
    }
    return false;
  }
};

TEST_P(UnusableHiveTest, StartsOnTheDefaultsAndLeavesTheThingInPlace) {
  if (!PutBlocker()) GTEST_SKIP() << "cannot be made unreadable here (root reads any file)";
  struct stat before {};
  // lstat looks at the link itself; stat would follow the looping link and fail.
  ASSERT_EQ(::lstat(hivePath.c_str(), &before), 0);

  EXPECT_TRUE(StartupInit());
  // The save belongs to the test: neither the read at the start nor a later write may replace what
  // stands at hivePath.
  SaveSettings(CurrentSettings());

  EXPECT_EQ(Global.Settings.ReadAhead, 3);  // a read-ahead of 0 would hold every copied row for ever
  EXPECT_EQ(Global.Settings.ShowAll, 1);
  // With no negative flag among them, the sum is 0 only when each one is 0.
  EXPECT_EQ(Global.Settings.ShowName + Global.Settings.ShowType + Global.Settings.ShowPath + Global.Settings.ShowMedium +
                Global.Settings.ShowSize + Global.Settings.ShowReady + Global.Settings.SkipFile,
            0);
  EXPECT_EQ(Global.Settings.RunString, 1);
  EXPECT_EQ(Global.Settings.PlayerPath, "");
  EXPECT_EQ(Global.Settings.TempDir, platform::TempPath());
  const auto reports = std::count_if(boxes.begin(), boxes.end(), [](const std::string& box) {
    return box.rfind("Ошибка!|Настройки не прочитаны.", 0) == 0;
  });
  EXPECT_EQ(reports, 1);
  struct stat after {};
  ASSERT_EQ(::lstat(hivePath.c_str(), &after), 0);
  // The inode tells the same object from a new one under the old name; the mode holds the file
  // type as well as the permissions.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableHiveTest,
                         ::testing::Values(UnusableHiveCase{"Fifo", Blocker::Fifo},
                                           UnusableHiveCase{"Folder", Blocker::Folder},
                                           UnusableHiveCase{"LinkToItself", Blocker::LinkLoop},
                                           UnusableHiveCase{"NoReadPermission", Blocker::NoReadPermission}),
                         CaseName());

}  // namespace
