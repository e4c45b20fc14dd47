// Play on a list whose first row is a four-minute 128 kbit/s MP3 on a tape read at a recorder's
// 200 KiB/s, with a real mpv (silent): the time from Play until the player's audio clock passes
// 0, against the time the whole copy of the same row takes in the same run (which is when a row
// that waits for its whole copy could be heard at the earliest).
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "playback/OffCommand.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/PlayerHost.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/support/PlayerWatch.h"
#include "tests/support/QuietView.h"
#include "tests/support/SilentPlayerRun.h"
#include "player/MpvPlayer.h"
#include "player/PlayerSocket.h"
#include "player/PlayerDiscovery.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTrackSeconds = 240;
constexpr uint32_t kRecorderKiBs = 200;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir runtime, temp, music;
  PrepareSilentPlayerRun(runtime.path());
  QApplication app(argc, argv);

  const QString mpv = QStandardPaths::findExecutable("mpv");
  const std::string track = SweepMp3(music.filePath("track.mp3"), kTrackSeconds);
  if (mpv.isEmpty() || track.empty()) {
    std::fprintf(stderr, "mpv or sox (with MP3) is not installed\n");
    return 1;
  }
  arvidsim::testing::ArvidInstallation arvid;
  arvid.AddTape("Jazz", {{"\\track.mp3", track}});
  arvid.SetDeckRate(kRecorderKiBs);
  arvid.Insert("Jazz");
  UseRegistryHive(arvid.HivePath());
  Global.ArvidMissing = 0;
  Global.Arvid.AvtDirCount = 1;
  Global.Arvid.AvtDirs.assign(1, std::string());
  if (!ReadArvidConfig(RegistryRoot(), Global.Arvid) ||
      !BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries)) {
    std::fprintf(stderr, "the simulated Arvid software did not load\n");
    return 1;
  }
  SetPlayer(std::make_unique<MpvPlayer>());
  Global.Settings.PlayerPath = mpv.toStdString();
  Global.Settings.TempDir = temp.path().toStdString() + "/";
  Global.Settings.ReadAhead = 3;
  if (Player().Launch(Global.Settings.PlayerPath, PlayerWorkingDir(Global.Settings.PlayerPath)) <= 32 ||
      (Global.PlayerInUse = FindPlayerInUse(PlayerHost())) == 0) {
    std::fprintf(stderr, "the player did not start\n");
    Player().EndStartedPlayers();
    return 1;
  }

  PlaylistModel list;
  list.SetRowCount(2);
  list.SetRowFields(1, PlaylistRow{"track", "mp3", "\\", "Tape", QString::number(track.size()), "-", "Jazz"});
  list.SetRow(1);
  ResetPlayState();
  PlayerWatch watch(PlayerSocketPath(), 5);
  QuietView view;
  Transport transport(list, view);

  // The run is stopped once the track is heard and its copy whole: both moments are known then.
  Clock::time_point pressed{}, whole{};
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (whole == Clock::time_point{} && list.Cells(FieldReady, 1) == "+") whole = Clock::now();
    const auto heard = watch.HeardFrom();
    if (whole != Clock::time_point{} && !heard.empty() && heard[0] != Clock::time_point{} &&
        heard[0] < Clock::now())
      transport.Stop();
  });
  look.start(5);
  pressed = Clock::now();
  transport.Play();
  look.stop();
  const auto heard = watch.HeardFrom();
  CloseArvidDriver();
  Player().Close(Global.PlayerInUse);
  Player().EndStartedPlayers();
  if (heard.empty() || whole == Clock::time_point{}) {
    std::fprintf(stderr, "the track was not heard, or its copy never whole\n");
    return 1;
  }

  const double firstSound = Seconds(heard[0] - pressed), wholeCopy = Seconds(whole - pressed);
  std::printf("first sound of a tape row (%d s at 128 kbit/s, %zu bytes, tape at %u KiB/s, mpv): "
              "%.2f s after Play; its whole copy %.2f s; goal 0.10: ratio %.2f\n",
              kTrackSeconds, track.size(), kRecorderKiBs, firstSound, wholeCopy,
              firstSound / wholeCopy);
  return 0;
}
