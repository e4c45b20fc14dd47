#include "arvid/TapeDriver.h"

namespace {

// What the driver expects in its handle before AvdOpen replaces it.
constexpr uint32_t kOpenRequest = 0xB54A0007u;

}  // namespace

bool IsTapeLevelCode(int32_t code) {
  return code == arvidcode::kNotInstalled || code == arvidcode::kNoDriver ||
         code == arvidcode::kNoTapeMounted || code == arvidcode::kForeignTape ||
         code == arvidcode::kBadTapeHandle;
}

int32_t TapeDriver::Install() { return api_.AvdInstall(); }

int32_t TapeDriver::Open() {
  driver_ = static_cast<int32_t>(kOpenRequest);
  return api_.AvdOpen(0, &driver_);
}

void TapeDriver::CloseDriver() {
  api_.AvdClose(driver_);
  DeInstall();
}

void TapeDriver::DeInstall() { api_.AvdDeInstall(); }

bool TapeDriver::TapeIdentified() {
  int32_t flag = 0;
  api_.AvdIsTape(driver_, &flag);
  return flag == 1;
}

int32_t TapeDriver::Identify(int32_t mode) { return api_.AvdIdentify(driver_, mode); }

int32_t TapeDriver::GetTapeId(uint32_t* id) {
  TapeInfoRecord info{};
  const int32_t code = api_.AvdGetTape(driver_, info.data());
  if (code == arvidcode::kOk) *id = TapeIdOf(info);
  return code;
}

int32_t TapeDriver::GetHeadSector(uint32_t* sector) {
  TapeInfoRecord info{};
  const int32_t code = api_.AvdGetTape(driver_, info.data());
  if (code == arvidcode::kOk) *sector = HeadSectorOf(info);
  return code;
}

// The driver's record is read first, as it may keep bytes of its own; Lumbra's fields replace it.
int32_t TapeDriver::SetDriveParams(const std::array<uint8_t, kDriveParamsSize>& params) {
  std::array<uint8_t, kDriveParamsSize> record{};
  api_.AvdGetCDPB(driver_, record.data());
  record = params;
  return api_.AvdSetCDPB(driver_, record.data());
}

int32_t TapeDriver::SetRecorder(const std::string& deckFolder) {
  return api_.AvdSetVCR(driver_, deckFolder.c_str());
}

int32_t TapeDriver::PowerOn() { return api_.AvdPowerOn(driver_, 1); }

int32_t TapeDriver::ResetTape() { return api_.AvdResetTape(driver_); }

int32_t TapeDriver::OpenCatalogue(const std::string& avtPath) {
  return api_.AvdOpenTape(avtPath.c_str(), &tape_);
}

void TapeDriver::CloseCatalogue() {
  if (tape_ != 0) api_.AvdCloseTape(&tape_);
  tape_ = 0;
}

uint32_t TapeDriver::PositionTableLength() {
  uint32_t length = 0;
  api_.AvdGetPTLength(driver_, &length);
  return length;
}

int32_t TapeDriver::SetPositionTable(std::vector<uint8_t>& table) {
  return api_.AvdSetPT(driver_, table.data());
}

int32_t TapeDriver::Search(const std::string& tapePath, TapeFileEntry* entry) {
  TapeFileRecord record{};
  const int32_t code = api_.AvdSearchPath(tape_, tapePath.c_str(), record.data());
  if (code == arvidcode::kOk) *entry = DecodeTapeFileRecord(record);
  return code;
}

// The statistics are cleared first, so a library that fills only some fields, or none on an
// error, never hands on the counts of an earlier call.
SectorRead TapeDriver::Read(void* buffer, uint32_t firstSector, uint32_t count) {
  SectorRead read;
  read.Code = api_.AvdRead(driver_, buffer, firstSector, count, 0, &read.Stats);
  return read;
}

void TapeDriver::ReadEnd() { api_.AvdReadEnd(driver_, 0); }
