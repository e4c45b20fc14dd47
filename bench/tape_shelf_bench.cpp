// Play over a shelf of tapes on a deck that winds and loads like a video recorder (200 KiB/s,
// the deck's default winding, an auto-loader), with a real mpv (silent):
// - a list of 24 three-second tracks on 3 tapes, in an order that jumps from tape to tape and back
//   and forth along each (24 cassette changes when fetched row by row): the cassette changes and
//   the seconds wound of Lumbra's run, read from the deck's calls, against a run that fetches row
//   by row in the list's order, worked out with the deck's own model over the same files;
// - the first sound of a row at the far end of a 3-hour tape, the tape already in the deck, against
//   the wind the deck's model gives for that distance.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "arvidsim/DeckMotion.h"
#include "playback/OffCommand.h"
#include "playback/PlayState.h"
#include "playback/PlayerHost.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/QuietView.h"
#include "tests/support/SilentPlayerRun.h"
#include "player/MpvPlayer.h"
#include "player/PlayerDiscovery.h"
#include "player/PlayerSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
using arvidsim::testing::ArvidInstallation;
using arvidsim::testing::TapeContent;

constexpr uint32_t kRecorderKiBs = 200;
constexpr uint32_t kSectorsPerMinute = kRecorderKiBs * 2 * 60;
constexpr int kTapes = 3;
constexpr int kTracksPerTape = 8;
// An album lies on each tape after 20 minutes of other recordings, its tracks one after another,
// as a backup writes them; the list takes them in this order on each tape.
constexpr uint32_t kLeadMinutes = 20;
constexpr int kAlongTheTape[kTracksPerTape] = {5, 2, 7, 0, 3, 6, 1, 4};
constexpr uint32_t kLongTapeMinutes = 180;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

uint32_t SectorsOf(size_t bytes) { return static_cast<uint32_t>((bytes + 511) / 512); }

std::string TapeName(int tape) { return "Shelf" + std::to_string(tape + 1); }
std::string TrackPath(int track) { return "\\t" + std::to_string(track) + ".mp3"; }

// What a deck does for a sequence of reads: the cassettes it takes in and the seconds it winds.
struct DeckCount {
  int changes = 0;
  double woundSeconds = 0;
  std::string tape;
  uint32_t head = 1;

  void Read(const std::string& onTape, uint32_t first, uint32_t sectors) {
    if (onTape != tape) {  // a cassette taken in is wound to its start
      ++changes;
      tape = onTape;
      head = 1;
    }
    if (first != 0) {
      const arvidsim::Travel travel = arvidsim::HeadTravel(arvidsim::kRecorderMotion, kRecorderKiBs, head, first);
      if (travel.how == arvidsim::Motion::Winds) woundSeconds += travel.seconds;
      head = first;
    }
    head += sectors;
  }
};

// The reads of the deck's call log, each on the tape whose catalogue was opened last.
DeckCount CountLoggedReads(const std::vector<std::string>& log, const std::string& inDeck) {
  DeckCount count;
  count.tape = inDeck;
  std::string catalogue = inDeck;
  for (const std::string& line : log) {
    std::istringstream words(line);
    std::string call;
    words >> call;
    if (call == "AvdOpenTape") {
      const size_t slash = line.rfind('/'), dot = line.rfind('.');
      if (slash != std::string::npos && dot != std::string::npos && dot > slash)
        catalogue = line.substr(slash + 1, dot - slash - 1);
    } else if (call == "AvdRead" && line.ends_with("-> 0")) {
      uint32_t first = 0, sectors = 0;
      words >> first >> sectors;
      count.Read(catalogue, first, sectors);
    }
  }
  return count;
}

bool SetUpArvid(ArvidInstallation& arvid) {
  arvid.SetDeckRate(kRecorderKiBs);
  arvid.SetDeckMotion(arvidsim::kRecorderMotion);
  arvid.SetAutoload(true);
  UseRegistryHive(arvid.HivePath());
  Global.ArvidMissing = 0;
  Global.Arvid.AvtDirCount = 1;
  Global.Arvid.AvtDirs.assign(1, std::string());
  return ReadArvidConfig(RegistryRoot(), Global.Arvid) &&
         BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries);
}

bool StartPlayer(const QString& mpv) {
  SetPlayer(std::make_unique<MpvPlayer>());
  Global.Settings.PlayerPath = mpv.toStdString();
  Global.Settings.ReadAhead = 3;
  return Player().Launch(Global.Settings.PlayerPath, PlayerWorkingDir(Global.Settings.PlayerPath)) > 32 &&
         (Global.PlayerInUse = FindPlayerInUse(PlayerHost())) != 0;
}

PlaylistRow TapeRow(const std::string& path, const std::string& tape, size_t size) {
  const QString name = QString::fromStdString(path.substr(1, path.size() - 5));
  return PlaylistRow{name, "mp3", "\\", "Tape", QString::number(size), "-", QString::fromStdString(tape)};
}

void SetRows(PlaylistModel& list, const std::vector<PlaylistRow>& rows) {
  list.SetRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) list.SetRowFields(static_cast<int>(i) + 1, rows[i]);
  list.SetRow(1);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir runtime, temp, music;
  PrepareSilentPlayerRun(runtime.path());
  QApplication app(argc, argv);

  const QString mpv = QStandardPaths::findExecutable("mpv");
  const std::string track = SweepMp3(music.filePath("track.mp3"), 3);
  if (mpv.isEmpty() || track.empty()) {
    std::fprintf(stderr, "mpv or sox (with MP3) is not installed\n");
    return 1;
  }

  ArvidInstallation arvid;
  for (int tape = 0; tape < kTapes; ++tape) {
    std::vector<TapeContent> files = {{"\\lead.bin", "", false, uint64_t{kLeadMinutes} * kSectorsPerMinute * 512}};
    for (int t = 0; t < kTracksPerTape; ++t) files.push_back({TrackPath(t), track});
    arvid.AddTape(TapeName(tape), files);
  }
  const uint64_t longGap = uint64_t{kLongTapeMinutes} * kSectorsPerMinute * 512 - 4 * track.size();
  arvid.AddTape("Long", {{"\\near.mp3", track}, {"\\gap.bin", "", false, longGap}, {"\\far.mp3", track}});
  const std::string inDeck = TapeName(kTapes - 1);
  arvid.Insert(inDeck);
  Global.Settings.TempDir = temp.path().toStdString() + "/";
  if (!SetUpArvid(arvid)) {
    std::fprintf(stderr, "the simulated Arvid software did not load\n");
    return 1;
  }
  if (!StartPlayer(mpv)) {
    std::fprintf(stderr, "the player did not start\n");
    Player().EndStartedPlayers();
    return 1;
  }
  ResetPlayState();
  PlaylistModel list;
  QuietView view;
  Transport transport(list, view);

  // The shelf: row i on tape i mod 3, each tape's tracks in the jumping order.
  std::vector<PlaylistRow> rows;
  DeckCount rowByRow;
  rowByRow.tape = inDeck;
  for (int i = 0; i < kTapes * kTracksPerTape; ++i) {
    const std::string tape = TapeName(i % kTapes);
    const std::string path = TrackPath(kAlongTheTape[i / kTapes]);
    rows.push_back(TapeRow(path, tape, track.size()));
    rowByRow.Read(tape, arvid.FirstSector(tape, path), SectorsOf(track.size()));
  }
  SetRows(list, rows);
  arvid.StartCallLog();
  const Clock::time_point shelfStart = Clock::now();
  transport.Play();
  const double shelfSeconds = Seconds(Clock::now() - shelfStart);
  const DeckCount lumbra = CountLoggedReads(arvid.CallLog(), inDeck);

  // The far end: the long tape is put in and read at its start by a first run; the second run's
  // row lies three hours of tape further on.
  SetRows(list, {TapeRow("\\near.mp3", "Long", track.size())});
  transport.Play();
  const uint32_t headAfterNear = arvid.FirstSector("Long", "\\near.mp3") + SectorsOf(track.size());
  const uint32_t far = arvid.FirstSector("Long", "\\far.mp3");
  const double modelWind =
      arvidsim::HeadTravel(arvidsim::kRecorderMotion, kRecorderKiBs, headAfterNear, far).seconds;
  PlayerWatch watch(PlayerSocketPath(), 5);
  SetRows(list, {TapeRow("\\far.mp3", "Long", track.size())});
  const Clock::time_point pressed = Clock::now();
  transport.Play();
  const auto heard = watch.HeardFrom();

  CloseArvidDriver();
  Player().Close(Global.PlayerInUse);
  Player().EndStartedPlayers();
  if (heard.empty() || lumbra.changes == 0) {
    std::fprintf(stderr, "the far row was not heard, or the shelf's run read nothing\n");
    return 1;
  }
  const double firstSound = Seconds(heard[0] - pressed);
  std::printf("cassette changes, 24 tracks on 3 tapes in a jumping order (tape at %u KiB/s, wind "
              "%u x, approach %.0f s, load %.0f s; Lumbra's run %.0f s): Lumbra %d, row by row %d; "
              "goal 0.25: ratio %.2f\n",
              kRecorderKiBs, arvidsim::kRecorderMotion.wind, arvidsim::kRecorderMotion.approachMs / 1000.0,
              arvidsim::kRecorderMotion.loadMs / 1000.0, shelfSeconds, lumbra.changes, rowByRow.changes,
              static_cast<double>(lumbra.changes) / rowByRow.changes);
  std::printf("seconds wound, the same list (each album after %u minutes of tape): Lumbra %.1f s, "
              "row by row %.1f s; goal 0.30: ratio %.2f\n",
              kLeadMinutes, lumbra.woundSeconds, rowByRow.woundSeconds,
              lumbra.woundSeconds / rowByRow.woundSeconds);
  std::printf("first sound of a row at the far end of a %u-minute tape: %.1f s after Play; the "
              "deck model's wind %.1f s; goal 1.05: ratio %.2f\n",
              kLongTapeMinutes, firstSound, modelWind, firstSound / modelWind);
  return 0;
}
