#include "arvid/ArvidConfig.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/GlobalState.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr std::size_t kVersionLength = 15;

// A raw read into the field's own memory: a value absent or larger than the field is not taken.
template <typename T>
void ReadRaw(const std::string& key, const char* name, T& field) {
  uint32_t size = sizeof field;
  RegistryRoot().QueryValue(key, name, &field, &size);
}

void ReadText(const std::string& key, const char* name, std::string& text) {
  char buffer[kPathBufferSize + 1] = {};
  uint32_t size = kPathBufferSize;
  if (RegistryRoot().QueryValue(key, name, buffer, &size)) text.assign(buffer, strnlen(buffer, size));
}

void EnsureTrailingSeparator(std::string& path) {
  if (path.empty() || path.back() != '/') path += '/';
}

// The Arvid software writes folder paths with "*" in place of the separator.
std::string FolderFromSubkeyName(std::string name) {
  std::replace(name.begin(), name.end(), '*', '/');
  EnsureTrailingSeparator(name);
  return name;
}

// The folder list grows by AvtDirStep entries whenever it is full, so one spare entry remains.
void ReadAvtDirs(const std::string& avtKey) {
  uint32_t index = 0;
  while (auto name = RegistryRoot().SubkeyName(avtKey, index)) {
    if (name->size() >= kAvtDirEntrySize) break;  // the entry has room for 259 bytes and the end
    Global.AvtDirs[index] = FolderFromSubkeyName(*name);
    ++index;
    if (index == Global.AvtDirCount) {
      Global.AvtDirCount += Global.AvtDirStep;
      Global.AvtDirs.resize(Global.AvtDirCount);
    }
  }
  Global.AvtDirCount = index;
}

void ReadDriveValues(const std::string& key) {
  ReadRaw(key, "RETRY_READ", Global.RETRY_READ);
  ReadRaw(key, "TIMEOUT", Global.TIMEOUT);
  ReadRaw(key, "RATE", Global.RATE);
  ReadRaw(key, "PHASE", Global.PHASE);
  ReadRaw(key, "CHECKREC", Global.CHECKREC);
  ReadRaw(key, "LP", Global.LP);
  ReadRaw(key, "AUTOPHASE", Global.AUTOPHASE);
  ReadRaw(key, "COMPRESS", Global.COMPRESS);
  ReadRaw(key, "XOR_BLOCK_NUMBER", Global.XOR_BLOCK_NUMBER);
  ReadRaw(key, "XOR_BLOCK_SIZE", Global.XOR_BLOCK_SIZE);
  ReadRaw(key, "XOR_ENABLE", Global.XOR_ENABLE);
  ReadText(key, "VCR", Global.VcrName);
}

}  // namespace

int ReadArvidConfig() {
  const std::string arvidKey = kArvidKey;
  if (!RegistryRoot().KeyExists(arvidKey)) {
    platform::ShowMessageBox("Arvid не установлен!", "Ошибка!");
    Global.ArvidMissing = 1;
    return 1;
  }
  const std::string version = RegistryRoot().SubkeyName(arvidKey, 0).value_or("");
  Global.ArvidVersion = platform::CutUtf8(version, kVersionLength);
  // With no version subkey the values are read from the Arvid key itself.
  const std::string versionKey = version.empty() ? arvidKey : arvidKey + "\\" + version;

  ReadText(versionKey, "MAINDIRECTORY", Global.ArvidMainDir);
  Global.ArvidMainDir = platform::AbsolutePath(Global.ArvidMainDir);
  EnsureTrailingSeparator(Global.ArvidMainDir);
  Global.AvtDir = Global.ArvidMainDir + "AVT/";
  ReadDriveValues(versionKey);

  const std::string avtKey = versionKey + "\\AVT";
  if (!RegistryRoot().KeyExists(avtKey)) {
    Global.AvtDirCount = 0;
    return 0;
  }
  ReadAvtDirs(avtKey);
  return 0;
}

std::array<uint8_t, kDriveParamsSize> DriveParamsFromConfig() {
  std::array<uint8_t, kDriveParamsSize> record{};
  record[0] = Global.TIMEOUT & 0xFF;
  record[1] = (Global.TIMEOUT >> 8) & 0xFF;
  record[2] = Global.RATE & 0xFF;
  record[3] = (Global.RATE >> 8) & 0xFF;
  record[4] = Global.PHASE;
  record[5] = Global.CHECKREC;
  record[6] = Global.LP;
  record[7] = Global.AUTOPHASE;
  record[8] = Global.COMPRESS;
  record[9] = Global.XOR_ENABLE;
  record[10] = Global.XOR_BLOCK_SIZE;
  record[11] = Global.XOR_BLOCK_NUMBER;
  return record;
}
