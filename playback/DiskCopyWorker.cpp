/*
 * Copies the file described by PlayState.DiskSlot and leaves the outcome in the slot's State. The
 * copying goes through a replaceable function, with platform::CopyFileInto taking over while none
 * is installed.
 */
#include "playback/DiskCopyWorker.h"

#include "platform/MessageBox.h"
#include "playback/PlayState.h"

namespace {

DiskCopy& InstalledCopy() {
  static DiskCopy copy;
  return copy;
}

platform::CopyResult Copy(const FetchSlot& slot) {
  const DiskCopy copy = InstalledCopy();
  if (copy) return copy(slot.Source, slot.TargetDir, slot.TargetName);
  return platform::CopyFileInto(slot.Source, slot.TargetDir, slot.TargetName);
}

void ReportNameTaken(const FetchSlot& slot) {
  platform::ShowMessageBox("Копия " + slot.Target +
                               " не создана: это имя занято файлом другого пользователя.",
                           "Ошибка!", platform::Buttons::Ok);
}

}  // namespace

void SetDiskCopy(DiskCopy copy) { InstalledCopy() = std::move(copy); }

void DiskCopyWorker() {
  FetchSlot& slot = PlayState.DiskSlot;
  const platform::CopyResult result = Copy(slot);
  if (result == platform::CopyResult::NameTaken) ReportNameTaken(slot);
  // Written last, after any message box call has returned; NameTaken, like every result but
  // Copied, becomes SlotFailed.
  slot.State = result == platform::CopyResult::Copied ? SlotDone : SlotFailed;
}
