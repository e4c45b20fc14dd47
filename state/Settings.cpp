#include "state/Settings.h"

#include <cstring>
#include <variant>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "state/GlobalState.h"

namespace {

using platform::RegType;

// What a column of the table may hold besides a plain number or text.
struct SystemTemp {};  // the system's temporary folder
struct ValueInUse {};        // whatever the setting holds at the time
using SettingValue = std::variant<int32_t, const char*, SystemTemp, ValueInUse>;

enum class Stored { Text, Dword, LowByte };

using SettingField = std::variant<std::string SettingsValues::*, int32_t SettingsValues::*>;

struct Setting {
  const char* name;
  Stored stored;
  SettingField field;
  SettingValue firstRun;  // written by the first run of a version
  SettingValue absent;    // taken when the value is not stored, or does not fit
  SettingValue atStart;   // in use before the settings are read
};

// Every setting, in the order the values are written.
const Setting kSettings[] = {
    // name        stored           field                         first run     absent        at start
    {"WinAmp",    Stored::Text,    &SettingsValues::PlayerPath, "",           ValueInUse{}, ""},
    {"Temp",      Stored::Text,    &SettingsValues::TempDir,    SystemTemp{}, SystemTemp{}, SystemTemp{}},
    {"ReadAhead", Stored::Dword,   &SettingsValues::ReadAhead,  3,            1,            0},
    {"SkipFile",  Stored::LowByte, &SettingsValues::SkipFile,   0,            0,            0},
    {"ShowAll",   Stored::LowByte, &SettingsValues::ShowAll,    1,            0,            1},
    {"ShowName",  Stored::LowByte, &SettingsValues::ShowName,   0,            1,            0},
    {"ShowType",  Stored::LowByte, &SettingsValues::ShowType,   0,            0,            0},
    {"ShowPath",  Stored::LowByte, &SettingsValues::ShowPath,   0,            0,            0},
    {"ShowCarry", Stored::LowByte, &SettingsValues::ShowMedium,  0,            0,            0},
    {"ShowSize",  Stored::LowByte, &SettingsValues::ShowSize,   0,            0,            0},
    {"ShowReady", Stored::LowByte, &SettingsValues::ShowReady,  0,            0,            0},
    {"RunString", Stored::LowByte, &SettingsValues::RunString,  1,            0,            1},
    {"ShowArtist",   Stored::LowByte, &SettingsValues::ShowArtist,   0,         0,            0},
    {"ShowTagTitle", Stored::LowByte, &SettingsValues::ShowTagTitle, 0,         0,            0},
    {"ShowLength",   Stored::LowByte, &SettingsValues::ShowLength,   1,         1,            1},
    {"ShowTapeName", Stored::LowByte, &SettingsValues::ShowTapeName, 1,       1,            1},
    {"CopyRoom",  Stored::Dword,   &SettingsValues::CopyRoomMB, 0,            0,            0},
};

// Puts a column's value into the setting's field of values.
void Assign(SettingsValues& values, const Setting& setting, const SettingValue& value) {
  if (std::holds_alternative<ValueInUse>(value)) return;
  if (auto text = std::get_if<std::string SettingsValues::*>(&setting.field)) {
    values.**text = std::holds_alternative<SystemTemp>(value) ? platform::TempPath()
                                                                    : std::get<const char*>(value);
  } else {
    values.*std::get<int32_t SettingsValues::*>(setting.field) = std::get<int32_t>(value);
  }
}

SettingsValues Column(SettingValue Setting::*column) {
  SettingsValues values;
  for (const Setting& setting : kSettings) Assign(values, setting, setting.*column);
  return values;
}

// Reads a text value of at most kPathBufferSize bytes (terminator included).
bool ReadText(const std::string& key, const char* name, std::string& text) {
  char buffer[kPathBufferSize + 1] = {};
  uint32_t size = kPathBufferSize;
  if (!RegistryRoot().QueryValue(key, name, buffer, &size)) return false;
  text.assign(buffer, strnlen(buffer, size));
  return true;
}

// Reads raw bytes into the number, up to its size: a stored byte is the number's low byte.
bool ReadNumber(const std::string& key, const char* name, int32_t& number) {
  int32_t read = 0;
  uint32_t size = sizeof read;
  if (!RegistryRoot().QueryValue(key, name, &read, &size)) return false;
  number = read;
  return true;
}

bool ReadStored(const std::string& key, const Setting& setting, SettingsValues& values) {
  if (auto text = std::get_if<std::string SettingsValues::*>(&setting.field))
    return ReadText(key, setting.name, values.**text);
  return ReadNumber(key, setting.name, values.*std::get<int32_t SettingsValues::*>(setting.field));
}

// What a stored value means beyond itself: a read-ahead of 0 would never let a copy go, and an
// empty temporary folder is the system's.
void ApplyReadingRules(SettingsValues& values) {
  if (values.ReadAhead == 0) values.ReadAhead = 1;
  if (values.TempDir.empty()) values.TempDir = platform::TempPath();
  values.TempDir = platform::AbsolutePath(values.TempDir);
}

void ReadAllValues(const std::string& key) {
  SettingsValues values = Global.Settings;
  for (const Setting& setting : kSettings)
    if (!ReadStored(key, setting, values)) Assign(values, setting, setting.absent);
  ApplyReadingRules(values);
  Global.Settings = values;
}

platform::RegValue AsStored(const Setting& setting, const SettingsValues& values) {
  if (auto text = std::get_if<std::string SettingsValues::*>(&setting.field)) {
    const std::string& value = values.**text;
    std::vector<uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return {setting.name, RegType::Sz, std::move(bytes)};
  }
  const int32_t number = values.*std::get<int32_t SettingsValues::*>(setting.field);
  if (setting.stored == Stored::LowByte)
    return {setting.name, RegType::Binary, {static_cast<uint8_t>(number & 0xFF)}};
  std::vector<uint8_t> bytes(sizeof number);
  std::memcpy(bytes.data(), &number, sizeof number);
  return {setting.name, RegType::Dword, std::move(bytes)};
}

// All the values go in one write of the hive, so a save is one atomic replacement of the file.
bool WriteAllValues(const std::string& key, const SettingsValues& values, std::string* why) {
  std::vector<platform::RegValue> stored;
  for (const Setting& setting : kSettings) stored.push_back(AsStored(setting, values));
  return RegistryRoot().SetValues(key, stored, why);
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

// Told once per start, in the words of a failed save: the program goes on with the values in use.
void TellNotSaved(const std::string& why) {
  platform::ShowMessageBox("Настройки не сохранены: " + why + ".", "Ошибка!", platform::Buttons::Ok);
}

bool StoreFirstRunSettings(std::string* why) {
  const SettingsValues defaults = FirstRunSettings();
  Global.Settings = defaults;
  return WriteAllValues(Global.SettingsKey, defaults, why);
}

}  // namespace

SettingsValues StartSettings() { return Column(&Setting::atStart); }

SettingsValues FirstRunSettings() { return Column(&Setting::firstRun); }

bool WriteDefaultSettings() { return StoreFirstRunSettings(nullptr); }

SettingsLoad LoadSettings() {
  const std::string baseKey = Global.SettingsKey;
  std::string why;
  if (!RegistryRoot().CreateKey(baseKey, &why)) {
    // Without a usable hive the program still runs as a first run would: the values it starts
    // with before loading are not settings (a read-ahead of 0 would never let a copy go).
    Global.Settings = FirstRunSettings();
    TellNotSaved(why);
    return SettingsLoad::NoHive;
  }
  DeleteOtherVersions(baseKey);
  Global.SettingsKey = baseKey + Global.VersionText;
  if (!RegistryRoot().KeyExists(Global.SettingsKey)) {
    // Defaults that could not be stored stay in use: reading the values back would find none of
    // them.
    if (!StoreFirstRunSettings(&why)) TellNotSaved(why);
    return SettingsLoad::Read;
  }
  ReadAllValues(Global.SettingsKey);
  return SettingsLoad::Read;
}

SettingsValues CurrentSettings() { return Global.Settings; }

bool SaveSettings(const SettingsValues& values) {
  std::string why;
  if (!WriteAllValues(Global.SettingsKey, values, &why)) {
    TellNotSaved(why);
    return false;
  }
  Global.Settings = values;
  return true;
}

void KeepFoundSettings(const SettingsValues& values) {
  Global.Settings = values;
  WriteAllValues(Global.SettingsKey, values, nullptr);
}
