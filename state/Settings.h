#pragma once
// The user's settings, kept under one registry subkey per program version.
#include <cstdint>
#include <string>

// The values the store keeps, as a set of their own, so that a set can be stored before it is used.
struct SettingsValues {
  std::string PlayerPath;
  std::string TempDir;
  int32_t ReadAhead = 0;
  int32_t SkipFile = 0;
  int32_t ShowAll = 0;
  int32_t ShowName = 0;
  int32_t ShowType = 0;
  int32_t ShowPath = 0;
  int32_t ShowMedium = 0;
  int32_t ShowSize = 0;
  int32_t ShowReady = 0;
  int32_t ShowArtist = 0;    // the tags' columns
  int32_t ShowTagTitle = 0;
  int32_t ShowLength = 0;
  int32_t ShowTapeName = 0;
  int32_t RunString = 0;
  // Room for the tape copies made ahead, in MiB; 0: a quarter of the temporary folder's free
  // space when a run starts.
  int32_t CopyRoomMB = 0;

  bool operator==(const SettingsValues&) const = default;
};

// The values in use before the settings are loaded.
SettingsValues StartSettings();
// The values a first run of a version stores.
SettingsValues FirstRunSettings();

enum class SettingsLoad {
  Read,    // read, or the defaults were put in use and stored on a first run
  NoHive,  // the base key could be neither created nor opened: the program runs on the defaults
};
SettingsLoad LoadSettings();
// Puts the defaults in use and stores them; false when they could not be stored.
bool WriteDefaultSettings();
// The settings in use.
SettingsValues CurrentSettings();
// Stores values in one write of the hive and only then puts them in use. When the write fails the
// user is told why, the settings in use stay as they were, and the result is false.
bool SaveSettings(const SettingsValues& values);
// Puts values in use and stores them, without a word when the write fails: for a value Lumbra
// found by itself (the mpv on PATH), which it finds again at the next start. Where the settings
// cannot be written, the start has said so once already.
void KeepFoundSettings(const SettingsValues& values);
