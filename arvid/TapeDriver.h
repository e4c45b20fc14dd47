#pragma once
// Lumbra's one way to the tape software: the bound entry points behind calls with typed results.
// It keeps the driver's and the catalogue's handles where the caller says (the play state's, so
// that they outlive one run), hides the value the driver wants before AvdOpen, clears the read
// statistics before every read and decodes every record. Each call returns the library's code,
// 0 for success.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arvid/ArvidApi.h"
#include "arvid/TapeRecords.h"

namespace arvidcode {
constexpr int32_t kOk = 0;
constexpr int32_t kNotInstalled = 1;
constexpr int32_t kNoDriver = 2;
constexpr int32_t kNoTapeMounted = 4;
constexpr int32_t kNothingReadable = 10;  // the recorder holds no cassette
// AvdIdentify's answer when the tape it finds was identified before; a quick mount takes it.
constexpr int32_t kIdentifiedBefore = 5;
constexpr int32_t kForeignTape = 11;
constexpr int32_t kPartialRead = 27;
constexpr int32_t kBadTapeHandle = 256;
// AvdSetPT's answer when the table is not that of the cassette in the recorder, among others.
constexpr int32_t kBadPositioningTable = 261;
}  // namespace arvidcode

// A code that says the tape or the driver as a whole is gone, not that one file cannot be read:
// every further file of the run would fail the same way.
bool IsTapeLevelCode(int32_t code);

struct SectorRead {
  int32_t Code = 0;
  ReadStats Stats{};
};

class TapeDriver {
 public:
  TapeDriver(const ArvidApi& api, int32_t& driverHandle, int32_t& tapeHandle)
      : api_(api), driver_(driverHandle), tape_(tapeHandle) {}

  int32_t Install();
  int32_t Open();
  // AvdClose, then AvdDeInstall: the way every failed mount after AvdOpen leaves.
  void CloseDriver();
  void DeInstall();

  // True when the driver still holds an identified tape from an earlier mount.
  bool TapeIdentified();
  int32_t Identify(int32_t mode);
  int32_t GetTapeId(uint32_t* id);
  // Where the recorder's head stands on the tape in it.
  int32_t GetHeadSector(uint32_t* sector);
  int32_t SetDriveParams(const std::array<uint8_t, kDriveParamsSize>& params);
  int32_t SetRecorder(const std::string& deckFolder);
  int32_t PowerOn();
  int32_t ResetTape();

  int32_t OpenCatalogue(const std::string& avtPath);
  // Closes the catalogue when one is open; the handle becomes 0.
  void CloseCatalogue();
  uint32_t PositionTableLength();
  int32_t SetPositionTable(std::vector<uint8_t>& table);

  int32_t Search(const std::string& tapePath, TapeFileEntry* entry);
  SectorRead Read(void* buffer, uint32_t firstSector, uint32_t count);
  void ReadEnd();

 private:
  const ArvidApi& api_;
  int32_t& driver_;
  int32_t& tape_;
};
