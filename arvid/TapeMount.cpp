#include "arvid/TapeMount.h"

#include <filesystem>
#include <system_error>

#include "arvid/ArvidErrors.h"
#include "arvid/CatalogueFile.h"
#include "platform/Files.h"

namespace {

constexpr uint64_t kCatalogueLimit = 64ull << 20;

// A tape's name makes one file name in a catalogue folder, and nothing else.
bool IsUsableTapeName(const std::string& name) {
  return platform::IsSafeComponent(name) && platform::IsSafeComponent(name + std::string(kCatalogueExtension)) &&
         name.find('\\') == std::string::npos;
}

// The recorder is empty, or the table handed over belongs to another cassette than the one in it.
bool SaysNoCassette(int32_t code) { return code == arvidcode::kNothingReadable || code == arvidcode::kNoTapeMounted; }
bool SaysAnotherCassette(int32_t code) {
  return code == arvidcode::kBadPositioningTable || code == arvidcode::kForeignTape;
}

// The text of a failed call, empty for success.
std::string Problem(int32_t code) { return code == arvidcode::kOk ? std::string() : ArvidErrorText(code); }

// The libraries find their own files from their folder while they mount; every path of Lumbra is
// absolute, so no other thread's file moves meanwhile.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    saved_ = std::filesystem::current_path(error);
    if (!error) std::filesystem::current_path(folder, error);
    if (error) saved_.clear();
  }
  ~InFolder() {
    std::error_code error;
    if (!saved_.empty()) std::filesystem::current_path(saved_, error);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace

bool TapeMount::Run() {
  const InFolder inMainDir(request_.MainDir);
  if (driver_.TapeIdentified() && QuickMount()) return true;
  if (!FullMount()) return false;
  mounted_.DriverOpen = 1;
  return true;
}

// Whatever goes wrong here is no failure yet: the full mount starts from the beginning and tells
// the user only what it finds itself.
bool TapeMount::QuickMount() {
  uint32_t id = 0;
  if (!QuickIdentify() || driver_.GetTapeId(&id) != arvidcode::kOk || id != mounted_.LastTapeId ||
      !OpenCatalogueAndTable().empty())
    return CloseAll();
  mounted_.DriverOpen = 1;
  return true;
}

bool TapeMount::QuickIdentify() {
  for (int32_t mode : {0, 1}) {
    const int32_t code = driver_.Identify(mode);
    if (code == arvidcode::kOk || code == arvidcode::kIdentifiedBefore) return true;
  }
  return false;
}

bool TapeMount::FullMount() {
  cassetteMissing_ = false;  // what the quick mount found is looked at again
  if (const int32_t code = driver_.Install()) {
    report_(ArvidErrorText(code));
    return false;
  }
  if (const int32_t code = driver_.Open()) {
    report_(ArvidErrorText(code));
    driver_.DeInstall();
    return false;
  }
  std::string problem = PrepareRecorder();
  if (problem.empty()) problem = IdentifyTape();
  if (problem.empty()) problem = OpenCatalogueAndTable();
  return problem.empty() || Fail(problem);
}

std::string TapeMount::PrepareRecorder() {
  std::string problem = Problem(driver_.SetDriveParams(request_.DriveParams));
  if (problem.empty()) problem = Problem(driver_.SetRecorder(request_.VcrName));
  if (problem.empty()) problem = Problem(driver_.PowerOn());
  if (problem.empty()) problem = Problem(driver_.ResetTape());
  return problem;
}

std::string TapeMount::IdentifyTape() {
  if (driver_.Identify(0) != arvidcode::kOk) {
    if (const int32_t code = driver_.Identify(1)) {
      cassetteMissing_ = SaysNoCassette(code);
      return ArvidErrorText(code);
    }
  }
  return Problem(driver_.GetTapeId(&mounted_.LastTapeId));
}

std::string TapeMount::OpenCatalogueAndTable() {
  if (!IsUsableTapeName(request_.TapeName))
    return "Имя ленты \"" + request_.TapeName + "\" не годится для имени файла оглавления.";
  const std::string path = CataloguePath();
  if (const int32_t code = driver_.OpenCatalogue(path)) return ArvidErrorText(code);
  std::string problem = HandOverPositionTable(path);
  // The recorder may have changed its cassette for the catalogue's (an auto-loader does): the
  // tape now in it is the one that was mounted.
  if (problem.empty()) problem = Problem(driver_.GetTapeId(&mounted_.LastTapeId));
  return problem;
}

std::string TapeMount::HandOverPositionTable(const std::string& avtPath) {
  const uint32_t length = driver_.PositionTableLength();
  const std::optional<std::string> catalogue = platform::ReadWholeFile(avtPath, kCatalogueLimit);
  if (!catalogue) return "Оглавление " + avtPath + " не читается.";
  const TableLocation where = LocatePositionTable(*catalogue, length);
  if (!where.Found()) return "Оглавление " + avtPath + ": " + where.Problem + ".";
  const auto* table = reinterpret_cast<const uint8_t*>(catalogue->data()) + where.Offset;
  mounted_.PositionTable.assign(table, table + length);
  const int32_t code = driver_.SetPositionTable(mounted_.PositionTable);
  cassetteMissing_ = SaysAnotherCassette(code);
  return Problem(code);
}

std::string TapeMount::CataloguePath() const {
  return CataloguePathIn(request_.AvtDirs, request_.TapeName);
}

bool TapeMount::CloseAll() {
  driver_.CloseCatalogue();
  driver_.CloseDriver();
  mounted_.DriverOpen = 0;
  mounted_.PositionTable.clear();
  return false;
}

bool TapeMount::Fail(const std::string& problem) {
  if (!cassetteMissing_) report_(problem);
  return CloseAll();
}
