/*
 * Fills an ArvidConfig from the registry and packs part of it into the driver's parameter record.
 * The read goes from the Arvid key to its first subkey, the version, then to the values there and
 * to the AVT subkey, whose own subkey names are the tape folders. Single values that cannot be
 * read keep what the config already held; only a missing Arvid key makes the read fail.
 */
#include "arvid/ArvidConfig.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr std::size_t kVersionLength = 15;

// A raw read into the field's own memory: a value absent or larger than the field is not taken.
template <typename T>
void ReadRaw(platform::Registry& hive, const std::string& key, const char* name, T& field) {
  // size carries the field's capacity in, so a four-byte value does not fit a uint8_t field, which
  // then keeps its default.
  uint32_t size = sizeof field;
  hive.QueryValue(key, name, &field, &size);
}

void ReadText(platform::Registry& hive, const std::string& key, const char* name,
              std::string& text) {
  // The extra zeroed byte and strnlen cover a stored text that has no terminator; bytes after the
  // first zero are dropped.
  char buffer[kPathBufferSize + 1] = {};
  uint32_t size = kPathBufferSize;
  if (hive.QueryValue(key, name, buffer, &size)) text.assign(buffer, strnlen(buffer, size));
}

void EnsureTrailingSeparator(std::string& path) {
  // An empty path becomes "/"; one that already ends with the separator is unchanged.
  if (path.empty() || path.back() != '/') path += '/';
}

// The Arvid software writes folder paths with "*" in place of the separator.
std::string FolderFromSubkeyName(std::string name) {
  // "*MUSIC*AVT" becomes "/MUSIC/AVT/".
  std::replace(name.begin(), name.end(), '*', '/');
  EnsureTrailingSeparator(name);
  return name;
}

// The folder list grows by AvtDirStep entries whenever it is full, so one spare entry remains.
void ReadAvtDirs(platform::Registry& hive, const std::string& avtKey, ArvidConfig& config) {
  uint32_t index = 0;
  while (auto name = hive.SubkeyName(avtKey, index)) {
    // A name of 260 bytes or more ends the list; the subkeys after it are not read.
    if (name->size() >= kAvtDirEntrySize) break;  // the entry has room for 259 bytes and the end
    config.AvtDirs[index] = FolderFromSubkeyName(*name);
    ++index;
    // With count and step both 1 and two folders, the count goes 1, 2, 3 while filling, then is
    // set to 2; the vector keeps its third, empty entry, so loops must go by AvtDirCount.
    if (index == config.AvtDirCount) {
      config.AvtDirCount += config.AvtDirStep;
      config.AvtDirs.resize(config.AvtDirCount);
    }
  }
  config.AvtDirCount = index;
}

void ReadDriveValues(platform::Registry& hive, const std::string& key, ArvidConfig& config) {
  ReadRaw(hive, key, "RETRY_READ", config.RETRY_READ);
  ReadRaw(hive, key, "TIMEOUT", config.TIMEOUT);
  ReadRaw(hive, key, "RATE", config.RATE);
  ReadRaw(hive, key, "PHASE", config.PHASE);
  ReadRaw(hive, key, "CHECKREC", config.CHECKREC);
  ReadRaw(hive, key, "LP", config.LP);
  ReadRaw(hive, key, "AUTOPHASE", config.AUTOPHASE);
  ReadRaw(hive, key, "COMPRESS", config.COMPRESS);
  ReadRaw(hive, key, "XOR_BLOCK_NUMBER", config.XOR_BLOCK_NUMBER);
  ReadRaw(hive, key, "XOR_BLOCK_SIZE", config.XOR_BLOCK_SIZE);
  ReadRaw(hive, key, "XOR_ENABLE", config.XOR_ENABLE);
  ReadText(hive, key, "VCR", config.VcrName);
}

}  // namespace

bool ReadArvidConfig(platform::Registry& hive, ArvidConfig& config) {
  const std::string arvidKey = kArvidKey;
  if (!hive.KeyExists(arvidKey)) {
    platform::ShowMessageBox(kArvidMissingText, "Ошибка!");
    return false;
  }
  const std::string version = hive.SubkeyName(arvidKey, 0).value_or("");
  // Only the stored version is cut to 15 bytes; the key path below needs the whole subkey name.
  config.ArvidVersion = platform::CutUtf8(version, kVersionLength);
  // With no version subkey the values are read from the Arvid key itself.
  const std::string versionKey = version.empty() ? arvidKey : arvidKey + "\\" + version;

  ReadText(hive, versionKey, "MAINDIRECTORY", config.ArvidMainDir);
  config.ArvidMainDir = platform::AbsolutePath(config.ArvidMainDir);
  EnsureTrailingSeparator(config.ArvidMainDir);
  config.AvtDir = config.ArvidMainDir + "AVT/";
  ReadDriveValues(hive, versionKey, config);

  const std::string avtKey = versionKey + "\\AVT";
  if (!hive.KeyExists(avtKey)) {
    // The count still holds the starting capacity here, and would otherwise announce folders that
    // were never read.
    config.AvtDirCount = 0;
    return true;
  }
  ReadAvtDirs(hive, avtKey, config);
  return true;
}

std::array<uint8_t, kDriveParamsSize> DriveParamsFrom(const ArvidConfig& config) {
  std::array<uint8_t, kDriveParamsSize> record{};
  // TIMEOUT and RATE go in as their low 16 bits, low byte first: 300 (0x012C) gives 0x2C, 0x01.
  // Higher bits are dropped.
  record[0] = config.TIMEOUT & 0xFF;
  record[1] = (config.TIMEOUT >> 8) & 0xFF;
  record[2] = config.RATE & 0xFF;
  record[3] = (config.RATE >> 8) & 0xFF;
  record[4] = config.PHASE;
  record[5] = config.CHECKREC;
  record[6] = config.LP;
  record[7] = config.AUTOPHASE;
  record[8] = config.COMPRESS;
  record[9] = config.XOR_ENABLE;
  // The block size comes before the block number, unlike in the struct. Bytes 12 to 15 stay zero.
  record[10] = config.XOR_BLOCK_SIZE;
  record[11] = config.XOR_BLOCK_NUMBER;
  return record;
}
