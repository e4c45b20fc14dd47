#pragma once
// The process-wide variables every part of Lumbra reads or writes. Texts are UTF-8; the limits
// below are those of the fixed buffers the stored formats and the Arvid calls are built around.
#include <cstdint>
#include <string>
#include <vector>

#include "arvid/ArvidApi.h"
#include "platform/Module.h"
#include "winamp/WindowHandle.h"

constexpr std::size_t kPathBufferSize = 260;  // a path text holds at most 260 bytes
constexpr std::size_t kAvtDirEntrySize = 260;

struct GlobalState {
  // --- WinAmpLink
  std::string WinAmpVersion = "not found.";
  int32_t WinAmpMissing = 0;
  WindowHandle LaunchOwnerWnd = 0;
  WindowHandle WinAmpWnd = 0;

  // --- ArvidConfig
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

  // --- Settings
  std::string TempDir;
  std::string WinAmpPath;
  int32_t ShowName = 0;
  int32_t ShowType = 0;
  int32_t ShowPath = 0;
  int32_t ShowCarry = 0;
  int32_t ShowSize = 0;
  int32_t ShowReady = 0;
  int32_t ShowAll = 1;
  int32_t SkipFile = 0;
  int32_t RunString = 1;
  int32_t ReadAhead = 0;

  // --- ArvidApi
  platform::ModuleHandle hlModule = nullptr;
  platform::ModuleHandle llModule = nullptr;
  ArvidApi Api;

  // --- the rest
  int32_t ArvidMissing = 0;
  std::string SettingsKey = "SOFTWARE\\Tolvane\\Lumbra\\";
  std::string VersionText = "0.7b";
  int32_t TapeHandle = 0;
  std::string ProgramName = "Lumbra";
  std::string ListFileName;
  std::string ListFileNameCopy;
};

extern GlobalState Global;

// The registry hive behind RegistryRoot (HKEY_LOCAL_MACHINE): Lumbra's settings and the Arvid key.
namespace platform { class Registry; }
platform::Registry& RegistryRoot();
// Points RegistryRoot at another hive file (the default is the user's, see Registry).
void UseRegistryHive(const std::string& path);
