#include "playback/DiskCopyWorker.h"

#include "platform/Files.h"
#include "playback/PlayState.h"

void DiskCopyWorker() {
  FetchSlot& slot = PlayState.DiskSlot;
  const bool copied = platform::CopyFileInto(slot.Source, slot.TargetDir, slot.TargetName);
  slot.State = copied ? SlotDone : SlotFailed;
}
