#include "playback/DiskCopyWorker.h"

#include "platform/Files.h"
#include "playback/PlayState.h"

void DiskCopyWorker() {
  FetchSlot& slot = PlayState.DiskSlot;
  // A copy that an earlier run made but never took up is read-only when its source is, and would
  // refuse to be written over; it is ours, so it goes first and the copy is made anew.
  platform::DeleteFileIn(slot.TargetDir, slot.TargetName);
  const bool copied = platform::CopyFileInto(slot.Source, slot.TargetDir, slot.TargetName);
  slot.State = copied ? SlotDone : SlotFailed;
}
