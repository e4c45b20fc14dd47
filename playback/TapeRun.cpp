// The tape side of a play run: which cassette the rows need, its mount, the cassette asked for
// while the deck holds another, and the tape slot, which copies the rows of the cassette in the
// deck in the order they lie on it.
#include <QFileInfo>

#include <fcntl.h>

#include <cmath>

#include "arvid/ArvidErrors.h"
#include "arvid/CatalogueFile.h"
#include "arvid/TapeDriver.h"
#include "catalogue/TapeDescriptions.h"
#include "platform/Files.h"
#include "platform/Thread.h"
#include "playback/CopyPlan.h"
#include "playback/GrowingStart.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/SoundRate.h"
#include "playback/TapeFetchWorker.h"
#include "playback/TapeMountWorker.h"
#include "playlist/PlaylistModel.h"
#include "playlist/TagReading.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

namespace {

const QString kReady = QStringLiteral("+");
const QString kNotReady = QStringLiteral("-");

// A copy that may be heard as it grows starts with a request this small (a tenth of a second at
// a recorder's speed), so the player gets its first bytes at once; the requests then double.
constexpr uint32_t kGrowingFirstChunkSectors = 32;

// While a cassette is asked for, the deck is looked at this often: an auto-loader or the user
// puts it in at any time.
constexpr auto kCassetteLookInterval = std::chrono::milliseconds(1000);

// What a video recorder takes to wind, as the copy panel tells it beforehand: it winds at about
// sixty times its play speed, and needs a few seconds to find its place near the file.
constexpr double kWindTimesPlaySpeed = 60;
constexpr double kApproachSeconds = 3;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kRecorderKiBs = 200;  // when the drive parameters name no speed

uint64_t SizeOf(const PlaylistRow& row) {
  bool ok = false;
  const qulonglong size = row.Size.toULongLong(&ok);
  return ok ? size : 0;
}

uint32_t SectorsOf(uint64_t bytes) { return static_cast<uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes); }

TapeDriver Driver() { return TapeDriver(Global.Libraries.Api, PlayState.Driver.DriverHandle, Global.TapeHandle); }

void DiscardUntakenCopy(FetchSlot& slot) {
  if (slot.State != SlotDone) return;
  platform::DeleteFileIn(slot.TargetDir, slot.TargetName);
  slot.State = SlotFree;
}

// The seconds a recorder winds to go from one sector to another: none when it is sooner to play
// on to a sector a little ahead.
double WindSecondsBetween(uint32_t from, uint32_t to) {
  const uint32_t kiBs = Global.Arvid.RATE != 0 ? Global.Arvid.RATE : kRecorderKiBs;
  const double playSectorsPerSecond = kiBs * 1024.0 / kSectorBytes;
  const uint32_t distance = from > to ? from - to : to - from;
  const double wind = kApproachSeconds + distance / (kWindTimesPlaySpeed * playSectorsPerSecond);
  if (to >= from && distance / playSectorsPerSecond <= wind) return 0;
  return wind;
}

// The description the tape list shows for the tape, from beside the catalogues.
QString DescriptionOf(const QString& tape) {
  const std::vector<std::string> folders(
      Global.Arvid.AvtDirs.begin(),
      Global.Arvid.AvtDirs.begin() + std::min<size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size()));
  const std::string catalogue = CataloguePathIn(folders, tape.toStdString());
  const TapeDescriptions descriptions =
      TapeDescriptions::FromFile(Global.Arvid.AvtDir + kDescriptionFileName);
  return descriptions.Of(QFileInfo(QString::fromStdString(catalogue)).fileName());
}

}  // namespace

// A tape mounted by an earlier run is still in the deck: where its files lie is asked now, while
// no worker uses the driver.
void PlayEngine::LookUpDeckTapeFiles() {
  if (DeckTape().isEmpty()) return;
  std::vector<std::string> paths;
  std::vector<int> rows;
  for (int row = FetchRow; row < list_.RowCount(); ++row) {
    const PlaylistRow& fields = list_.RowFields(row);
    if (!IsTapeRow(fields) || fields.TapeName != DeckTape()) continue;
    paths.push_back(SourceName(fields).toStdString());
    rows.push_back(row);
  }
  const std::vector<uint32_t> sectors = FirstSectorsOf(paths);
  for (size_t i = 0; i < rows.size(); ++i) FirstSectors[rows[i]] = sectors[i];
  HeadSector = HeadSectorNow();
}

// Every pass: the mount's result, the copy's result or progress, then the next job of the deck.
bool PlayEngine::TapeSideStep() {
  if (PlayState.MountStarted == 1) return TakeMount();
  switch (PlayState.TapeSlot.State.load()) {
    case SlotFree:
      return NextTapeJob();
    case SlotDone:
      TakeDoneTapeFetch();
      return true;
    case SlotFailed:
      if (GrowingProgress && GrowingHeard) SayCopyCutShort(GrowingRow);
      EndGrowth(CopyFeed::Growth::Ended);
      return TakeFailedTapeFetch();
    default:  // the worker still copies, or has given up for Off
      FollowGrowth();
      ShowCopyProgress();
      return true;
  }
}

// The row at FetchRow: passed over when it cannot be copied; otherwise its copy is the tape
// side's, and FetchRow moves on once it is ready.
void PlayEngine::TapeRowStep(const PlaylistRow& row) {
  const QString reason = ReasonToPassOver(row);
  if (!reason.isEmpty()) {
    PassOverTapeRow(reason);
  } else if (FailedRows.count(FetchRow) != 0) {
    MoveFetchRowOn();
  } else if (PassedTapes.count(row.TapeName) != 0) {
    PassOverTapeRow(QStringLiteral("Файл %1 пропущен: лента «%2» не вставлена.").arg(row.Name, row.TapeName));
  }
}

// The row whose turn comes first; then the rows of the cassette in the deck in tape order; then
// the cassette the row at FetchRow needs.
bool PlayEngine::NextTapeJob() {
  if (!AwaitedTape.isEmpty()) return CassetteWaitStep();
  const int wanted = WantedTapeRow();
  if (wanted == 0) {
    const int ahead = RowToCopyAhead();
    return ahead == 0 || StartTapeFetch(ahead);
  }
  const QString tape = list_.RowFields(wanted).TapeName;
  const bool inDeck = tape == DeckTape();
  if (inDeck && wanted <= NextRow) return StartTapeFetch(wanted);
  if (const int ahead = RowToCopyAhead()) return StartTapeFetch(ahead);
  return inDeck ? StartTapeFetch(wanted) : StartMount(tape);
}

int PlayEngine::WantedTapeRow() const {
  if (FetchRow >= list_.RowCount() || !WithinReadAhead()) return 0;
  const PlaylistRow& row = list_.RowFields(FetchRow);
  if (!IsTapeRow(row) || row.Ready != kNotReady || !ReasonToPassOver(row).isEmpty() ||
      FailedRows.count(FetchRow) != 0 || PassedTapes.count(row.TapeName) != 0)
    return 0;
  return FetchRow;
}

// The first of the plan over the rows still to come whose place on the tape in the deck is known.
int PlayEngine::RowToCopyAhead() {
  if (Global.Settings.ReadAhead <= 0) return 0;  // a read-ahead of none lets no copy go
  if (PlanStale) {
    PlanStale = false;
    std::vector<PlanRow> rows;
    const std::string deck = DeckTape().toStdString();
    for (const auto& [row, sector] : FirstSectors) {
      if (row < FetchRow || row >= list_.RowCount() || sector == 0 || FailedRows.count(row) != 0) continue;
      const PlaylistRow& fields = list_.RowFields(row);
      if (!IsTapeRow(fields) || fields.Ready != kNotReady) continue;
      rows.push_back({row, fields.TapeName.toStdString(), sector, SizeOf(fields)});
    }
    CopyAhead = CopyAheadOrder(rows, deck, RoomLeft());
  }
  // A row may have been made ready, passed or failed since the plan was made.
  while (!CopyAhead.empty()) {
    const int row = CopyAhead.front();
    if (row >= FetchRow && list_.RowFields(row).Ready == kNotReady && FailedRows.count(row) == 0) return row;
    CopyAhead.erase(CopyAhead.begin());
  }
  return 0;
}

// What the room allows beyond the copies that are there now and not yet played.
uint64_t PlayEngine::RoomLeft() const {
  uint64_t held = 0;
  for (int row = std::max(CleanRow, 1); row < list_.RowCount(); ++row) {
    const PlaylistRow& fields = list_.RowFields(row);
    if (fields.Ready == kReady && NeedsTempCopy(fields)) held += SizeOf(fields);
  }
  return held < CopyRoom ? CopyRoom - held : 0;
}

// The cassette in the deck is let go; the mount finds out whether the one wanted is there, and
// where the files of the rows to come lie on it.
bool PlayEngine::StartMount(const QString& tape) {
  Driver().CloseCatalogue();
  PlayState.MountedTape.clear();
  FirstSectors.clear();
  CopyAhead.clear();
  MountingTape = tape;
  std::vector<std::string> paths;
  MountRows.clear();
  for (int row = FetchRow; row < list_.RowCount(); ++row) {
    const PlaylistRow& fields = list_.RowFields(row);
    if (!IsTapeRow(fields) || fields.TapeName != tape || fields.Ready != kNotReady) continue;
    paths.push_back(SourceName(fields).toStdString());
    MountRows.push_back(row);
  }
  if (AwaitedTape.isEmpty()) view_.ShowMountPanel(tape);
  if (StartTapeMount(tape.toStdString(), std::move(paths))) return true;
  view_.HideMountPanel();
  return false;
}

// The pass goes on while the mount runs: what is ready plays meanwhile.
bool PlayEngine::TakeMount() {
  if (PlayState.MountResult == MountRunning) return true;
  JoinFinishedTapeMount();
  PlayState.MountStarted = 0;
  view_.HideMountPanel();
  switch (PlayState.MountResult.load()) {
    case MountNoCassette:
      AskForCassette(MountingTape);
      return true;
    case MountFailed:
      EndNote = QStringLiteral("Ошибка монтирования ленты");
      return false;
    default:
      break;
  }
  // Off, nested in the pass, may have closed the driver as soon as the mount was done.
  if (PlayState.Driver.DriverOpen != 1) return false;
  KeepMountedTape();
  if (!AwaitedTape.isEmpty()) {
    AwaitedTape.clear();
    view_.HideCassettePanel();
  }
  return true;
}

void PlayEngine::KeepMountedTape() {
  PlayState.MountedTape = MountingTape.toStdString();
  for (size_t i = 0; i < MountRows.size() && i < PlayState.MountSectors.size(); ++i)
    FirstSectors[MountRows[i]] = PlayState.MountSectors[i];
  HeadSector = PlayState.MountHeadSector;
  PlanStale = true;
}

// Asked in the window, not in a box: the run goes on playing what it has.
void PlayEngine::AskForCassette(const QString& tape) {
  NextLookAt = std::chrono::steady_clock::now() + kCassetteLookInterval;
  if (AwaitedTape == tape) return;
  AwaitedTape = tape;
  PlayState.CassetteWord = CassetteNoAnswer;
  view_.ShowCassettePanel(tape, DescriptionOf(tape));
}

bool PlayEngine::CassetteWaitStep() {
  const int32_t word = std::exchange(PlayState.CassetteWord, CassetteNoAnswer);
  if (word == CassettePassed) {
    PassedTapes.insert(AwaitedTape);
    AwaitedTape.clear();
    view_.HideCassettePanel();
    return true;
  }
  if (word != CassetteIsIn && std::chrono::steady_clock::now() < NextLookAt) return true;
  return StartMount(AwaitedTape);
}

// A stopped run leaves no question in the window, and a mount that ended meanwhile leaves its
// tape known as mounted.
void PlayEngine::EndTapeWait() {
  if (PlayState.MountStarted == 1 && PlayState.MountResult != MountRunning) {
    JoinFinishedTapeMount();
    PlayState.MountStarted = 0;
    view_.HideMountPanel();
    if (PlayState.MountResult == MountDone && PlayState.Driver.DriverOpen == 1)
      PlayState.MountedTape = MountingTape.toStdString();
  }
  if (!AwaitedTape.isEmpty()) view_.HideCassettePanel();
  AwaitedTape.clear();
}

QString PlayEngine::DeckTape() const {
  if (PlayState.Driver.DriverOpen != 1) return QString();
  return QString::fromStdString(PlayState.MountedTape);
}

bool PlayEngine::StartTapeFetch(int row) {
  const PlaylistRow fields = list_.RowFields(row);
  TapeFetchSlot& slot = PlayState.TapeSlot;
  slot.Source = SourceName(fields).toStdString();
  slot.SetTarget(CopiesFolder(), TempCopyFileName(fields).toStdString());
  slot.FirstChunkSectors = Player().ReadsGrowingFiles() ? kGrowingFirstChunkSectors : 0;
  slot.BytesWritten = 0;
  slot.TakeCopyTags();  // those of a copy left untaken are no one's
  slot.State = SlotBusy;
  StartGrowth(row);
  const auto sector = FirstSectors.find(row);
  WindSeconds = sector == FirstSectors.end() || sector->second == 0
                    ? 0
                    : WindSecondsBetween(HeadSector, sector->second);
  view_.ShowCopyPanel(fields.Name, SizeOf(fields), Global.Arvid.RETRY_READ);
  if (platform::StartThread(TapeFetchWorker, kTapeFetchStackBytes)) return true;
  // No worker owns the slot, so nobody would ever free it: Off would wait for it forever.
  slot.State = SlotFree;
  view_.HideCopyPanel();
  return false;
}

void PlayEngine::TakeDoneTapeFetch() {
  EndGrowth(CopyFeed::Growth::Whole);
  view_.HideCopyPanel();
  const PlaylistRow& fields = list_.RowFields(GrowingRow);
  list_.SetCells(FieldReady, GrowingRow, kReady);
  LearnCopyTags(GrowingRow);
  if (const auto sector = FirstSectors.find(GrowingRow); sector != FirstSectors.end() && sector->second != 0)
    HeadSector = sector->second + SectorsOf(SizeOf(fields));
  PlanStale = true;
  PlayState.TapeSlot.State = SlotFree;
}

// A file that cannot be read is passed over; a tape or driver that is gone ends the run, once, and
// the next Play mounts again.
bool PlayEngine::TakeFailedTapeFetch() {
  TapeFetchSlot& slot = PlayState.TapeSlot;
  view_.HideCopyPanel();
  const int32_t lost = slot.TapeLostCode;
  slot.State = SlotFree;
  if (lost == 0) {
    FailedRows.insert(GrowingRow);
    return true;
  }
  PlayState.MountedTape.clear();
  ReportArvidError(lost);
  return false;
}

// The row knows its tags from now on, and so does every later list that names its file.
void PlayEngine::LearnCopyTags(int row) {
  const std::optional<platform::AudioTags> tags = PlayState.TapeSlot.TakeCopyTags();
  if (!tags) return;
  const PlaylistRow& fields = list_.RowFields(row);
  list_.LearnTags(row, *tags);
  KeepTapeTags(fields.TapeName, SourceName(fields), fields.Size.toLongLong(), *tags);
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

void PlayEngine::ShowCopyProgress() {
  const TapeFetchSlot& slot = PlayState.TapeSlot;
  CopyProgress shown{slot.BytesWritten, SizeOf(list_.RowFields(GrowingRow)), slot.SingleErrors,
                     slot.DoubleErrors, slot.TripleErrors, slot.Retries, slot.ZeroedSectors};
  shown.WindingSecondsLeft = WindingSecondsLeft();
  view_.ShowCopyProgress(shown);
}

// Until the first bytes come, the deck winds to the file: the time it should still take, by the
// recorder's usual speed, and never less than nothing.
int PlayEngine::WindingSecondsLeft() const {
  if (PlayState.TapeSlot.BytesWritten != 0 || WindSeconds <= 0) return -1;
  const double since =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - GrowingSince).count();
  return static_cast<int>(std::ceil(std::max(0.0, WindSeconds - since)));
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
  GrowingFirstBytesAt.reset();
  GrowingFirstBytes = 0;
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
  const uint32_t fetched = PlayState.TapeSlot.BytesWritten;
  GrowingProgress->Fetched = fetched;
  if (!GrowingFirstBytesAt && fetched != 0) {
    GrowingFirstBytesAt = std::chrono::steady_clock::now();
    GrowingFirstBytes = fetched;
  }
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
  const uint64_t fetched = GrowingProgress->Fetched;
  double deckRate = 0;
  if (GrowingFirstBytesAt && fetched > GrowingFirstBytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *GrowingFirstBytesAt).count();
    if (seconds > 0) deckRate = static_cast<double>(fetched - GrowingFirstBytes) / seconds;
  }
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
  return row == GrowingRow && (state == SlotBusy || state == SlotDone || state == SlotFailed);
}

void PlayEngine::DropFeeds() { Feeds.clear(); }
