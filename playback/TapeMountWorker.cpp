/*
 * Mounts a tape on a background thread, with the name going in and the result coming out through
 * PlayState. The play run starts the mount, pumps messages until the result leaves MountRunning,
 * then joins the thread.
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

}  // namespace

MountRequest MountRequestFor(const std::string& tapeName) {
  MountRequest request;
  request.TapeName = tapeName;
  request.MainDir = Global.Arvid.ArvidMainDir;
  // The count is capped at the array's size, so the copied range cannot run past its end.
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
  const bool mounted = TapeMount(driver, request, PlayState.Driver, ShowMountProblem).Run();
  PlayState.MountResult = mounted ? MountDone : MountFailed;
}

bool StartTapeMount(const std::string& tapeName) {
  PlayState.MountTapeName = tapeName;
  // Set before the thread starts; set afterwards, it could overwrite the result of a mount that
  // had already finished.
  PlayState.MountResult = MountRunning;
  PlayState.MountStarted = 1;
  if (mountThread.Start(TapeMountWorker, kTapeMountStackBytes)) return true;
  PlayState.MountStarted = 0;
  return false;
}

void JoinFinishedTapeMount() {
  // The test keeps a caller from blocking in Join while the mount still runs.
  if (PlayState.MountResult != MountRunning) mountThread.Join();
}
