// The program itself, started as a user would start it, headless.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "tests/support/CaseName.h"

namespace {

// Waits (bounded) until ready() holds; false when it never did.
template <typename Ready>
bool WaitFor(Ready ready) {
  for (int pass = 0; pass < 600; ++pass) {
    if (ready()) return true;
    QThread::msleep(50);
  }
  return false;
}

// Lumbra never outlives its test: it is ended when the test ends whatever its outcome, and
// with the test program should that be killed first (a time-out, a crash).
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  }

  // A stopped program takes the kill as well.
  void TearDown() override {
    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();
    program.waitForFinished();
  }

  // Starts Lumbra headless with everything it keeps in folder: the hive, the boxes' log (boxes
  // answered "no"), the runtime and state folders; no session bus to offer the media controls
  // on, which a start takes as it would one.
  void StartIn(const QTemporaryDir& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMBRA_REGISTRY", folder.filePath("registry.reg"));
    env.insert("LUMBRA_MSGBOX_LOG", folder.filePath("boxes.log"));
    env.insert("LUMBRA_MSGBOX_ANSWER", "no");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", folder.path());
    env.insert("XDG_STATE_HOME", folder.filePath("state"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
    program.setProcessEnvironment(env);
    program.start(LUMBRA_BUILD_DIR "/lumbra", {});
    ASSERT_TRUE(program.waitForStarted());
  }

  QProcess program;
};

TEST_F(ProgramTest, StartsWithoutArvidAndWritesTheDefaultSettings) {
  QTemporaryDir folder;
  const QString hive = folder.filePath("registry.reg");
  const QString log = folder.filePath("boxes.log");
  StartIn(folder);

  const std::string versionKey = "SOFTWARE\\Tolvane\\Lumbra\\0.7b";
  platform::Registry registry(hive.toStdString());
  const bool started = WaitFor([&] {
    return registry.Value(versionKey, "RunString").has_value() && QFile::exists(log);
  });
  EXPECT_TRUE(started);
  EXPECT_EQ(program.state(), QProcess::Running);  // runs until closed

  QFile boxes(log);
  ASSERT_TRUE(boxes.open(QIODevice::ReadOnly));
  EXPECT_TRUE(boxes.readLine().startsWith("Ошибка!\tArvid не установлен!\\n"));
  EXPECT_EQ(registry.Value(versionKey, "ReadAhead")->data, (std::vector<uint8_t>{3, 0, 0, 0}));

  // The window's size and place are kept for the next start, under the user's state folder.
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(30000));
  QFile state(folder.filePath("state/lumbra/window"));
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  const QByteArray kept = state.readAll();
  EXPECT_TRUE(kept.startsWith("geometry=")) << kept.toStdString();
  EXPECT_TRUE(kept.contains("\ncolumns=")) << kept.toStdString();
}

// Asked on a terminal, with no display to open a window on: the answer is printed and the program
// ends, as a command-line program's does, instead of the word being opened as a list.
struct CommandLineCase {
  const char* label;
  QStringList arguments;
  int exitCode;
  const char* output;  // a part of what it prints
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.label; }

class CommandLine : public ProgramTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, IsAnsweredWithoutAWindow) {
  QTemporaryDir folder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("LUMBRA_REGISTRY", folder.filePath("registry.reg"));
  env.insert("XDG_STATE_HOME", folder.filePath("state"));
  env.insert("XDG_RUNTIME_DIR", folder.path());
  program.setProcessEnvironment(env);
  program.start(LUMBRA_BUILD_DIR "/lumbra", GetParam().arguments);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), GetParam().exitCode);
  const QString printed = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
  EXPECT_TRUE(printed.contains(QString::fromUtf8(GetParam().output))) << printed.toStdString();
  EXPECT_FALSE(QFile::exists(folder.filePath("registry.reg"))) << "the program went on to start";
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    testing::Values(CommandLineCase{"Help", {"--help"}, 0, "[list]"},
                    CommandLineCase{"ShortHelp", {"-h"}, 0, "--version"},
                    CommandLineCase{"Version", {"--version"}, 0, "Lumbra 0.7b\n"},
                    CommandLineCase{"HelpBesideAList", {"list.lmb", "--help"}, 0, "[list]"}),
    CaseName());

// True while process pid waits for a lock of /proc/locks ("->" marks a waiter).
bool WaitsForALock(qint64 pid) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  const QByteArray waiter = " " + QByteArray::number(pid) + " ";
  for (const QByteArray& line : locks.readAll().split('\n'))
    if (line.contains("->") && line.contains(waiter)) return true;
  return false;
}

// A signal that comes before the event loop runs is answered once it does: the first start
// writes its settings under the hive's lock, which this test holds until the signal has come.
TEST_F(ProgramTest, ATermSignalDuringTheStartEndsItCleanly) {
  QTemporaryDir folder;
  const QString hive = folder.filePath("registry.reg");
  const int lock = open((hive + ".lock").toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  StartIn(folder);
  const bool waiting = WaitFor([&] { return WaitsForALock(program.processId()); });
  kill(static_cast<pid_t>(program.processId()), SIGTERM);
  close(lock);
  ASSERT_TRUE(waiting) << "the start never waited for the hive's lock";

  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
  EXPECT_EQ(program.exitCode(), 0);
  platform::Registry registry(hive.toStdString());
  EXPECT_TRUE(registry.Value("SOFTWARE\\Tolvane\\Lumbra\\0.7b", "RunString").has_value())
      << "the first start's settings were not written";
}

}  // namespace
