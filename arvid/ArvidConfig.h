#pragma once
// The Arvid software's own configuration, read once from its registry key (never written).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arvid/ArvidApi.h"

namespace platform { class Registry; }

inline constexpr const char* kArvidKey = "SOFTWARE\\KSI\\Arvid for Windows";

// Said once at start when the Arvid software is not installed: what still works, and how to get
// the tapes back.
inline constexpr const char* kArvidMissingText =
    "Arvid не установлен!\n\n"
    "Ленты недоступны: кнопка и меню лент выключены. Файлы с дисков добавляются в список и "
    "воспроизводятся как обычно.\n\n"
    "Чтобы слушать ленты, установите программу Arvid, или её имитацию командой "
    "«arvid-tape install ПАПКА» (см. man arvid-tape), и запустите Lumbra заново.";

// The limits of the fixed buffers the stored formats and the Arvid calls are built around.
constexpr std::size_t kPathBufferSize = 260;  // a path text holds at most 260 bytes
constexpr std::size_t kAvtDirEntrySize = 260;

struct ArvidConfig {
  std::string ArvidVersion;  // at most 15 bytes
  std::string ArvidMainDir;  // ends with the separator once read
  std::string AvtDir;        // ArvidMainDir + "AVT/"
  std::string VcrName;
  int32_t AvtDirStep = 1;
  uint32_t AvtDirCount = 1;  // capacity while being filled, then the number of entries
  std::vector<std::string> AvtDirs;  // AvtDirCount entries of capacity, each ending with the separator
  uint32_t TIMEOUT = 0;
  uint32_t RATE = 0;
  uint8_t PHASE = 0;
  uint8_t CHECKREC = 0;
  uint8_t LP = 0;
  uint8_t AUTOPHASE = 0;
  uint8_t COMPRESS = 0;
  uint8_t XOR_BLOCK_NUMBER = 0;
  uint8_t XOR_BLOCK_SIZE = 0;
  uint8_t XOR_ENABLE = 0;
  uint8_t RETRY_READ = 0;
};

// Reads the Arvid key of hive into config, whose folder list the caller has allocated. False
// (and the user told) when the key does not exist; whatever became of the single values, true
// otherwise.
bool ReadArvidConfig(platform::Registry& hive, ArvidConfig& config);

// The 16-byte drive parameter record handed to the driver, built from the configuration.
std::array<uint8_t, kDriveParamsSize> DriveParamsFrom(const ArvidConfig& config);
