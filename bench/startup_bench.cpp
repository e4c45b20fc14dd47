// Start-up: the time from starting the program until its main window is shown, with no player
// running and none to start, against a bare widget window shown by a tiny program built beside
// it. Lumbra goes on the session bus under its media-player name right after its window is
// shown, as the baseline does after its own, so each start is timed until that name appears on a
// private bus of the bench's own. Best of five, the two programs taking turns, headless.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kStartBoundMs = 30000;  // a program not on the bus by then did not start

// A session bus of the bench's own, so the programs reach no desktop and no desktop sees them.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead())
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished();
  }

  QString Address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

// Starts program and returns the milliseconds until service appeared on the bus; none when it
// did not within the bound. The program is ended afterwards.
std::optional<double> StartUntilOnTheBus(const QString& program, const QStringList& args,
                                         const QProcessEnvironment& env, QDBusConnection& bus,
                                         const QString& service) {
  QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
  QEventLoop loop;
  std::optional<Clock::time_point> appeared;
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] {
    appeared = Clock::now();
    loop.quit();
  });
  QTimer::singleShot(kStartBoundMs, &loop, &QEventLoop::quit);
  QProcess process;
  process.setProcessEnvironment(env);
  // What a headless window system says of the window is not the bench's to print.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const Clock::time_point start = Clock::now();
  process.start(program, args);
  if (process.waitForStarted()) loop.exec();
  process.kill();
  process.waitForFinished();
  if (!appeared) return std::nullopt;
  return std::chrono::duration<double, std::milli>(*appeared - start).count();
}

// No player path is set, and the question for one is answered no: no player is started or
// looked for. Without the Arvid software the start-up says so in a message box, which goes to
// a log file here instead of the screen.
QProcessEnvironment LumbraEnvironment(const QTemporaryDir& folder, const QString& busAddress) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LUMBRA_REGISTRY", folder.filePath("registry.reg"));
  env.insert("XDG_STATE_HOME", folder.filePath("state"));
  env.insert("LUMBRA_MSGBOX_LOG", folder.filePath("boxes.log"));
  env.insert("LUMBRA_MSGBOX_ANSWER", "no");
  env.insert("XDG_RUNTIME_DIR", folder.path());
  env.insert("XDG_CONFIG_HOME", folder.filePath("config"));
  env.insert("XDG_STATE_HOME", folder.filePath("state"));
  env.remove("LUMBRA_PLAYER_ARGS");
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir folder;
  PrivateBus privateBus;
  if (privateBus.Address().isEmpty()) {
    std::fprintf(stderr, "startup_bench: no dbus-daemon to start a private session bus with\n");
    return 1;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(privateBus.Address(), QStringLiteral("bench"));
  const QProcessEnvironment env = LumbraEnvironment(folder, privateBus.Address());
  const auto lumbra = [&] {
    return StartUntilOnTheBus(QStringLiteral(LUMBRA_PROGRAM), {}, env, bus,
                              QStringLiteral("org.mpris.MediaPlayer2.lumbra"));
  };
  const auto baseline = [&] {
    return StartUntilOnTheBus(QStringLiteral(BASELINE_PROGRAM), {}, env, bus,
                              QStringLiteral("org.mpris.MediaPlayer2.baseline"));
  };
  // The first start of each writes its settings and fills the system's file cache: not timed.
  lumbra();
  baseline();
  double bestLumbra = std::numeric_limits<double>::infinity();
  double bestBaseline = std::numeric_limits<double>::infinity();
  for (int run = 0; run < kRuns; ++run) {
    const std::optional<double> ours = lumbra();
    const std::optional<double> bare = baseline();
    if (!ours || !bare) {
      std::fprintf(stderr, "startup_bench: a program never appeared on the bus\n");
      return 1;
    }
    bestLumbra = std::min(bestLumbra, *ours);
    bestBaseline = std::min(bestBaseline, *bare);
  }
  std::printf("start until the main window is shown %7.1f ms   bare QWidget %7.1f ms   ratio %5.2f\n",
              bestLumbra, bestBaseline, bestLumbra / bestBaseline);
  return 0;
}
