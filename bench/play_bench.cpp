// A play run over short tracks with a real mpv (silent): the gap heard between two tracks, read
// off the player's own audio clock, when each next track is handed to the player ahead against
// the same run starting each track once the player has stopped; for tracks of one format and for
// tracks of two sample rates and channel counts by turns. And the CPU time Lumbra's process
// spends per second of play, against the same run where each pass only pumps, without waiting.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pump.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/PlayerHost.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/QuietView.h"
#include "tests/support/SilentPlayerRun.h"
#include "tests/support/Wav.h"
#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"
#include "player/PlayerDiscovery.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 6;
constexpr int kTrackMs = 1000;

// The real link, counting the player requests a run makes. Without handsAhead it is a link that
// cannot take a track ahead: the run starts every track itself, one at a time.
class CountingLink : public PlayerLink {
 public:
  explicit CountingLink(std::unique_ptr<PlayerLink> link) : link_(std::move(link)) {}
  long requests = 0;
  bool handsAhead = true;

  PlayerHandle FindWindow() override { return link_->FindWindow(); }
  int Launch(const std::string& p, const std::string& d) override { return link_->Launch(p, d); }
  void ClearList(PlayerHandle w) override { ++requests; link_->ClearList(w); }
  void AddFile(PlayerHandle w, const std::string& f) override { ++requests; link_->AddFile(w, f); }
  void StartPlay(PlayerHandle w) override { ++requests; link_->StartPlay(w); }
  int IsPlaying(PlayerHandle w) override { ++requests; return link_->IsPlaying(w); }
  int PositionMs(PlayerHandle w) override { ++requests; return link_->PositionMs(w); }
  int LengthSeconds(PlayerHandle w) override { ++requests; return link_->LengthSeconds(w); }
  void JumpTo(PlayerHandle w, int ms) override { ++requests; link_->JumpTo(w, ms); }
  void Stop(PlayerHandle w) override { ++requests; link_->Stop(w); }
  void TogglePause(PlayerHandle w) override { ++requests; link_->TogglePause(w); }
  void Close(PlayerHandle w) override { ++requests; link_->Close(w); }
  std::optional<std::string> Version(PlayerHandle w) override {
    ++requests;
    return link_->Version(w);
  }
  bool IsGone(PlayerHandle w) override { return link_->IsGone(w); }
  bool TellsTrackEnds() const override { return link_->TellsTrackEnds(); }
  std::unique_ptr<QueuedTrack> QueueNext(PlayerHandle w, const std::string& f) override {
    if (!handsAhead) return PlayerLink::QueueNext(w, f);
    ++requests;
    return link_->QueueNext(w, f);
  }
  void EndStartedPlayers() override { link_->EndStartedPlayers(); }

 private:
  std::unique_ptr<PlayerLink> link_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Result {
  double cpuPercent;  // of one core, over the run
  double requestsPerSecond;
  std::vector<double> gapsMs;  // between each track's end and the next one's start, as heard
};

// How far each track is heard from where the one before ended, by the player's audio clock:
// 0 is a seamless join, more is silence between the two.
std::vector<double> HeardGapsMs(const PlayerWatch& watch) {
  const std::vector<PlayerWatch::Clock::time_point> starts = watch.HeardFrom();
  std::vector<double> gaps;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const auto end = starts[i - 1] + std::chrono::milliseconds(kTrackMs);
    gaps.push_back(std::chrono::duration<double, std::milli>(starts[i] - end).count());
  }
  return gaps;
}

Result MeasureRun(PlaylistModel& grid, PlayerWatch& watch, CountingLink& link, int passWaitMs,
                  bool handsAhead) {
  SetPassWaitMs(passWaitMs);
  link.handsAhead = handsAhead;
  for (int row = 1; row < grid.RowCount(); ++row)
    if (IsVvs(grid.RowFields(row))) grid.SetCells(FieldReady, row, "-");
  grid.SetRow(1);
  ResetPlayState();
  watch.Clear();
  QuietView view;
  link.requests = 0;
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = Clock::now();
  Transport(grid, view).Play();
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  const double cpu = CpuSeconds() - cpuBefore;
  platform::PumpMessages(200);  // the last readings arrive
  return {100.0 * cpu / wall, link.requests / wall, HeardGapsMs(watch)};
}

double MeanSize(const std::vector<double>& gaps) {
  if (gaps.empty()) return 0;
  return std::accumulate(gaps.begin(), gaps.end(), 0.0,
                         [](double sum, double gap) { return sum + std::fabs(gap); }) /
         static_cast<double>(gaps.size());
}

double MaxSize(const std::vector<double>& gaps) {
  double most = 0;
  for (double gap : gaps) most = std::max(most, std::fabs(gap));
  return most;
}

struct Format {
  quint32 sampleRate;
  quint16 channels;
};

// kTracks rows of kTrackMs each, every third through a VVS copy, in the formats by turns.
void FillList(PlaylistModel& grid, const QString& folder, const std::vector<Format>& formats) {
  grid.SetRowCount(kTracks + 1);
  for (int i = 0; i < kTracks; ++i) {
    const bool vvs = i % 3 == 1;
    const Format& format = formats[static_cast<std::size_t>(i) % formats.size()];
    const QString name = QString("track%1-%2").arg(i + 1).arg(format.sampleRate);
    const QString type = vvs ? "vvs" : "wav";
    QFile file(folder + "/" + name + "." + type);
    file.open(QIODevice::WriteOnly);
    file.write(SilentWav(kTrackMs, format.sampleRate, format.channels));
    grid.SetRowFields(i + 1, PlaylistRow{name, type, folder + "/", "Disk",
                                         QString::number(file.size()), vvs ? "-" : "+", {}});
  }
}

void PrintGapLine(const char* tracks, const Result& ahead, const Result& oneAtATime) {
  const double ours = MeanSize(ahead.gapsMs), baseline = MeanSize(oneAtATime.gapsMs);
  std::printf("heard gap, %s: handed ahead mean %.1f ms, max %.1f ms (%zu joins); one at a time "
              "mean %.1f ms, max %.1f ms (%zu joins); goal 0 ms: ratio %.2f\n",
              tracks, ours, MaxSize(ahead.gapsMs), ahead.gapsMs.size(), baseline,
              MaxSize(oneAtATime.gapsMs), oneAtATime.gapsMs.size(),
              ours / std::max(baseline, 0.001));
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir runtime, temp, music;
  PrepareSilentPlayerRun(runtime.path());
  QApplication app(argc, argv);

  const QString mpv = QStandardPaths::findExecutable("mpv");
  if (mpv.isEmpty()) {
    std::fprintf(stderr, "mpv is not installed\n");
    return 1;
  }
  auto counting = std::make_unique<CountingLink>(std::make_unique<MpvPlayer>());
  CountingLink* link = counting.get();
  SetPlayer(std::move(counting));
  Global.Settings.PlayerPath = mpv.toStdString();
  Global.Settings.TempDir = temp.path().toStdString() + "/";
  Global.Settings.ReadAhead = 3;
  Global.Settings.RunString = 1;
  if (Player().Launch(Global.Settings.PlayerPath, PlayerWorkingDir(Global.Settings.PlayerPath)) <= 32 ||
      (Global.PlayerInUse = FindPlayerInUse(PlayerHost())) == 0) {
    std::fprintf(stderr, "the player did not start\n");
    Player().EndStartedPlayers();
    return 1;
  }

  PlaylistModel same, mixed;
  FillList(same, music.path(), {{8000, 1}});
  FillList(mixed, music.path(), {{8000, 1}, {44100, 2}});

  // The clock is read on a thread of this process: its CPU time would count as Lumbra's, so the
  // CPU is measured in runs of their own, with nobody reading the clock.
  auto clockWatch = std::make_unique<PlayerWatch>(PlayerSocketPath(), 5);
  const Result sameAhead = MeasureRun(same, *clockWatch, *link, kRunPassWaitMs, true);
  const Result sameOneAtATime = MeasureRun(same, *clockWatch, *link, kRunPassWaitMs, false);
  const Result mixedAhead = MeasureRun(mixed, *clockWatch, *link, kRunPassWaitMs, true);
  const Result mixedOneAtATime = MeasureRun(mixed, *clockWatch, *link, kRunPassWaitMs, false);
  clockWatch.reset();
  PlayerWatch quietWatch(PlayerSocketPath());
  const Result waiting = MeasureRun(same, quietWatch, *link, kRunPassWaitMs, true);
  const Result busy = MeasureRun(same, quietWatch, *link, 0, true);

  std::printf("play runs over %d tracks of %.1f s with mpv (silent; every third through a VVS "
              "copy); a pass waits at most %d ms\n",
              kTracks, kTrackMs / 1000.0, kRunPassWaitMs);
  PrintGapLine("one format (8 kHz mono)", sameAhead, sameOneAtATime);
  PrintGapLine("8 kHz mono and 44.1 kHz stereo by turns", mixedAhead, mixedOneAtATime);
  std::printf("CPU of one core while playing: passes wait for events %.2f%% (%.0f player "
              "requests/s), passes only pump %.2f%% (%.0f requests/s); goal 0.3%%: "
              "ratio %.2f\n",
              waiting.cpuPercent, waiting.requestsPerSecond, busy.cpuPercent,
              busy.requestsPerSecond, waiting.cpuPercent / std::max(busy.cpuPercent, 0.001));

  Player().Close(Global.PlayerInUse);
  Player().EndStartedPlayers();
  return 0;
}
