// The tape side of a play run: the one-tape check, the mount and the tape slot.
#include <QStringList>

#include <fcntl.h>

#include "arvid/ArvidErrors.h"
#include "arvid/TapeDriver.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Thread.h"
#include "playback/GrowingStart.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/SoundRate.h"
#include "playback/TapeFetchWorker.h"
#include "playback/TapeMountWorker.h"
#include "playlist/ListEditing.h"
#include "playlist/PlaylistModel.h"
#include "playlist/TagReading.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

namespace {

const QString kReady = QStringLiteral("+");

// A copy that may be heard as it grows starts with a request this small (a tenth of a second at
// a recorder's speed), so the player gets its first bytes at once; the requests then double.
constexpr uint32_t kGrowingFirstChunkSectors = 32;

QString OneTapeText(const QString& tape) {
  return QStringLiteral(
             "Обнаружено, что в списке на воспроизведение содержатся указания более чем на одну "
             "ленту. Воспроизведение будет осуществляться только с ленты %1. Все остальные будут "
             "удалены из плэй-листа.")
      .arg(tape);
}

uint64_t SizeOf(const PlaylistRow& row) {
  bool ok = false;
  const qulonglong size = row.Size.toULongLong(&ok);
  return ok ? size : 0;
}

TapeDriver Driver() { return TapeDriver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle); }

void DiscardUntakenCopy(FetchSlot& slot) {
  if (slot.State != SlotDone) return;
  platform::DeleteFileIn(slot.TargetDir, slot.TargetName);
  slot.State = SlotFree;
}

}  // namespace

// Rows without a tape's name take part in no tape: they are passed over when their turn comes.
bool PlayEngine::CheckOneTape() {
  ListTape.clear();
  for (int row = 1; row < list_.RowCount(); ++row) {
    const PlaylistRow& fields = list_.RowFields(row);
    if (!IsTapeRow(fields) || fields.TapeName.isEmpty()) continue;
    if (ListTape.isEmpty()) {
      ListTape = fields.TapeName;
    } else if (fields.TapeName != ListTape) {
      TrimToOneTape(row);
      return false;
    }
  }
  return true;
}

// OK removes the tape rows of the other tapes from firstOther down; Cancel leaves the list as it
// is. Either way nothing plays: the next Play plays the list as it then is.
void PlayEngine::TrimToOneTape(int firstOther) {
  const int answer = platform::ShowMessageBox(OneTapeText(ListTape).toStdString(), "Внимание!");
  if (answer != platform::AnswerOk) return;
  for (int row = firstOther; row < list_.RowCount();) {
    const PlaylistRow& fields = list_.RowFields(row);
    if (IsTapeRow(fields) && !fields.TapeName.isEmpty() && fields.TapeName != ListTape) {
      list_.SetCursor(row, {row, row});
      DeleteSelectedRows(list_, CopiesFolder());
    } else {
      ++row;
    }
  }
  list_.SetRow(1);
}

bool PlayEngine::MountTapeIfNeeded() {
  if (ListTape.isEmpty() || Global.ArvidMissing == 1) return true;
  if (ListTape.toStdString() == PlayState.MountedTape) return true;
  Driver().CloseCatalogue();
  view_.ShowMountPanel(ListTape);
  if (!StartTapeMount(ListTape.toStdString())) {
    view_.HideMountPanel();
    return false;
  }
  return WaitForMount();
}

// The wait lasts as long as the mount does, Stop and Off included: the driver is the mount's
// until it has finished.
bool PlayEngine::WaitForMount() {
  while (PlayState.MountResult == MountRunning) platform::PumpMessages();
  JoinFinishedTapeMount();
  PlayState.MountStarted = 0;
  view_.HideMountPanel();
  if (PlayState.MountResult == MountFailed) {
    EndNote = QStringLiteral("Ошибка монтирования ленты");
    return false;
  }
  // Off, nested in the wait, may have closed the driver as soon as the mount was done.
  if (PlayState.Driver.DriverOpen != 1) return false;
  PlayState.MountedTape = ListTape.toStdString();
  return true;
}

bool PlayEngine::TapeFetchStep(const PlaylistRow& row) {
  const QString reason = ReasonToPassOver(row);
  if (!reason.isEmpty()) {
    PassOverTapeRow(reason);
    return true;
  }
  TapeFetchSlot& slot = PlayState.TapeSlot;
  switch (slot.State.load()) {
    case SlotFree:
      return StartTapeFetch(row);
    case SlotDone:
      EndGrowth(CopyFeed::Growth::Whole);
      view_.HideCopyPanel();
      list_.SetCells(FieldReady, FetchRow, kReady);
      LearnCopyTags(row);
      MoveFetchRowOn();
      slot.State = SlotFree;
      return true;
    case SlotFailed:
      if (GrowingProgress && GrowingHeard) SayCopyCutShort(GrowingRow);
      EndGrowth(CopyFeed::Growth::Ended);
      return TakeFailedTapeFetch();
    default:  // the worker still copies, or has given up for Off
      FollowGrowth();
      ShowCopyProgress(row);
      return true;
  }
}

bool PlayEngine::StartTapeFetch(const PlaylistRow& row) {
  TapeFetchSlot& slot = PlayState.TapeSlot;
  slot.Source = SourceName(row).toStdString();
  slot.SetTarget(CopiesFolder(), TempCopyFileName(row).toStdString());
  slot.FirstChunkSectors = Player().ReadsGrowingFiles() ? kGrowingFirstChunkSectors : 0;
  slot.State = SlotBusy;
  StartGrowth(FetchRow);
  view_.ShowCopyPanel(row.Name, SizeOf(row), Global.Arvid.RETRY_READ);
  if (platform::StartThread(TapeFetchWorker, kTapeFetchStackBytes)) return true;
  // No worker owns the slot, so nobody would ever free it: Off would wait for it forever.
  slot.State = SlotFree;
  view_.HideCopyPanel();
  return false;
}

// A file that cannot be read is passed over; a tape or driver that is gone ends the run, once, and
// the next Play mounts again.
bool PlayEngine::TakeFailedTapeFetch() {
  TapeFetchSlot& slot = PlayState.TapeSlot;
  view_.HideCopyPanel();
  const int32_t lost = slot.TapeLostCode;
  slot.State = SlotFree;
  if (lost == 0) {
    MoveFetchRowOn();
    return true;
  }
  PlayState.MountedTape.clear();
  ReportArvidError(lost);
  return false;
}

// The row knows its tags from now on, and so does every later list that names its file.
void PlayEngine::LearnCopyTags(const PlaylistRow& row) {
  const std::optional<platform::AudioTags>& tags = PlayState.TapeSlot.CopyTags;
  if (!tags) return;
  list_.LearnTags(FetchRow, *tags);
  KeepTapeTags(row.TapeName, SourceName(row), row.Size.toLongLong(), *tags);
}

// The player was given the row while its copy grew, so it is heard stopping short: that is said
// with the row's title, and its end is not taken for a track played through.
void PlayEngine::SayCopyCutShort(int row) {
  const QString text = QStringLiteral("Файл %1 не воспроизведён: %2.")
                           .arg(list_.RowFields(row).Name, QStringLiteral("не прочитан с ленты"));
  view_.SetStatusText(text);
  if (row == PlayRow) TrackNote = text;
  PlayerNote = text;
  EndNote = text;
  CutShortRow = row;
}

void PlayEngine::ShowCopyProgress(const PlaylistRow& row) {
  const TapeFetchSlot& slot = PlayState.TapeSlot;
  view_.ShowCopyProgress({slot.BytesWritten, SizeOf(row), slot.SingleErrors, slot.DoubleErrors,
                          slot.TripleErrors, slot.Retries, slot.ZeroedSectors});
}

QString PlayEngine::ReasonToPassOver(const PlaylistRow& row) const {
  if (Global.ArvidMissing == 1)
    return QStringLiteral("Файл %1 пропущен: программа Arvid не найдена.").arg(row.Name);
  if (row.TapeName.isEmpty())
    return QStringLiteral("Файл %1 пропущен: не указано, на какой он ленте.").arg(row.Name);
  return QString();
}

// The row keeps "-": when its turn to play comes, the start step passes it as a failed copy.
void PlayEngine::PassOverTapeRow(const QString& reason) {
  view_.SetStatusText(reason);
  MoveFetchRowOn();
}

// A copy finished after the run was told to stop is not taken up: nobody would play or delete it.
void PlayEngine::DiscardUntakenCopies() {
  DiscardUntakenCopy(PlayState.DiskSlot);
  DiscardUntakenCopy(PlayState.TapeSlot);
}

// --- a tape row heard while its copy grows

void PlayEngine::StartGrowth(int row) {
  GrowingRow = row;
  GrowingSince = std::chrono::steady_clock::now();
  GrowingSoundRate = 0;
  GrowingProbedAt = 0;
  GrowingMeasuredAt = 0;
  GrowingLengthSeconds = 0;
  GrowingProgress = std::make_shared<Growth>();
  GrowingHeard = false;
}

// The feeds read what the fetch has written through the run's own word, not the slot, which the
// next row's fetch takes over while the feed still pours.
void PlayEngine::FollowGrowth() {
  if (!GrowingProgress) return;
  GrowingProgress->Fetched = PlayState.TapeSlot.BytesWritten;
  ProbeSoundRate(list_.RowFields(GrowingRow));
  RefineGrowingLength(false);
}

void PlayEngine::EndGrowth(CopyFeed::Growth how) {
  if (!GrowingProgress) return;
  GrowingProgress->Fetched = PlayState.TapeSlot.BytesWritten;
  if (how == CopyFeed::Growth::Whole) RefineGrowingLength(true);
  GrowingProgress->State = how;
  GrowingProgress.reset();
}

// The header tells the rate once the first request is in; the copy is read only when it has grown,
// and no more once its head is all there.
void PlayEngine::ProbeSoundRate(const PlaylistRow& row) {
  const TapeFetchSlot& slot = PlayState.TapeSlot;
  const uint32_t fetched = slot.BytesWritten;
  if (GrowingSoundRate > 0 || fetched == GrowingProbedAt || !Player().ReadsGrowingFiles()) return;
  const platform::posix::Folder folder(slot.TargetDir);
  const platform::posix::UniqueFd copy(
      openat(folder.get(), slot.TargetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy) return;
  std::string head(10, '\0');
  head.resize(platform::posix::ReadAt(copy.get(), head.data(), head.size(), 0));
  const uint64_t wanted = std::min<uint64_t>(fetched, SoundHeadBytes(head));
  head.resize(static_cast<size_t>(wanted));
  head.resize(platform::posix::ReadAt(copy.get(), head.data(), head.size(), 0));
  GrowingSoundRate = SoundBytesPerSecond(head, SizeOf(row));
  // A head that is all there and tells nothing will not tell more: the row waits for its copy.
  GrowingProbedAt = wanted < SoundHeadBytes(head) ? fetched : UINT32_MAX;
}

// The length of the sound already there, spread over the whole file, grows truer with the copy:
// worked out again each time the copy has grown by a sixteenth, and once more when it is whole.
void PlayEngine::RefineGrowingLength(bool whole) {
  const TapeFetchSlot& slot = PlayState.TapeSlot;
  const PlaylistRow& row = list_.RowFields(GrowingRow);
  const uint64_t size = SizeOf(row);
  const uint64_t fetched = whole ? size : uint64_t{slot.BytesWritten};
  if (!Player().ReadsGrowingFiles() || size == 0) return;
  const bool measured = GrowingLengthSeconds > 0;
  if (!whole && measured && fetched < GrowingMeasuredAt + size / 16) return;
  if (!whole && !measured && fetched == GrowingMeasuredAt) return;
  GrowingMeasuredAt = fetched;
  const platform::posix::Folder folder(slot.TargetDir);
  const platform::posix::UniqueFd copy(
      openat(folder.get(), slot.TargetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy) return;
  const CopyReader read = [&copy](uint64_t offset, std::size_t bytes) {
    std::string part(bytes, '\0');
    part.resize(platform::posix::ReadAt(copy.get(), part.data(), part.size(), offset));
    return part;
  };
  const double seconds = SoundSeconds(read, fetched, size);
  if (seconds <= 0) return;
  GrowingLengthSeconds = static_cast<int>(seconds + 0.5);
  if (const auto fed = Feeds.find(GrowingRow); fed != Feeds.end())
    fed->second.LengthSeconds = GrowingLengthSeconds;
}

bool PlayEngine::PlaysWhileGrowing(int row, const PlaylistRow& fields) const {
  if (row != GrowingRow || !GrowingProgress || !IsTapeRow(fields) || !Player().ReadsGrowingFiles())
    return false;
  if (PlayState.TapeSlot.State != SlotBusy || StopRequested()) return false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - GrowingSince).count();
  const uint64_t fetched = GrowingProgress->Fetched;
  const double deckRate = seconds > 0 ? static_cast<double>(fetched) / seconds : 0;
  return StartsNow({SizeOf(fields), fetched, GrowingSoundRate, deckRate});
}

// Each hand-over gets a feed of its own that pours the copy from its first byte.
QString PlayEngine::FeedGrowingCopy(int row, const PlaylistRow& fields) {
  Feeds.erase(row);
  const TapeFetchSlot& slot = PlayState.TapeSlot;
  const std::shared_ptr<Growth> progress = GrowingProgress;
  std::unique_ptr<CopyFeed> feed =
      CopyFeed::Start(slot.TargetDir, slot.TargetName, CopyFeed::PipeNameFor(slot.TargetName),
                      {[progress] { return progress->State.load(); },
                       [progress] { return progress->Fetched.load(); }});
  if (!feed) return QString();
  const QString pipe = QString::fromStdString(feed->PipePath());
  // A length the player cannot tell over a pipe is worked out from the sound already copied, or
  // else from the sound's rate.
  int seconds = GrowingLengthSeconds;
  if (seconds <= 0 && GrowingSoundRate > 0)
    seconds = static_cast<int>(static_cast<double>(SizeOf(fields)) / GrowingSoundRate + 0.5);
  Feeds[row] = Fed{std::move(feed), seconds};
  GrowingHeard = true;
  return pipe;
}

// The copy stays the fetch's until the run has taken the fetch up: a fetch that has just ended
// has not yet marked its row's copy as one to delete.
bool PlayEngine::StillFetched(int row) const {
  const int state = PlayState.TapeSlot.State.load();
  return row == GrowingRow && row == FetchRow &&
         (state == SlotBusy || state == SlotDone || state == SlotFailed);
}

void PlayEngine::DropFeeds() { Feeds.clear(); }
