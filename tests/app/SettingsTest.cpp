#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/Settings.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/app/HiveFixture.h"
#include "tests/support/CaseName.h"

namespace {

const std::string kBase = "SOFTWARE\\Tolvane\\Lumbra\\";
const std::string kVersionKey = kBase + "0.7b";

class SettingsTest : public HiveTest {
 protected:
  void SetUp() override {
    HiveTest::SetUp();
    Global.TempDir = platform::TempPath();
  }

  void StoreDefaultsThenReload() {
    ASSERT_EQ(LoadSettings(), 0);
    Global = GlobalState{};
    Global.TempDir = platform::TempPath();
  }
};

TEST_F(SettingsTest, FirstRunWritesTheDefaultsAndLoadsThem) {
  ASSERT_EQ(LoadSettings(), 0);

  EXPECT_EQ(Global.SettingsKey, kVersionKey);
  auto value = [&](const char* name) { return hive().Value(kVersionKey, name); };
  ASSERT_TRUE(value("WinAmp"));
  EXPECT_EQ(value("WinAmp")->type, platform::RegType::Sz);
  EXPECT_EQ(value("WinAmp")->data, std::vector<uint8_t>{0});
  const std::string temp = platform::TempPath();
  std::vector<uint8_t> tempBytes(temp.begin(), temp.end());
  tempBytes.push_back(0);
  EXPECT_EQ(value("Temp")->data, tempBytes);
  EXPECT_EQ(value("ReadAhead")->type, platform::RegType::Dword);
  EXPECT_EQ(value("ReadAhead")->data, (std::vector<uint8_t>{3, 0, 0, 0}));
  const std::pair<const char*, uint8_t> flags[] = {
      {"SkipFile", 0}, {"ShowAll", 1},  {"ShowName", 0}, {"ShowType", 0}, {"ShowPath", 0},
      {"ShowCarry", 0}, {"ShowSize", 0}, {"ShowReady", 0}, {"RunString", 1}};
  for (const auto& [name, stored] : flags) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(value(name));
    EXPECT_EQ(value(name)->type, platform::RegType::Binary);
    EXPECT_EQ(value(name)->data, std::vector<uint8_t>{stored});
  }

  EXPECT_EQ(Global.WinAmpPath, "");
  EXPECT_EQ(Global.TempDir, temp);
  EXPECT_EQ(Global.ReadAhead, 3);
  EXPECT_EQ(Global.SkipFile, 0);
  EXPECT_EQ(Global.ShowAll, 1);
  EXPECT_EQ(Global.ShowName + Global.ShowType + Global.ShowPath + Global.ShowCarry +
                Global.ShowSize + Global.ShowReady,
            0);
  EXPECT_EQ(Global.RunString, 1);
}

struct OtherVersionsCase {
  const char* label;
  std::vector<std::string> before;
  bool keepsStoredValues;  // false: the version subkey went and the defaults came back
};

void PrintTo(const OtherVersionsCase& c, std::ostream* out) { *out << c.label; }

class OtherVersionsTest : public SettingsTest,
                          public ::testing::WithParamInterface<OtherVersionsCase> {};

TEST_P(OtherVersionsTest, OnlyThisVersionsSubkeyRemains) {
  for (const std::string& name : GetParam().before) {
    hive().CreateKey(kBase + name);
    hive().SetDword(kBase + name, "ReadAhead", 7);
  }

  ASSERT_EQ(LoadSettings(), 0);

  EXPECT_EQ(hive().SubkeyName(kBase, 0), "0.7b");
  EXPECT_EQ(hive().SubkeyName(kBase, 1), std::nullopt);
  EXPECT_EQ(Global.ReadAhead, GetParam().keepsStoredValues ? 7 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherVersionsTest,
    ::testing::Values(
        OtherVersionsCase{"OnlyAnOlderVersion", {"0.6b"}, false},
        OtherVersionsCase{"ThisVersionInOtherCase", {"0.7B"}, false},
        OtherVersionsCase{"ThisVersionAmongOthers", {"0.5", "0.6b", "0.7b", "0.8", "1.0"}, true},
        OtherVersionsCase{"ThisVersionAndAStrangeName", {"0.7b", "zz"}, true}),
    CaseName());

TEST_F(SettingsTest, StoredValuesFallBackOneByOne) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ReadAhead", 0);
  hive().DeleteValue(kVersionKey, "ShowName");
  hive().DeleteValue(kVersionKey, "ShowType");
  hive().DeleteValue(kVersionKey, "RunString");
  SetByte(kVersionKey, "ShowReady", 1);
  hive().SetString(kVersionKey, "Temp", "");
  Global.ShowType = 1;

  ASSERT_EQ(LoadSettings(), 0);

  EXPECT_EQ(Global.ReadAhead, 1);
  EXPECT_EQ(Global.ShowName, 1);
  EXPECT_EQ(Global.ShowType, 0);
  EXPECT_EQ(Global.RunString, 0);
  EXPECT_EQ(Global.ShowReady, 1);
  EXPECT_EQ(Global.TempDir, platform::TempPath());
}

TEST_F(SettingsTest, AReadAheadAboveTheDialogsLimitLoadsUnchanged) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ReadAhead", 12000);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(Global.ReadAhead, 12000);
}

TEST_F(SettingsTest, AFlagStoredAsFourBytesIsReadWhole) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ShowAll", 0);
  hive().SetDword(kVersionKey, "SkipFile", 1);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(Global.ShowAll, 0);
  EXPECT_EQ(Global.SkipFile, 1);
}

TEST_F(SettingsTest, ATextLongerThanItsBufferIsNotTaken) {
  StoreDefaultsThenReload();
  hive().SetString(kVersionKey, "WinAmp", std::string(300, 'x'));
  Global.WinAmpPath = "/usr/bin/mpv";
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(Global.WinAmpPath, "/usr/bin/mpv");
}

TEST_F(SettingsTest, SavedSettingsLoadBackAsSaved) {
  ASSERT_EQ(LoadSettings(), 0);
  Global.WinAmpPath = "/opt/плеер/mpv";
  Global.TempDir = "/var/tmp/lumbra/";
  Global.ReadAhead = 9999;
  Global.SkipFile = 1;
  Global.ShowAll = 0;
  Global.ShowPath = 1;
  Global.RunString = 0;
  const GlobalState saved = Global;
  SaveSettings(CurrentSettings());

  Global = GlobalState{};
  ASSERT_EQ(LoadSettings(), 0);

  EXPECT_EQ(Global.WinAmpPath, saved.WinAmpPath);
  EXPECT_EQ(Global.TempDir, saved.TempDir);
  EXPECT_EQ(Global.ReadAhead, saved.ReadAhead);
  EXPECT_EQ(Global.SkipFile, 1);
  EXPECT_EQ(Global.ShowAll, 0);
  EXPECT_EQ(Global.ShowPath, 1);
  EXPECT_EQ(Global.ShowName, 0);
  EXPECT_EQ(Global.RunString, 0);
}

TEST_F(SettingsTest, AHiveThatCannotBeWrittenLeavesTheDefaults) {
  const std::string blocker = folder.filePath("not-a-folder").toStdString();
  ASSERT_TRUE(platform::WriteFileAtomically(blocker, "x"));
  UseRegistryHive(blocker + "/registry.reg");

  EXPECT_EQ(LoadSettings(), 1);

  EXPECT_EQ(Global.SettingsKey, kBase);
  EXPECT_EQ(Global.ShowAll, 1);
  EXPECT_EQ(Global.RunString, 1);
  EXPECT_EQ(Global.ReadAhead, 3);
  EXPECT_EQ(Global.TempDir, platform::TempPath());
}

// Ways a save fails that hold for root too: no room left, the hive's folder turned into a file, the
// lock that every writer takes blocked by a folder.
enum class WriteBlocker { NoRoom, FolderBecameAFile, LockIsAFolder };

struct FailedSaveCase {
  const char* label;
  WriteBlocker blocker;
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.label; }

class FailedSaveTest : public SettingsTest, public ::testing::WithParamInterface<FailedSaveCase> {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    config = folder.filePath("config").toStdString();
    UseRegistryHive(config + "/registry.reg");
  }

  void Block() {
    switch (GetParam().blocker) {
      case WriteBlocker::NoRoom:
        noRoom.emplace();
        break;
      case WriteBlocker::FolderBecameAFile:
        ASSERT_EQ(::rename(config.c_str(), (config + ".away").c_str()), 0);
        ASSERT_TRUE(platform::WriteFileAtomically(config, "x"));
        break;
      case WriteBlocker::LockIsAFolder:
        ASSERT_EQ(::unlink((config + "/registry.reg.lock").c_str()), 0);
        ASSERT_EQ(::mkdir((config + "/registry.reg.lock").c_str(), 0700), 0);
        break;
    }
  }

  void Unblock() {
    switch (GetParam().blocker) {
      case WriteBlocker::NoRoom:
        noRoom.reset();
        break;
      case WriteBlocker::FolderBecameAFile:
        ASSERT_EQ(::unlink(config.c_str()), 0);
        ASSERT_EQ(::rename((config + ".away").c_str(), config.c_str()), 0);
        break;
      case WriteBlocker::LockIsAFolder:
        ASSERT_EQ(::rmdir((config + "/registry.reg.lock").c_str()), 0);
        break;
    }
  }

  // What the message names, and the system's reason.
  std::string Reason() const {
    switch (GetParam().blocker) {
      case WriteBlocker::NoRoom:
        return config + "/registry.reg: файл слишком велик";
      case WriteBlocker::FolderBecameAFile:
        return config + ": часть пути не является папкой";
      case WriteBlocker::LockIsAFolder:
        return config + "/registry.reg.lock: это папка";
    }
    return {};
  }

  std::string config;
  std::optional<NoRoomForWrites> noRoom;
};

TEST_P(FailedSaveTest, IsToldAndLeavesTheSettingsInUseAndStoredAsTheyWere) {
  ASSERT_EQ(LoadSettings(), 0);
  const SettingsValues before = CurrentSettings();
  SettingsValues edited = before;
  edited.WinAmpPath = "/usr/bin/mpv";
  edited.ReadAhead = 42;
  edited.ShowAll = 0;

  Block();
  const bool saved = SaveSettings(edited);
  Unblock();

  EXPECT_FALSE(saved);
  EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка!|Настройки не сохранены: " + Reason() + "."});
  EXPECT_TRUE(CurrentSettings() == before);
  Global = GlobalState{};
  Global.TempDir = platform::TempPath();
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_TRUE(CurrentSettings() == before);
  EXPECT_TRUE(SaveSettings(edited));  // once the way is clear again
  EXPECT_TRUE(CurrentSettings() == edited);
}

INSTANTIATE_TEST_SUITE_P(Blockers, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"NoRoomOnTheDisk", WriteBlocker::NoRoom},
                                           FailedSaveCase{"FolderBecameAFile", WriteBlocker::FolderBecameAFile},
                                           FailedSaveCase{"LockIsAFolder", WriteBlocker::LockIsAFolder}),
                         CaseName());

// The first start of this version finds the base key but cannot store its defaults: it runs on
// them, not on what reading back a subkey that was never written would give.
TEST_F(SettingsTest, DefaultsThatCannotBeStoredStayInUse) {
  hive().SetDword(kBase + "0.6b", "ReadAhead", 7);
  Global.ShowAll = 0;
  Global.RunString = 0;

  {
    NoRoomForWrites noRoom;
    EXPECT_EQ(LoadSettings(), 0);
  }

  EXPECT_EQ(Global.SettingsKey, kVersionKey);
  EXPECT_EQ(Global.ReadAhead, 3);
  EXPECT_EQ(Global.ShowAll, 1);
  EXPECT_EQ(Global.ShowName, 0);
  EXPECT_EQ(Global.RunString, 1);
  EXPECT_FALSE(hive().KeyExists(kVersionKey));
}

}  // namespace
