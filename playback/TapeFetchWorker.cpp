/*
 * Carries out one tape copy. The slot and the settings become a job, TapeFetch runs it, and its
 * outcome becomes the slot's state. The play run polls that state on its passes, so whatever else
 * it reads from the slot must be in place before the state changes.
 */
#include "playback/TapeFetchWorker.h"

#include "arvid/TapeFetch.h"
#include "platform/AudioTags.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "playback/PlayState.h"
#include "state/GlobalState.h"

namespace {

void ReportMemoryShort() { platform::ShowMessageBox("Не хватает памяти.", "Ошибка!"); }

void ReportNameTaken(const FetchSlot& slot) {
  platform::ShowMessageBox("Копия " + slot.Target +
                               " не создана: это имя занято файлом другого пользователя.",
                           "Ошибка!", platform::Buttons::Ok);
}

FetchJob JobOf(const TapeFetchSlot& slot) {
  FetchJob job;
  job.TapePath = slot.Source;
  job.TargetDir = slot.TargetDir;
  job.TargetName = slot.TargetName;
  job.FirstChunkSectors = slot.FirstChunkSectors;
  job.RetryRead = Global.Arvid.RETRY_READ;
  job.SkipFile = Global.Settings.SkipFile == 1;
  return job;
}

SlotState StateAfter(const FetchResult& result, TapeFetchSlot& slot) {
  switch (result.Outcome) {
    case FetchOutcome::Done:
      return SlotDone;
    case FetchOutcome::Abandoned:
      return SlotAbandoned;
    case FetchOutcome::NameTaken:
      ReportNameTaken(slot);
      return SlotFailed;
    case FetchOutcome::TapeLost:
      // A code other than 0 makes the run end and forget the mounted tape; with 0 only this row
      // counts as failed.
      slot.TapeLostCode = result.Code;
      return SlotFailed;
    case FetchOutcome::Failed:
      break;
  }
  return SlotFailed;
}

}  // namespace

void TapeFetchWorker() {
  TapeFetchSlot& slot = PlayState.TapeSlot;
  // A code left from an earlier fetch would make a plain read failure look like a lost tape.
  slot.TapeLostCode = 0;
  const FetchJob job = JobOf(slot);
  TapeDriver driver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle);
  const FetchControl control{[] { return PlayState.AbortRequested == 1; },
                             [] { return PlayState.PlayStopped == 1; }};
  const FetchResult result = TapeFetch(driver, job, slot, control, ReportMemoryShort).Run();
  // Read here, off the window's thread, while the copy is surely there.
  if (result.Outcome == FetchOutcome::Done)
    slot.KeepCopyTags(platform::ReadAudioTags(QString::fromStdString(platform::PathIn(job.TargetDir, job.TargetName))));
  // StateAfter may still write TapeLostCode, and it returns before the state is stored.
  slot.State = StateAfter(result, slot);
}
