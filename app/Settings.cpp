#include "app/Settings.h"

#include <cstring>
#include <vector>

#include "app/GlobalState.h"
#include "platform/MessageBox.h"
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
  int32_t SettingsValues::*stored;
  int32_t GlobalState::*used;
};

// The order in which the values are written.
constexpr Flag kFlags[] = {
    {"SkipFile", &SettingsValues::SkipFile, &GlobalState::SkipFile},
    {"ShowAll", &SettingsValues::ShowAll, &GlobalState::ShowAll},
    {"ShowName", &SettingsValues::ShowName, &GlobalState::ShowName},
    {"ShowType", &SettingsValues::ShowType, &GlobalState::ShowType},
    {"ShowPath", &SettingsValues::ShowPath, &GlobalState::ShowPath},
    {"ShowCarry", &SettingsValues::ShowCarry, &GlobalState::ShowCarry},
    {"ShowSize", &SettingsValues::ShowSize, &GlobalState::ShowSize},
    {"ShowReady", &SettingsValues::ShowReady, &GlobalState::ShowReady},
    {"RunString", &SettingsValues::RunString, &GlobalState::RunString},
};

void PutInUse(const SettingsValues& values) {
  Global.WinAmpPath = values.WinAmpPath;
  Global.TempDir = values.TempDir;
  Global.ReadAhead = values.ReadAhead;
  for (const Flag& flag : kFlags) Global.*flag.used = values.*flag.stored;
}

// The settings a version starts with; the temporary folder is the system's, put in use before.
SettingsValues Defaults() {
  SettingsValues values;
  values.TempDir = Global.TempDir;
  values.ReadAhead = 3;
  values.ShowAll = 1;
  values.RunString = 1;
  return values;
}

// All twelve values go in one write of the hive, so a save is one atomic replacement of the file.
bool WriteAllValues(const std::string& key, const SettingsValues& settings, std::string* why) {
  std::vector<platform::RegValue> values = {Text("WinAmp", settings.WinAmpPath),
                                            Text("Temp", settings.TempDir),
                                            Dword("ReadAhead", settings.ReadAhead)};
  for (const Flag& flag : kFlags) values.push_back(FlagByte(flag.name, settings.*flag.stored));
  return RegistryRoot().SetValues(key, values, why);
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

bool WriteDefaultSettings() {
  const SettingsValues defaults = Defaults();
  PutInUse(defaults);
  return WriteAllValues(Global.SettingsKey, defaults, nullptr);
}

int LoadSettings() {
  const std::string baseKey = Global.SettingsKey;
  if (!RegistryRoot().CreateKey(baseKey)) {
    // Without a usable hive the program still runs as a first run would: the values it starts
    // with before loading are not settings (a read-ahead of 0 would never let a copy go).
    PutInUse(Defaults());
    return 1;
  }
  DeleteOtherVersions(baseKey);
  Global.SettingsKey = baseKey + Global.VersionText;
  // Defaults that could not be stored stay in use: reading the values back would find none of them.
  if (!RegistryRoot().KeyExists(Global.SettingsKey) && !WriteDefaultSettings()) return 0;
  ReadAllValues(Global.SettingsKey);
  return 0;
}

SettingsValues CurrentSettings() {
  SettingsValues values;
  values.WinAmpPath = Global.WinAmpPath;
  values.TempDir = Global.TempDir;
  values.ReadAhead = Global.ReadAhead;
  for (const Flag& flag : kFlags) values.*flag.stored = Global.*flag.used;
  return values;
}

bool SaveSettings(const SettingsValues& values) {
  std::string why;
  if (!WriteAllValues(Global.SettingsKey, values, &why)) {
    platform::ShowMessageBox("Настройки не сохранены: " + why + ".", "Ошибка!", platform::Buttons::Ok);
    return false;
  }
  PutInUse(values);
  return true;
}
