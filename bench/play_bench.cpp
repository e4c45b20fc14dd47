// A play run over short tracks with a real mpv (silent): the CPU time Lumbra's process spends per
// second of play, and the delay from a track's end to the next track's start as the player
// reports them. The same run where each pass only pumps, without waiting, is the baseline.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/GlobalState.h"
#include "platform/Pump.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/PlayerHost.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "tests/support/Wav.h"
#include "winamp/MpvPlayer.h"
#include "winamp/PlayerSocket.h"
#include "winamp/WinAmpLink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 8;
constexpr int kTrackMs = 1000;

class QuietView : public PlayView {
 public:
  void SetListCommandsEnabled(bool) override {}
  void SetRunButtons(bool) override {}
  void SetPauseUp() override {}
  void SetStatusText(const QString&) override {}
  void DrawTitle(const QString&, int) override {}
  int TextWidth(const QString& text) override { return static_cast<int>(text.size()) * 6; }
  void ShowCounter(int) override {}
  void SetNextUp() override {}
  void ShowMountPanel(const QString&) override {}
  void HideMountPanel() override {}
  void ShowCopyPanel(const QString&, uint64_t, uint32_t) override {}
  void ShowCopyProgress(const CopyProgress&) override {}
  void HideCopyPanel() override {}
  void ShowClosingPanel(bool) override {}
  void CloseWindow() override {}
};

// The real link, counting the player requests a run makes.
class CountingLink : public PlayerLink {
 public:
  explicit CountingLink(std::unique_ptr<PlayerLink> link) : link_(std::move(link)) {}
  PlayerLink& Inner() { return *link_; }
  long requests = 0;

  WindowHandle FindWindow() override { return link_->FindWindow(); }
  int Launch(const std::string& p, const std::string& d) override { return link_->Launch(p, d); }
  void ClearList(WindowHandle w) override { ++requests; link_->ClearList(w); }
  void AddFile(WindowHandle w, const std::string& f) override { ++requests; link_->AddFile(w, f); }
  void StartPlay(WindowHandle w) override { ++requests; link_->StartPlay(w); }
  int IsPlaying(WindowHandle w) override { ++requests; return link_->IsPlaying(w); }
  int PositionMs(WindowHandle w) override { ++requests; return link_->PositionMs(w); }
  int LengthSeconds(WindowHandle w) override { ++requests; return link_->LengthSeconds(w); }
  void JumpTo(WindowHandle w, int ms) override { ++requests; link_->JumpTo(w, ms); }
  void Stop(WindowHandle w) override { ++requests; link_->Stop(w); }
  void TogglePause(WindowHandle w) override { ++requests; link_->TogglePause(w); }
  void Close(WindowHandle w) override { ++requests; link_->Close(w); }
  std::optional<std::string> Version(WindowHandle w) override {
    ++requests;
    return link_->Version(w);
  }
  bool IsGone(WindowHandle w) override { return link_->IsGone(w); }
  void EndStartedPlayers() override { link_->EndStartedPlayers(); }

 private:
  std::unique_ptr<PlayerLink> link_;
};

// A second client of the player's socket that notes when the player falls idle at the end of a
// track and when it begins the next file: the gap is Lumbra's reaction, the player's own start-up
// of the file (opening the audio output) not included.
class PlayerEvents {
 public:
  explicit PlayerEvents(const std::string& socketPath) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("connect to the player");
      std::exit(1);
    }
    reader_ = std::thread([this] { Read(); });
  }
  ~PlayerEvents() {
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
  }

  // Milliseconds from each end of a track to the start of the next file.
  std::vector<double> Gaps() {
    std::lock_guard lock(mutex_);
    std::vector<double> gaps;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      auto next = std::find_if(starts_.begin(), starts_.end(), [&](Clock::time_point start) {
        return start > ends_[i];
      });
      if (next == starts_.end()) break;
      gaps.push_back(std::chrono::duration<double, std::milli>(*next - ends_[i]).count());
    }
    return gaps;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    ends_.clear();
    starts_.clear();
  }

 private:
  void Read() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      const auto now = Clock::now();
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        Note(QJsonDocument::fromJson(QByteArray::fromStdString(pending.substr(0, end))).object(),
             now);
        pending.erase(0, end + 1);
      }
    }
  }
  void Note(const QJsonObject& event, Clock::time_point when) {
    const QString name = event.value("event").toString();
    std::lock_guard lock(mutex_);
    if (name == "idle") ends_.push_back(when);
    if (name == "start-file") starts_.push_back(when);
  }

  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<Clock::time_point> ends_;
  std::vector<Clock::time_point> starts_;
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
  double meanGapMs;
  double maxGapMs;
  std::size_t gaps;
};

Result MeasureRun(PlaylistModel& grid, PlayerEvents& events, CountingLink& link, int passWaitMs) {
  SetPassWaitMs(passWaitMs);
  for (int row = 1; row < grid.RowCount(); ++row)
    if (IsVvs(grid.RowFields(row))) grid.SetCells(FieldReady, row, "-");
  grid.SetRow(1);
  ResetPlayState();
  events.Clear();
  QuietView view;
  link.requests = 0;
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = Clock::now();
  Transport(grid, view).Play();
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  const double cpu = CpuSeconds() - cpuBefore;
  platform::PumpMessages(200);  // the last events arrive
  const std::vector<double> gaps = events.Gaps();
  Result result{100.0 * cpu / wall, link.requests / wall, 0, 0, gaps.size()};
  if (!gaps.empty()) {
    result.meanGapMs = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
    result.maxGapMs = *std::max_element(gaps.begin(), gaps.end());
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir runtime, temp, music;
  setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  const QString mpv = QStandardPaths::findExecutable("mpv");
  if (mpv.isEmpty()) {
    std::fprintf(stderr, "mpv is not installed\n");
    return 1;
  }
  auto counting = std::make_unique<CountingLink>(std::make_unique<MpvPlayer>());
  CountingLink* link = counting.get();
  SetPlayer(std::move(counting));
  Global.WinAmpPath = mpv.toStdString();
  Global.TempDir = temp.path().toStdString() + "/";
  Global.ReadAhead = 3;
  Global.RunString = 1;
  if (Player().Launch(Global.WinAmpPath, WinAmpWorkingDir(Global.WinAmpPath)) <= 32 ||
      (Global.WinAmpWnd = FindWinAmpWindow(PlayerHost())) == 0) {
    std::fprintf(stderr, "the player did not start\n");
    Player().EndStartedPlayers();
    return 1;
  }

  PlaylistModel grid;
  grid.SetRowCount(kTracks + 1);
  for (int i = 0; i < kTracks; ++i) {
    const bool vvs = i % 3 == 1;  // every third track goes through a copy
    const QString name = QString("track%1").arg(i + 1);
    const QString type = vvs ? "vvs" : "wav";
    QFile file(music.path() + "/" + name + "." + type);
    file.open(QIODevice::WriteOnly);
    file.write(SilentWav(kTrackMs));
    grid.SetRowFields(i + 1, PlaylistRow{name, type, music.path() + "/", "Disk",
                                         QString::number(file.size()), vvs ? "-" : "+", {}});
  }

  PlayerEvents events(PlayerSocketPath());
  const Result waiting = MeasureRun(grid, events, *link, kRunPassWaitMs);
  const Result busy = MeasureRun(grid, events, *link, 0);

  std::printf("play run over %d tracks of %.1f s with mpv (every third through a VVS copy)\n",
              kTracks, kTrackMs / 1000.0);
  auto line = [](const char* what, const Result& r) {
    std::printf("  %-28s CPU %6.2f%% of one core, %6.0f player requests/s; track end -> next "
                "start: mean %5.1f ms, max %5.1f ms (%zu gaps)\n",
                what, r.cpuPercent, r.requestsPerSecond, r.meanGapMs, r.maxGapMs, r.gaps);
  };
  line("passes wait for events:", waiting);
  std::printf("  (a pass waits at most %d ms)\n", kRunPassWaitMs);
  line("passes only pump (baseline):", busy);
  std::printf("  CPU baseline / waiting: %.0fx; goals: CPU under 1%%, delay under 50 ms: %s\n",
              busy.cpuPercent / std::max(waiting.cpuPercent, 0.001),
              waiting.cpuPercent < 1.0 && waiting.maxGapMs < 50.0 ? "met" : "NOT met");

  Player().Close(Global.WinAmpWnd);
  Player().EndStartedPlayers();
  return 0;
}
