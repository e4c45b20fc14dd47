/*
 * Drives LoadSettings and SaveSettings against a registry hive and checks that three places agree:
 * the values stored in the hive, the settings in the shared Global, and the messages gathered in
 * boxes. The usual path is a first load that writes the defaults, a change made straight in the
 * hive or in Global, a reset of Global so that nothing left in memory can pass for a loaded value,
 * and a second load. SettingsTest holds the shared steps, and parameterised fixtures built on it
 * run one body over tables of version subkeys, failed writes and single settings.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "state/Settings.h"
#include "tests/app/HiveFixture.h"
#include "tests/support/CaseName.h"

namespace {

// The closing backslash matters: version names are appended straight to this text, and it is
// compared as it stands with Global.SettingsKey when no hive can be used.
const std::string kBase = "SOFTWARE\\Tolvane\\Lumbra\\";
// Must stay below kBase, since namespace-scope objects in one file are initialised in the order
// they are written.
const std::string kVersionKey = kBase + "0.7b";

class SettingsTest : public HiveTest {
 protected:
  void SetUp() override {
    HiveTest::SetUp();
    Global.Settings.TempDir = platform::TempPath();
  }

  // Settings that cannot be stored at start are said once, in the words of a failed save.
  void ExpectToldOnceNotSaved() {
    // An assertion in a helper leaves only the helper, which is enough here: it keeps boxes[0]
    // from being read when there was no message.
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the reason that
    // follows the colon is left open.
    EXPECT_EQ(boxes[0].rfind("Ошибка!|Настройки не сохранены: ", 0), 0u) << boxes[0];
  }

  // Fills the hive with the defaults and then clears Global, but does not load again: the caller
  // first changes the hive or Global and then calls LoadSettings itself.
  void StoreDefaultsThenReload() {
    ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
    Global = GlobalState{};
    Global.Settings.TempDir = platform::TempPath();
  }
};

TEST_F(SettingsTest, FirstRunWritesTheDefaultsAndLoadsThem) {
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);

  EXPECT_EQ(Global.SettingsKey, kVersionKey);
  // Looks the value up in the hive at each call and gives an empty optional when it is missing,
  // hence the ASSERT_TRUE before a result is dereferenced.
  auto value = [&](const char* name) { return hive().Value(kVersionKey, name); };
  ASSERT_TRUE(value("WinAmp"));
  EXPECT_EQ(value("WinAmp")->type, platform::RegType::Sz);
  EXPECT_EQ(value("WinAmp")->data, std::vector<uint8_t>{0});
  const std::string temp = platform::TempPath();
  // A stored text carries its terminating zero byte, so an empty text is one zero byte and not an
  // empty value.
  std::vector<uint8_t> tempBytes(temp.begin(), temp.end());
  tempBytes.push_back(0);
  EXPECT_EQ(value("Temp")->data, tempBytes);
  EXPECT_EQ(value("ReadAhead")->type, platform::RegType::Dword);
  EXPECT_EQ(value("ReadAhead")->data, (std::vector<uint8_t>{3, 0, 0, 0}));
  // Flags are stored as a single binary byte, unlike the four-byte numbers ReadAhead and CopyRoom.
  const std::pair<const char*, uint8_t> flags[] = {
      {"SkipFile", 0}, {"ShowAll", 1},  {"ShowName", 0}, {"ShowType", 0}, {"ShowPath", 0},
      {"ShowCarry", 0}, {"ShowSize", 0}, {"ShowReady", 0}, {"RunString", 1}, {"ShowTapeName", 1}};
  EXPECT_EQ(value("CopyRoom")->type, platform::RegType::Dword);
  EXPECT_EQ(value("CopyRoom")->data, (std::vector<uint8_t>{0, 0, 0, 0}));
  for (const auto& [name, stored] : flags) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(value(name));
    EXPECT_EQ(value(name)->type, platform::RegType::Binary);
    EXPECT_EQ(value(name)->data, std::vector<uint8_t>{stored});
  }

  EXPECT_EQ(Global.Settings.PlayerPath, "");
  EXPECT_EQ(Global.Settings.TempDir, temp);
  EXPECT_EQ(Global.Settings.ReadAhead, 3);
  EXPECT_EQ(Global.Settings.SkipFile, 0);
  EXPECT_EQ(Global.Settings.ShowAll, 1);
  // A sum of zero stands for six flags being off, given that a flag holds 0 or 1.
  EXPECT_EQ(Global.Settings.ShowName + Global.Settings.ShowType + Global.Settings.ShowPath + Global.Settings.ShowMedium +
                Global.Settings.ShowSize + Global.Settings.ShowReady,
            0);
  EXPECT_EQ(Global.Settings.RunString, 1);
}

struct OtherVersionsCase {
  const char* label;
  std::vector<std::string> before;
  bool keepsStoredValues;  // false: the version subkey went and the defaults came back
};

void PrintTo(const OtherVersionsCase& c, std::ostream* out) { *out << c.label; }

class OtherVersionsTest : public SettingsTest,
                          public ::testing::WithParamInterface<OtherVersionsCase> {};

// Each subkey is given a ReadAhead of 7, which is neither the default 3 nor the 1 used for a
// missing value, so the number in use at the end tells whether the stored subkey survived or was
// written anew.
TEST_P(OtherVersionsTest, OnlyThisVersionsSubkeyRemains) {
  for (const std::string& name : GetParam().before) {
    hive().CreateKey(kBase + name);
    hive().SetDword(kBase + name, "ReadAhead", 7);
  }

  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);

  EXPECT_EQ(hive().SubkeyName(kBase, 0), "0.7b");
  // Nothing at index 1 means that the subkey at index 0 is the only one left, so names on both
  // sides of this version, and ones that are no version at all, are gone.
  EXPECT_EQ(hive().SubkeyName(kBase, 1), std::nullopt);
  EXPECT_EQ(Global.Settings.ReadAhead, GetParam().keepsStoredValues ? 7 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherVersionsTest,
    ::testing::Values(
        OtherVersionsCase{"OnlyAnOlderVersion", {"0.6b"}, false},
        OtherVersionsCase{"ThisVersionInOtherCase", {"0.7B"}, false},
        OtherVersionsCase{"ThisVersionAmongOthers", {"0.5", "0.6b", "0.7b", "0.8", "1.0"}, true},
        OtherVersionsCase{"ThisVersionAndAStrangeName", {"0.7b", "zz"}, true}),
    CaseName());

// A value that is missing or unusable gets its own fallback and does not disturb its neighbours.
// The fallback is not always the first-run default: a missing ShowName gives 1 and a missing
// RunString gives 0, where a first run stores 0 and 1.
TEST_F(SettingsTest, StoredValuesFallBackOneByOne) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ReadAhead", 0);
  hive().DeleteValue(kVersionKey, "ShowName");
  hive().DeleteValue(kVersionKey, "ShowType");
  hive().DeleteValue(kVersionKey, "RunString");
  SetByte(kVersionKey, "ShowReady", 1);
  hive().SetString(kVersionKey, "Temp", "");
  // Set in memory only, to show that a missing ShowType is put to 0 and does not keep the value
  // already in use.
  Global.Settings.ShowType = 1;

  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);

  EXPECT_EQ(Global.Settings.ReadAhead, 1);
  EXPECT_EQ(Global.Settings.ShowName, 1);
  EXPECT_EQ(Global.Settings.ShowType, 0);
  EXPECT_EQ(Global.Settings.RunString, 0);
  EXPECT_EQ(Global.Settings.ShowReady, 1);
  EXPECT_EQ(Global.Settings.TempDir, platform::TempPath());
}

// Loading raises 0 to 1 but sets no upper bound that 12000 would meet.
TEST_F(SettingsTest, AReadAheadAboveTheDialogsLimitLoadsUnchanged) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ReadAhead", 12000);
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  EXPECT_EQ(Global.Settings.ReadAhead, 12000);
}

// SkipFile is the telling half: a missing SkipFile gives 0, so the 1 can only come from the four
// stored bytes 1, 0, 0, 0.
TEST_F(SettingsTest, AFlagStoredAsFourBytesIsReadWhole) {
  StoreDefaultsThenReload();
  hive().SetDword(kVersionKey, "ShowAll", 0);
  hive().SetDword(kVersionKey, "SkipFile", 1);
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  EXPECT_EQ(Global.Settings.ShowAll, 0);
  EXPECT_EQ(Global.Settings.SkipFile, 1);
}

// The 300 characters are neither cut short nor replaced by an empty text: the path already in use
// stays.
TEST_F(SettingsTest, ATextLongerThanItsBufferIsNotTaken) {
  StoreDefaultsThenReload();
  hive().SetString(kVersionKey, "WinAmp", std::string(300, 'x'));
  Global.Settings.PlayerPath = "/usr/bin/mpv";
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  EXPECT_EQ(Global.Settings.PlayerPath, "/usr/bin/mpv");
}

TEST_F(SettingsTest, SavedSettingsLoadBackAsSaved) {
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  // The path has letters outside ASCII, so the round trip covers UTF-8 text as well.
  Global.Settings.PlayerPath = "/opt/плеер/mpv";
  Global.Settings.TempDir = "/var/tmp/lumbra/";
  Global.Settings.ReadAhead = 9999;
  Global.Settings.SkipFile = 1;
  Global.Settings.ShowAll = 0;
  Global.Settings.ShowPath = 1;
  Global.Settings.RunString = 0;
  const GlobalState saved = Global;
  SaveSettings(CurrentSettings());

  Global = GlobalState{};
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);

  EXPECT_EQ(Global.Settings.PlayerPath, saved.Settings.PlayerPath);
  EXPECT_EQ(Global.Settings.TempDir, saved.Settings.TempDir);
  EXPECT_EQ(Global.Settings.ReadAhead, saved.Settings.ReadAhead);
  EXPECT_EQ(Global.Settings.SkipFile, 1);
  EXPECT_EQ(Global.Settings.ShowAll, 0);
  EXPECT_EQ(Global.Settings.ShowPath, 1);
  EXPECT_EQ(Global.Settings.ShowName, 0);
  EXPECT_EQ(Global.Settings.RunString, 0);
}

TEST_F(SettingsTest, AHiveThatCannotBeWrittenLeavesTheDefaults) {
  // A plain file stands where the hive's folder should be, so no path below it can be opened or
  // created, whatever rights the user has.
  const std::string blocker = folder.filePath("not-a-folder").toStdString();
  ASSERT_TRUE(platform::WriteFileAtomically(blocker, "x"));
  UseRegistryHive(blocker + "/registry.reg");

  EXPECT_EQ(LoadSettings(), SettingsLoad::NoHive);

  ExpectToldOnceNotSaved();
  // Without a hive the key stays at the base, with no version added, while the defaults are still
  // put in use.
  EXPECT_EQ(Global.SettingsKey, kBase);
  EXPECT_EQ(Global.Settings.ShowAll, 1);
  EXPECT_EQ(Global.Settings.RunString, 1);
  EXPECT_EQ(Global.Settings.ReadAhead, 3);
  EXPECT_EQ(Global.Settings.TempDir, platform::TempPath());
}

// Ways a save fails that hold for root too: no room left, the hive's folder turned into a file, the
// lock that every writer takes blocked by a folder.
enum class WriteBlocker { NoRoom, FolderBecameAFile, LockIsAFolder };

struct FailedSaveCase {
  const char* label;
  WriteBlocker blocker;
};

// GoogleTest finds this by the argument's type and prints the label for a parameter instead of its
// raw bytes.
void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.label; }

class FailedSaveTest : public SettingsTest, public ::testing::WithParamInterface<FailedSaveCase> {
 protected:
  // The hive moves into a folder of its own, so that Block can rename that folder without touching
  // the rest of the test's folder.
  void SetUp() override {
    SettingsTest::SetUp();
    config = folder.filePath("config").toStdString();
    UseRegistryHive(config + "/registry.reg");
  }

  // Needs an earlier successful LoadSettings: that load creates the config folder renamed here and
  // leaves the lock file that is unlinked here. Unblock must follow, as it undoes the same case.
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
    // The path named differs by case: the hive itself, the folder that became a file, or the lock,
    // according to where the write stops.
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
  // Optional so that the shortage starts in Block and ends in Unblock, not with the fixture's own
  // life.
  std::optional<NoRoomForWrites> noRoom;
};

TEST_P(FailedSaveTest, IsToldAndLeavesTheSettingsInUseAndStoredAsTheyWere) {
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  const SettingsValues before = CurrentSettings();
  SettingsValues edited = before;
  edited.PlayerPath = "/usr/bin/mpv";
  edited.ReadAhead = 42;
  edited.ShowAll = 0;

  Block();
  const bool saved = SaveSettings(edited);
  // Comes before the checks because the load and the second save below need the hive within reach
  // again.
  Unblock();

  EXPECT_FALSE(saved);
  EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка!|Настройки не сохранены: " + Reason() + "."});
  EXPECT_TRUE(CurrentSettings() == before);
  // Clearing Global makes the next comparison speak for the hive: the failed save left no part of
  // edited there.
  Global = GlobalState{};
  Global.Settings.TempDir = platform::TempPath();
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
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
  // Creates the base key with only an older version under it. Its 7 must not be carried over: the
  // default 3 is expected.
  hive().SetDword(kBase + "0.6b", "ReadAhead", 7);
  // Both flags are set against their defaults, so finding 1 afterwards proves that the defaults
  // were put in use. Reading an absent subkey would give ReadAhead 1, ShowAll 0, ShowName 1 and
  // RunString 0 instead.
  Global.Settings.ShowAll = 0;
  Global.Settings.RunString = 0;

  {
    NoRoomForWrites noRoom;
    // Still Read, not NoHive: the hive could be used, and only storing the defaults failed.
    EXPECT_EQ(LoadSettings(), SettingsLoad::Read);
  }

  ExpectToldOnceNotSaved();
  EXPECT_EQ(Global.SettingsKey, kVersionKey);
  EXPECT_EQ(Global.Settings.ReadAhead, 3);
  EXPECT_EQ(Global.Settings.ShowAll, 1);
  EXPECT_EQ(Global.Settings.ShowName, 0);
  EXPECT_EQ(Global.Settings.RunString, 1);
  EXPECT_FALSE(hive().KeyExists(kVersionKey));
}

// Every setting as the program meets it: the value a first run stores and puts in use, the value
// taken when it is not stored, and a stored value as it reads back.
struct SettingCase {
  const char* name;
  platform::RegValue firstRun;  // stored by the first run, and in use after it
  std::string absent;           // in use when the value is not stored ("" for text: kept as it was)
  platform::RegValue stored;
  std::string readAs;
};

void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

platform::RegValue Text(const char* name, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return {name, platform::RegType::Sz, bytes};
}
platform::RegValue Byte(const char* name, uint8_t value) {
  return {name, platform::RegType::Binary, {value}};
}
// Takes one byte and puts it lowest, as the hive's numbers are little-endian: 3 becomes 3, 0, 0,
// 0. Values above 255 do not fit.
platform::RegValue Dword(const char* name, uint8_t value) {
  return {name, platform::RegType::Dword, {value, 0, 0, 0}};
}

// The setting in use, as text: a number in decimal.
std::string InUse(const std::string& name) {
  const SettingsValues& s = Global.Settings;
  if (name == "WinAmp") return s.PlayerPath;
  if (name == "Temp") return s.TempDir;
  const std::pair<const char*, int32_t> numbers[] = {
      {"ReadAhead", s.ReadAhead}, {"SkipFile", s.SkipFile},   {"ShowAll", s.ShowAll},
      {"ShowName", s.ShowName},   {"ShowType", s.ShowType},   {"ShowPath", s.ShowPath},
      {"ShowCarry", s.ShowMedium}, {"ShowSize", s.ShowSize},   {"ShowReady", s.ShowReady},
      {"RunString", s.RunString}, {"ShowTapeName", s.ShowTapeName}, {"CopyRoom", s.CopyRoomMB}};
  for (const auto& [setting, value] : numbers)
    if (name == setting) return std::to_string(value);
  // Matches no expected text, so a misspelt setting name fails its test.
  return "?";
}

// Puts a stored value in the form InUse gives, so the two can be compared. A text loses its
// terminating zero; a number is read from its first byte alone, which suffices for what Byte and
// Dword build.
std::string TextOf(const platform::RegValue& value) {
  if (value.type == platform::RegType::Sz)
    return std::string(value.data.begin(), value.data.end() - 1);
  return std::to_string(value.data.at(0));
}

class SettingTable : public SettingsTest, public ::testing::WithParamInterface<SettingCase> {};

// Three loads in a row: on a new hive, with the one value deleted, and with it stored again.
// ReadAhead goes 3, then 1, then 1 again, because a stored 0 is raised.
TEST_P(SettingTable, FirstRunAbsentAndStoredValues) {
  const SettingCase& c = GetParam();
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  const auto written = hive().Value(kVersionKey, c.name);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->type, c.firstRun.type);
  EXPECT_EQ(written->data, c.firstRun.data);
  EXPECT_EQ(InUse(c.name), TextOf(c.firstRun));

  const std::string before = "/kept/as/it/was";
  hive().DeleteValue(kVersionKey, c.name);
  Global = GlobalState{};
  // Only WinAmp keeps what was in use when its value is missing, so a marker path is placed here
  // for an empty absent column to be checked against.
  Global.Settings.PlayerPath = before;
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  EXPECT_EQ(InUse(c.name), c.absent.empty() ? before : c.absent);

  hive().SetValues(kVersionKey, {c.stored});
  Global = GlobalState{};
  ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
  EXPECT_EQ(InUse(c.name), c.readAs);
}

// Worked out once before the tests run, so the Temp row relies on platform::TempPath giving the
// same text throughout.
const std::string kTemp = platform::TempPath();

INSTANTIATE_TEST_SUITE_P(
    Every, SettingTable,
    ::testing::Values(
        SettingCase{"WinAmp", Text("WinAmp", ""), "", Text("WinAmp", "/opt/mpv"), "/opt/mpv"},
        SettingCase{"Temp", Text("Temp", kTemp), kTemp, Text("Temp", "/var/tmp/"), "/var/tmp/"},
        SettingCase{"ReadAhead", Dword("ReadAhead", 3), "1", Dword("ReadAhead", 0), "1"},
        SettingCase{"SkipFile", Byte("SkipFile", 0), "0", Byte("SkipFile", 1), "1"},
        SettingCase{"ShowAll", Byte("ShowAll", 1), "0", Byte("ShowAll", 0), "0"},
        SettingCase{"ShowName", Byte("ShowName", 0), "1", Byte("ShowName", 1), "1"},
        SettingCase{"ShowType", Byte("ShowType", 0), "0", Byte("ShowType", 1), "1"},
        SettingCase{"ShowPath", Byte("ShowPath", 0), "0", Byte("ShowPath", 1), "1"},
        SettingCase{"ShowCarry", Byte("ShowCarry", 0), "0", Byte("ShowCarry", 1), "1"},
        SettingCase{"ShowSize", Byte("ShowSize", 0), "0", Byte("ShowSize", 1), "1"},
        SettingCase{"ShowReady", Byte("ShowReady", 0), "0", Byte("ShowReady", 1), "1"},
        SettingCase{"RunString", Byte("RunString", 1), "0", Byte("RunString", 0), "0"}),
    CaseName());

}  // namespace
