/*
 * Mounts a tape on a thread of its own, then looks up where the wanted files begin and where the
 * head stands. Job and results pass through PlayState: the run fills in the job, starts the
 * thread, polls the result on its passes, and joins before it uses what was found. For a tape
 * already in the deck the same lookups work without a mount.
 */
#include "playback/TapeMountWorker.h"

#include "arvid/ArvidConfig.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "playback/PlayState.h"
#include "state/GlobalState.h"

namespace {

platform::JoinableThread mountThread;

void ShowMountProblem(const std::string& text) { platform::ShowMessageBox(text, "Ошибка!"); }

std::vector<uint32_t> FirstSectorsWith(TapeDriver& driver, const std::vector<std::string>& paths) {
  // One entry per path, since callers match them to rows by index: when the second of three is not
  // found, the result is {a, 0, c}.
  std::vector<uint32_t> sectors(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    TapeFileEntry entry;
    if (driver.Search(paths[i], &entry) == arvidcode::kOk) sectors[i] = entry.FirstSector;
  }
  return sectors;
}

uint32_t HeadSectorWith(TapeDriver& driver) {
  uint32_t sector = 1;
  return driver.GetHeadSector(&sector) == arvidcode::kOk ? sector : 1;
}

MountOutcome OutcomeOf(bool mounted, const TapeMount& mount) {
  if (mounted) return MountDone;
  // Decides whether the run asks for the cassette and plays on, or ends.
  return mount.CassetteMissing() ? MountNoCassette : MountFailed;
}

}  // namespace

MountRequest MountRequestFor(const std::string& tapeName) {
  MountRequest request;
  request.TapeName = tapeName;
  request.MainDir = Global.Arvid.ArvidMainDir;
  // A count beyond the array's size takes the whole array and no more.
  request.AvtDirs.assign(Global.Arvid.AvtDirs.begin(),
                         Global.Arvid.AvtDirs.begin() + std::min<size_t>(Global.Arvid.AvtDirCount,
                                                                   Global.Arvid.AvtDirs.size()));
  request.VcrName = Global.Arvid.VcrName;
  request.DriveParams = DriveParamsFrom(Global.Arvid);
  return request;
}

void TapeMountWorker() {
  const MountRequest request = MountRequestFor(PlayState.MountTapeName);
  TapeDriver driver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle);
  TapeMount mount(driver, request, PlayState.Driver, ShowMountProblem);
  const bool mounted = mount.Run();
  if (mounted) {
    PlayState.MountSectors = FirstSectorsWith(driver, PlayState.MountPaths);
    PlayState.MountHeadSector = HeadSectorWith(driver);
  }
  PlayState.MountResult = OutcomeOf(mounted, mount);
}

std::vector<uint32_t> FirstSectorsOf(const std::vector<std::string>& paths) {
  TapeDriver driver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle);
  return FirstSectorsWith(driver, paths);
}

uint32_t HeadSectorNow() {
  TapeDriver driver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle);
  return HeadSectorWith(driver);
}

bool StartTapeMount(const std::string& tapeName, std::vector<std::string> paths) {
  PlayState.MountTapeName = tapeName;
  PlayState.MountPaths = std::move(paths);
  PlayState.MountSectors.clear();
  // Set before the start: after it, this could overwrite the result of a mount already ended, and
  // the run would wait forever.
  PlayState.MountResult = MountRunning;
  PlayState.MountStarted = 1;
  if (mountThread.Start(TapeMountWorker, kTapeMountStackBytes)) return true;
  PlayState.MountStarted = 0;
  return false;
}

void JoinFinishedTapeMount() {
  // Joining a mount still at work would hold up the pass, which meanwhile plays what is ready.
  if (PlayState.MountResult != MountRunning) mountThread.Join();
}
