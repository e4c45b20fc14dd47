#pragma once
// The process-wide record every layer above the Arvid binding and the player link reads: the
// user's settings, the Arvid configuration and libraries, and the player's window. Texts are UTF-8.
#include <cstdint>
#include <string>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "state/Settings.h"
#include "player/PlayerHandle.h"

struct GlobalState {
  // --- the player link
  std::string PlayerVersion = "not found.";
  int32_t PlayerMissing = 0;
  PlayerHandle PlayerInUse = 0;

  ArvidConfig Arvid;
  ArvidModules Libraries;
  SettingsValues Settings = StartSettings();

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

// The player as the window's title and the About box name it: its own version text ("mpv
// 0.35.1"), or a word that none was found.
std::string PlayerShownName();
// The Arvid software as they name it ("Arvid 2.0"); empty when it is not installed.
std::string ArvidShownName();

// The registry hive behind RegistryRoot (HKEY_LOCAL_MACHINE): Lumbra's settings and the Arvid key.
namespace platform { class Registry; }
platform::Registry& RegistryRoot();
// Points RegistryRoot at another hive file (the default is the user's, see Registry).
void UseRegistryHive(const std::string& path);
