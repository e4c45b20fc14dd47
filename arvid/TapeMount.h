#pragma once
// Mounting a tape: the driver installed and opened with the drive parameters, the recorder chosen
// and powered, the tape identified, its catalogue opened and its positioning table handed to the
// driver. A driver still open from an earlier mount with the same cassette in the recorder is
// mounted quickly (identify, compare, catalogue and table); when that does not work out, the full
// mount follows at once, so the user never has to press Play twice. Runs on any thread, but only
// while nothing else uses the driver.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arvid/TapeDriver.h"

// What a mount leaves for later runs and for the way out. The TapeDriver a mount is given works
// on DriverHandle.
struct MountedDriver {
  int32_t DriverOpen = 0;
  int32_t DriverHandle = 0;
  uint32_t LastTapeId = 0;
  std::vector<uint8_t> PositionTable;  // empty when none
};

struct MountRequest {
  std::string TapeName;  // the catalogue's name, used only as one path component
  std::string MainDir;   // the Arvid main directory: the libraries' current folder while they mount
  std::vector<std::string> AvtDirs;  // catalogue folders, each ending with "/"
  std::string VcrName;
  std::array<uint8_t, kDriveParamsSize> DriveParams{};
};

// Shows one problem to the user (a box on the screen, from the mounting thread).
using MountReport = std::function<void(const std::string& text)>;

class TapeMount {
 public:
  TapeMount(TapeDriver& driver, const MountRequest& request, MountedDriver& mounted,
            MountReport report)
      : driver_(driver), request_(request), mounted_(mounted), report_(std::move(report)) {}

  // True when the tape is mounted with its catalogue open. A failed mount has told the user why
  // (once) and leaves the driver closed and no catalogue open.
  bool Run();
  // After a failed Run: the recorder holds no cassette, or another one than the tape's. Nothing is
  // wrong but the cassette, so the user has been told nothing: the caller asks for it.
  bool CassetteMissing() const { return cassetteMissing_; }

 private:
  bool QuickMount();
  bool QuickIdentify();
  bool FullMount();
  std::string PrepareRecorder();
  std::string IdentifyTape();
  std::string OpenCatalogueAndTable();
  std::string HandOverPositionTable(const std::string& avtPath);
  std::string CataloguePath() const;
  bool CloseAll();
  bool Fail(const std::string& problem);

  TapeDriver& driver_;
  const MountRequest& request_;
  MountedDriver& mounted_;
  MountReport report_;
  bool cassetteMissing_ = false;
};
