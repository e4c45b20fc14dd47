#include "app/Settings.h"

#include <cstring>
#include <vector>

#include "app/GlobalState.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

using platform::RegType;

// Reads a text value of at most kPathBufferSize bytes (terminator included); false leaves text.
bool ReadText(const std::string& key, const char* name, std::string& text) {
  char buffer[kPathBufferSize + 1] = {};
  uint32_t size = kPathBufferSize;
  if (!RegistryRoot().QueryValue(key, name, buffer, &size)) return false;
  text.assign(buffer, strnlen(buffer, size));
  return true;
}

// Reads raw bytes into the int32, up to its size: a stored byte lands in the low byte.
bool ReadInt(const std::string& key, const char* name, int32_t& value) {
  uint32_t size = sizeof value;
  return RegistryRoot().QueryValue(key, name, &value, &size);
}

platform::RegValue Text(const char* name, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return {name, RegType::Sz, std::move(bytes)};
}

platform::RegValue Dword(const char* name, int32_t value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return {name, RegType::Dword, std::move(bytes)};
}

// A flag is stored as its low byte.
platform::RegValue FlagByte(const char* name, int32_t flag) {
  return {name, RegType::Binary, {static_cast<uint8_t>(flag & 0xFF)}};
}

struct Flag {
  const char* name;
  int32_t GlobalState::*field;
};

// The order in which the values are written.
constexpr Flag kFlags[] = {
    {"SkipFile", &GlobalState::SkipFile},   {"ShowAll", &GlobalState::ShowAll},
    {"ShowName", &GlobalState::ShowName},   {"ShowType", &GlobalState::ShowType},
    {"ShowPath", &GlobalState::ShowPath},   {"ShowCarry", &GlobalState::ShowCarry},
    {"ShowSize", &GlobalState::ShowSize},   {"ShowReady", &GlobalState::ShowReady},
    {"RunString", &GlobalState::RunString},
};

// All twelve values go in one write of the hive, so a save is one atomic replacement of the file.
void WriteAllValues(const std::string& key) {
  std::vector<platform::RegValue> values = {Text("WinAmp", Global.WinAmpPath),
                                            Text("Temp", Global.TempDir),
                                            Dword("ReadAhead", Global.ReadAhead)};
  for (const Flag& flag : kFlags) values.push_back(FlagByte(flag.name, Global.*flag.field));
  RegistryRoot().SetValues(key, values);
}

// Settings of other versions are removed; the walk asks again at the same index after a delete,
// because the following subkeys move down by one.
void DeleteOtherVersions(const std::string& baseKey) {
  uint32_t index = 0;
  while (auto name = RegistryRoot().SubkeyName(baseKey, index)) {
    if (*name == Global.VersionText) {
      ++index;
    } else if (!RegistryRoot().DeleteKey(baseKey + *name)) {
      ++index;
    }
  }
}

void ReadFlagOrSet(const std::string& key, const char* name, int32_t& flag, int32_t fallback) {
  if (!ReadInt(key, name, flag)) flag = fallback;
}

void ReadAllValues(const std::string& key) {
  ReadText(key, "WinAmp", Global.WinAmpPath);
  ReadInt(key, "ReadAhead", Global.ReadAhead);
  if (Global.ReadAhead == 0) Global.ReadAhead = 1;
  Global.SkipFile = 0;
  ReadInt(key, "SkipFile", Global.SkipFile);
  Global.ShowAll = 0;
  ReadInt(key, "ShowAll", Global.ShowAll);
  ReadFlagOrSet(key, "ShowName", Global.ShowName, 1);
  ReadFlagOrSet(key, "ShowType", Global.ShowType, 0);
  ReadFlagOrSet(key, "ShowPath", Global.ShowPath, 0);
  ReadFlagOrSet(key, "ShowCarry", Global.ShowCarry, 0);
  ReadFlagOrSet(key, "ShowSize", Global.ShowSize, 0);
  ReadFlagOrSet(key, "ShowReady", Global.ShowReady, 0);
  ReadFlagOrSet(key, "RunString", Global.RunString, 0);
  if (!ReadText(key, "Temp", Global.TempDir)) Global.TempDir.clear();
  if (Global.TempDir.empty()) Global.TempDir = platform::TempPath();
  Global.TempDir = platform::AbsolutePath(Global.TempDir);
}

}  // namespace

void WriteDefaultSettings() {
  const std::string& key = Global.SettingsKey;
  Global.WinAmpPath.clear();
  Global.ReadAhead = 3;
  Global.SkipFile = 0;
  Global.ShowAll = 1;
  Global.ShowName = Global.ShowType = Global.ShowPath = 0;
  Global.ShowCarry = Global.ShowSize = Global.ShowReady = 0;
  Global.RunString = 1;
  WriteAllValues(key);
}

int LoadSettings() {
  const std::string baseKey = Global.SettingsKey;
  if (!RegistryRoot().CreateKey(baseKey)) return 1;
  DeleteOtherVersions(baseKey);
  Global.SettingsKey = baseKey + Global.VersionText;
  if (!RegistryRoot().KeyExists(Global.SettingsKey)) WriteDefaultSettings();
  ReadAllValues(Global.SettingsKey);
  return 0;
}

void SaveSettings() { WriteAllValues(Global.SettingsKey); }
