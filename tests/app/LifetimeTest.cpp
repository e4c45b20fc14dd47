// The program's life in a desktop session, on a private session bus with a runtime folder of the
// test's own: one Lumbra per session, an end by signal that is as clean as closing the window,
// and a start after a kill that clears what the killed one left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/SessionInstance.h"
#include "platform/Registry.h"
#include "tests/support/BusPlayer.h"
#include "tests/support/ByteNamedFiles.h"
#include "tests/support/CaseName.h"
#include "tests/support/LumbraOnTheBus.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Wav.h"

namespace {

constexpr int kTrackMs = 120 * 1000;  // long enough that every check comes while a track plays

// The helpers ask for the state over the bus, as a desktop's media keys would, so they show what
// Lumbra reports to others and not what it holds inside. The tests compare the answers with exact
// words such as Stopped and Playing.
QString Status() { return PlayerCtl({QStringLiteral("status")}); }
QString Title() { return PlayerCtl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}); }

// Off, as the media controls' Quit gives it.
void Quit() {
  // --print-reply makes dbus-send wait for the method's answer, so this returns once Lumbra has
  // replied or a minute has passed. A failure is not reported here: the callers then wait for the
  // program to finish, and that wait fails instead.
  QProcess send;
  send.start(
      QStringLiteral("dbus-send"),
      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
       QStringLiteral("--dest=org.mpris.MediaPlayer2.lumbra"),
       QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Quit")});
  if (!send.waitForFinished(60000)) send.kill();
}

// Opening for writing empties an existing file, which lets a test call WriteHive again to replace
// what SetUp wrote. The file is closed on return, so a program started next reads all of it. A
// failed ASSERT leaves only this helper; the calling test goes on, marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened reads as empty. Boxes relies on this before the first message box
// is logged, and PlayerPids when a process ends between the listing of /proc and the reading of
// its command line.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LifetimeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) << "needs a session bus";
    // Looked up before WriteHive runs, because the full path goes into the hive as the player to
    // use.
    mpvPath = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    ASSERT_FALSE(mpvPath.isEmpty()) << "mpv is not installed";
    for (const char* folder : {"runtime", "temp", "music"})
      QDir(work.path()).mkpath(QString::fromLatin1(folder));
    // A runtime folder must belong to its user alone, mode 0700, while mkpath leaves the access of
    // a new folder to the umask.
    QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteHive(mpvPath);
  }

  // Writes a hive that already has the version's key, so Lumbra reads these values instead of
  // storing first-run ones. Temp ends with a slash, and ReadAhead is 3. Both paths are put in by
  // one arg call, so a %2 inside the first path would not be replaced.
  void WriteHive(const QString& player) {
    WriteFile(
        Path("registry.reg"),
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane\\Lumbra\\0.7b]\r\n"
                       "\"WinAmp\"=\"%1\"\r\n\"Temp\"=\"%2/\"\r\n\"ReadAhead\"=dword:00000003\r\n"
                       "\"ShowAll\"=hex:01\r\n\"RunString\"=hex:01\r\n")
            .arg(player, Path("temp"))
            .toUtf8());
  }

  void TearDown() override {
    for (const std::unique_ptr<QProcess>& program : programs) {
      program->terminate();
      if (!program->waitForFinished(10000)) program->kill();
      program->waitForFinished();
    }
    for (int pid : PlayerPids()) owned.Own(pid, SocketPath().toStdString());
    owned.EndAll();
    RemoveFolderByBytes(work.path());
  }

  QString Path(const QString& name) const { return work.filePath(name); }
  // Must match the place where Lumbra puts the socket under XDG_RUNTIME_DIR, since PlayerPids
  // knows a player by this path alone. The player of a Lumbra started with another runtime folder
  // is therefore not counted.
  QString SocketPath() const { return Path(QStringLiteral("runtime/lumbra/player.sock")); }

  // A list of silent tracks, one row each: Name, Type, Path, Medium, Size, Ready. A VVS row plays
  // from a copy in the temporary folder, made ahead of its turn.
  void WriteList(const QString& listName, const QStringList& tracks,
                 const QString& type = QStringLiteral("wav")) {
    // Fields are separated by a NUL character and a row ends with CR LF. With the type wav, the
    // track Первая becomes Первая, wav, the music folder with a slash, Disk, the size in bytes and
    // +. With VVS the last field is -, as no copy is there yet.
    QByteArray list;
    const QByteArray wav = SilentWav(kTrackMs);
    const bool copied = type == QStringLiteral("VVS");
    for (const QString& track : tracks) {
      // The type is also the file's extension, so a VVS track lies in music/Первая.VVS although
      // its bytes are the same silent WAV.
      WriteFile(Path(QStringLiteral("music/%1.%2").arg(track, type)), wav);
      const QStringList fields = {track,
                                  type,
                                  Path(QStringLiteral("music")) + '/',
                                  QStringLiteral("Disk"),
                                  QString::number(wav.size()),
                                  copied ? QStringLiteral("-") : QStringLiteral("+")};
      list += fields.join(QChar(0)).toUtf8() + "\r\n";
    }
    WriteFile(Path(listName), list);
  }

  // Lumbra started as a file manager or a terminal starts it, in the test's folder.
  // extra: variables set over the test's own; program: what is started (a shell that starts it).
  QProcess& Start(const QStringList& arguments, const QString& runtimeFolder = {},
                  const QProcessEnvironment& extra = {},
                  const QString& program = QStringLiteral(LUMBRA_BUILD_DIR "/lumbra")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert("LUMBRA_REGISTRY", registry);
    env.insert("LUMBRA_MSGBOX_LOG", Path(QStringLiteral("boxes.log")));
    env.insert("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null");
    env.insert("XDG_RUNTIME_DIR",
               runtimeFolder.isEmpty() ? Path(QStringLiteral("runtime")) : runtimeFolder);
    env.insert("XDG_CONFIG_HOME", Path(QStringLiteral("config")));
    env.insert("XDG_STATE_HOME", Path(QStringLiteral("state")));
    if (!boxAnswer.isEmpty()) env.insert("LUMBRA_MSGBOX_ANSWER", boxAnswer);
    programs.push_back(std::make_unique<QProcess>());
    QProcess& process = *programs.back();
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted());
    return process;
  }

  // Lumbra given a list's name of bytes that are not valid text, relative to the test's folder,
  // which QProcess cannot pass: the shell makes the name from its octal escapes.
  QProcess& StartWithRawName(const QString& octalEscapedName,
                             const QProcessEnvironment& extra = {}) {
    return Start({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%b' \"$1\")\""),
                  QStringLiteral(LUMBRA_BUILD_DIR "/lumbra"), octalEscapedName},
                 {}, extra, QStringLiteral("/bin/sh"));
  }

  // The list as WriteList makes it, under a name of bytes.
  void WriteListNamed(const QByteArray& rawName, const QStringList& tracks) {
    WriteList(QStringLiteral("written.lmb"), tracks);
    ASSERT_EQ(::rename(QFile::encodeName(Path(QStringLiteral("written.lmb"))).constData(),
                       (QFile::encodeName(work.path()) + '/' + rawName).constData()),
              0);
  }

  // The first Lumbra of the session, once it is on the bus.
  QProcess& StartFirst(const QStringList& arguments) {
    // The wait ends when Lumbra answers Stopped on the bus, so a test may send commands right
    // after this call. EXPECT is used because ASSERT needs a function that returns nothing.
    QProcess& program = Start(arguments);
    EXPECT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }))
        << "Lumbra never appeared on the bus";
    return program;
  }

  void PlayAndWaitUntilPlaying() {
    PlayerCtl({QStringLiteral("play")});
    ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  }

  // The players at this test's socket, by their command lines.
  std::vector<int> PlayerPids() const {
    // Entries of /proc whose names are numbers are processes; others, such as self, fail toInt and
    // are passed over. The arguments in cmdline are separated by NUL and compared whole, so a
    // process that merely has the socket's path inside a longer argument is not taken for a
    // player.
    std::vector<int> pids;
    const QByteArray word = "--input-ipc-server=" + SocketPath().toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const int pid = entry.toInt(&number);
      if (!number) continue;
      if (ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').contains(word))
        pids.push_back(pid);
    }
    return pids;
  }

  // Files, pipes and folders, by name.
  QStringList TempFiles() const {
    QStringList names = QDir(Path(QStringLiteral("temp")))
                            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot);
    names.sort();
    return names;
  }

  // The message boxes shown, but the one every start here shows: the machine has no Arvid.
  std::vector<std::string> Boxes() const {
    // A log line is the caption, a tab and the text. The line dropped at each start is
    // "Ошибка!\tArvid не установлен!", but the filter goes by the word alone, so no other box that
    // mentions Arvid can be checked through this method.
    std::vector<std::string> boxes;
    for (const QByteArray& line : ReadFile(Path(QStringLiteral("boxes.log"))).split('\n'))
      if (!line.isEmpty() && !line.contains("Arvid")) boxes.push_back(line.toStdString());
    return boxes;
  }

  QTemporaryDir work;
  QString boxAnswer;  // how the boxes of the starts after this are answered; empty: their default
  QString registry = Path(QStringLiteral("registry.reg"));
  QString mpvPath;
  std::vector<std::unique_ptr<QProcess>> programs;
  OwnedProcesses owned;
};

// --- one Lumbra per session

TEST_F(LifetimeTest, ASecondStartShowsItsListInTheRunningWindowAndEnds) {
  WriteList(QStringLiteral("first.lmb"), {QStringLiteral("Первая")});
  WriteList(QStringLiteral("second.lmb"), {QStringLiteral("Вторая")});
  QProcess& first = StartFirst({Path(QStringLiteral("first.lmb"))});

  QProcess& second = Start({QStringLiteral("second.lmb")});  // as named from the test's folder
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  // The title is the Name field of the playing row, so it tells which of the two lists the window
  // holds. One player at the socket means the second start handed its list over and did not play
  // it itself.
  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Вторая") << "the running window did not take the list";
  EXPECT_EQ(PlayerPids().size(), 1u);

  // A start without a list has nothing to hand over: it must end with 0 as well and leave the list
  // and the playing track as they were.
  QProcess& bare = Start({});
  ASSERT_TRUE(bare.waitForFinished(60000));
  EXPECT_EQ(bare.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(Title().toStdString(), "Вторая");
  EXPECT_EQ(PlayerPids().size(), 1u) << "a second Lumbra started a player of its own";
  EXPECT_EQ(Boxes(), std::vector<std::string>());
}

struct OtherBus {
  const char* label;
  bool busOfItsOwn;  // else none at all
};

void PrintTo(const OtherBus& b, std::ostream* out) { *out << b.label; }

class StartOnAnotherBus : public LifetimeTest, public testing::WithParamInterface<OtherBus> {
 protected:
  // The address of a session bus of its own, or one where no bus is.
  QString SecondAddress() {
    if (!GetParam().busOfItsOwn) return QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus"));
    programs.push_back(std::make_unique<QProcess>());
    QProcess& bus = *programs.back();
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    EXPECT_TRUE(bus.waitForStarted());
    while (!bus.canReadLine() && bus.waitForReadyRead(60000)) {
    }
    return QString::fromUtf8(bus.readLine()).trimmed();
  }
};

// The runtime folder holds the player's socket: a start that shares it hands its list to the
// Lumbra there, whatever bus it is on, instead of driving that player beside it.
TEST_P(StartOnAnotherBus, ShowsItsListInTheLumbraOfTheSameRuntimeFolder) {
  WriteList(QStringLiteral("first.lmb"), {QStringLiteral("Первая")});
  WriteList(QStringLiteral("second.lmb"), {QStringLiteral("Вторая")});
  QProcess& first = StartFirst({Path(QStringLiteral("first.lmb"))});
  const QString address = SecondAddress();
  ASSERT_FALSE(address.isEmpty());

  QProcessEnvironment elsewhere;
  elsewhere.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
  QProcess& second = Start({Path(QStringLiteral("second.lmb"))}, {}, elsewhere);
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Вторая") << "the running window did not take the list";
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(PlayerPids().size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Buses, StartOnAnotherBus,
                         testing::Values(OtherBus{"BusOfItsOwn", true}, OtherBus{"NoBus", false}),
                         CaseName());

struct HandOverWay {
  const char* label;
  bool overTheBus;  // else over the runtime folder's socket, the second start having no bus
};

void PrintTo(const HandOverWay& w, std::ostream* out) { *out << w.label; }

class RawListNames : public LifetimeTest, public testing::WithParamInterface<HandOverWay> {};

// Linux names are bytes: lists whose names are not valid text open from the command line and
// when handed over, either way.
TEST_P(RawListNames, OpenAtStartAndWhenHandedOver) {
  WriteListNamed("first-\xe9.lmb", {QStringLiteral("Первая")});
  WriteListNamed("second-\xff\xfe.lmb", {QStringLiteral("Вторая")});
  StartWithRawName(QStringLiteral("first-\\0351.lmb"));
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }));
  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Первая");
  PlayerCtl({QStringLiteral("stop")});
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }));

  QProcessEnvironment noBus;
  if (!GetParam().overTheBus)
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=") + Path(QStringLiteral("no-bus")));
  QProcess& second = StartWithRawName(QStringLiteral("second-\\0377\\0376.lmb"), noBus);
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);
  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Вторая") << "the running window did not take the list";
  EXPECT_EQ(Boxes(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Ways, RawListNames,
                         testing::Values(HandOverWay{"Bus", true}, HandOverWay{"RuntimeFolder", false}),
                         CaseName());

// A running Lumbra that is frozen cannot take the list; the start says so instead of starting a
// second Lumbra at the same player's socket.
TEST_F(LifetimeTest, AStartWhileTheRunningLumbraIsFrozenSaysSoAndEnds) {
  QProcess& first = StartFirst({});
  // A stopped process stays connected and keeps its names on the bus but answers nothing, which is
  // how a hung program looks to others.
  kill(static_cast<pid_t>(first.processId()), SIGSTOP);
  QProcess& second = Start({});
  // The result is kept and checked only after SIGCONT, so that the first Lumbra is awake again
  // even when the test fails here and can still end in order in TearDown.
  const bool ended = second.waitForFinished(120000);
  kill(static_cast<pid_t>(first.processId()), SIGCONT);
  ASSERT_TRUE(ended);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Lumbra\tLumbra уже запущена, но не отвечает."});
}

// Another runtime folder is another session: its Lumbra has a player socket of its own.
TEST_F(LifetimeTest, AStartWithAnotherRuntimeFolderRunsBesideTheFirst) {
  QProcess& first = StartFirst({});
  QDir(work.path()).mkpath(QStringLiteral("other-runtime"));
  QFile::setPermissions(Path(QStringLiteral("other-runtime")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess& other = Start({}, Path(QStringLiteral("other-runtime")));
  // The first Lumbra holds the plain name, so the second appears with its process id added:
  // process 4321 would be org.mpris.MediaPlayer2.lumbra.instance4321. Waiting for this name is
  // needed because Status could be answered by the first one.
  const QString ownName =
      QStringLiteral("org.mpris.MediaPlayer2.lumbra.instance%1").arg(other.processId());
  EXPECT_TRUE(WaitFor([&] {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(ownName).value();
  })) << "the second Lumbra did not start";
  EXPECT_EQ(other.state(), QProcess::Running);
  EXPECT_EQ(first.state(), QProcess::Running);
}

// A start that comes while the window is still being made waits until it is there.
TEST(SessionInstanceTest, RequestsBeforeTheWindowIsReadyAreCarriedOutOnceItIs) {
  QTemporaryDir runtime;
  std::unique_ptr<SessionInstance> held;
  ASSERT_EQ(SessionInstance::Claim(QDBusConnection::sessionBus(), runtime.path(), QByteArray(), held),
            SessionInstance::Start::First);
  QDBusConnection later =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("later"));
  const auto call = [&](const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        SessionInstance::ServiceName(runtime.path()), QStringLiteral("/org/tolvane/Lumbra/Session"),
        QStringLiteral("org.tolvane.Lumbra.Session"), method);
    message.setArguments(arguments);
    // Answered from this very thread's loop, which must run while the call waits.
    QDBusPendingCallWatcher answer(later.asyncCall(message));
    QEventLoop loop;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(answer.isError()) << answer.error().message().toStdString();
  };
  call(QStringLiteral("OpenList"), {QByteArray("/lists/rock.lmb")});

  std::vector<std::string> done;
  held->Serve({[&done](const QByteArray& list) { done.push_back("open " + list.toStdString()); },
               [&done] { done.push_back("raise"); }});
  call(QStringLiteral("Raise"), {});
  while (done.size() < 2) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(done, (std::vector<std::string>{"open /lists/rock.lmb", "raise"}));
  QDBusConnection::disconnectFromBus(QStringLiteral("later"));
}

// The second start still ends with 0, because handing the list over succeeded. It is the running
// window that refuses, so the proof lies in the message box, the unchanged title and the play that
// goes on.
TEST_F(LifetimeTest, AListHandedOverWhileARunHoldsTheListIsRefusedWithAMessage) {
  WriteList(QStringLiteral("first.lmb"), {QStringLiteral("Первая")});
  WriteList(QStringLiteral("second.lmb"), {QStringLiteral("Вторая")});
  StartFirst({Path(QStringLiteral("first.lmb"))});
  PlayAndWaitUntilPlaying();

  QProcess& second = Start({Path(QStringLiteral("second.lmb"))});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);

  // The second program may end before the first has shown its box, so the log is polled.
  ASSERT_TRUE(WaitFor([this] { return !Boxes().empty(); }));
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{QStringLiteral("Внимание!\tСписок %1 не открыт: пока идёт "
                                                    "воспроизведение, список не меняется.")
                                         .arg(Path(QStringLiteral("second.lmb")))
                                         .toStdString()});
  EXPECT_EQ(Title().toStdString(), "Первая");
  EXPECT_EQ(Status(), QStringLiteral("Playing"));
}

// --- an end by signal

struct EndingSignal {
  const char* label;
  int number;
};

// GoogleTest finds this by its name and prints the label for a failed case instead of the raw
// bytes of the struct.
void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.label; }

class EndBySignal : public LifetimeTest, public testing::WithParamInterface<EndingSignal> {};

// Copies are made ahead of their turn, so the run has some when the signal comes.
TEST_P(EndBySignal, DuringPlayEndsAsClosingTheWindowDoes) {
  WriteList(QStringLiteral("list.lmb"),
            {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")},
            QStringLiteral("VVS"));
  const QByteArray settingsBefore = ReadFile(Path(QStringLiteral("registry.reg")));
  QProcess& program = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  // The playing VVS row needs one copy itself, so two files mean that at least one was made ahead
  // of its turn.
  ASSERT_TRUE(WaitFor([this] { return TempFiles().size() >= 2; }))
      << TempFiles().join(' ').toStdString();
  const std::vector<int> players = PlayerPids();
  ASSERT_EQ(players.size(), 1u);

  kill(static_cast<pid_t>(program.processId()), GetParam().number);

  ASSERT_TRUE(program.waitForFinished(60000));
  // A process ended by the signal's default action would count as CrashExit. NormalExit with 0
  // shows that Lumbra caught the signal and went through its own ending.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(players.front()); }))
      << "the player outlived Lumbra";
  EXPECT_EQ(TempFiles().join(' ').toStdString(), "") << "copies were left";
  // Read afresh from disk after the program has ended. The key is named without
  // HKEY_LOCAL_MACHINE, under which WriteHive stored it.
  platform::Registry settings(Path(QStringLiteral("registry.reg")).toStdString());
  EXPECT_TRUE(settings.Value("SOFTWARE\\Tolvane\\Lumbra\\0.7b", "RunString").has_value());
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("registry.reg.bad"))));
}

// Unhandled, each of these signals ends a process at once: SIGTERM is what kill sends, SIGINT
// comes from Ctrl+C, and SIGHUP from a terminal that closes.
INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal,
                         testing::Values(EndingSignal{"Term", SIGTERM},
                                         EndingSignal{"Interrupt", SIGINT},
                                         EndingSignal{"HangUp", SIGHUP}),
                         CaseName());

// The X server goes away under a run (killed, or with the compositor that ran it): Lumbra ends as
// a signal ends it, its player ended and its copies deleted.
TEST_F(LifetimeTest, LosingTheDisplayDuringPlayEndsAsASignalDoes) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  programs.push_back(std::make_unique<QProcess>());
  QProcess& server = *programs.back();
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("800x600x24")});
  ASSERT_TRUE(server.waitForStarted());
  while (!server.canReadLine() && server.waitForReadyRead(60000)) {
  }
  const QString display = QString::fromUtf8(server.readLine()).trimmed();
  ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
  WriteList(QStringLiteral("list.lmb"),
            {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")},
            QStringLiteral("VVS"));
  QProcessEnvironment onX;
  onX.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  onX.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
  QProcess& program = Start({Path(QStringLiteral("list.lmb"))}, {}, onX);
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }))
      << "Lumbra never appeared on the bus";
  PlayAndWaitUntilPlaying();
  ASSERT_TRUE(WaitFor([this] { return TempFiles().size() >= 2; }));
  const std::vector<int> players = PlayerPids();
  ASSERT_EQ(players.size(), 1u);

  server.kill();

  ASSERT_TRUE(program.waitForFinished(60000)) << "Lumbra went on without its display";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(players.front()); }))
      << "the player outlived Lumbra";
  EXPECT_EQ(TempFiles().join(' ').toStdString(), "") << "copies were left";
}

// --- the list kept from one start to the next

struct ListEnd {
  const char* label;
  int signal;  // 0: Off, from the media controls
};

void PrintTo(const ListEnd& e, std::ostream* out) { *out << e.label; }

class KeptListAcrossStarts : public LifetimeTest, public testing::WithParamInterface<ListEnd> {};

// A row added to a list opened from its file, then the end: the next start without a list shows
// the list as it stood, and still knows it holds a change its file does not, so a list handed
// over asks first (answered Отмена here, which keeps it).
TEST_P(KeptListAcrossStarts, TheEditedListComesBackAndIsAskedAboutBeforeItIsReplaced) {
  WriteList(QStringLiteral("first.lmb"), {QStringLiteral("Первая")});
  WriteList(QStringLiteral("second.lmb"), {QStringLiteral("Вторая")});
  const QString added = Path(QStringLiteral("music/Добавленная.wav"));
  WriteFile(added, SilentWav(kTrackMs));
  QProcess& first = StartFirst({Path(QStringLiteral("first.lmb"))});
  PlayerCtl({QStringLiteral("open"), QUrl::fromLocalFile(added).toString(QUrl::FullyEncoded)});
  ASSERT_TRUE(WaitFor([] { return Title() == QStringLiteral("Добавленная"); }));
  if (GetParam().signal == 0)
    Quit();
  else
    kill(static_cast<pid_t>(first.processId()), GetParam().signal);
  ASSERT_TRUE(first.waitForFinished(60000));

  boxAnswer = QStringLiteral("cancel");
  StartFirst({});
  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Первая") << "the kept list did not come back";
  PlayerCtl({QStringLiteral("next")});
  EXPECT_TRUE(WaitFor([] { return Title() == QStringLiteral("Добавленная"); }))
      << "the row added came not back";
  PlayerCtl({QStringLiteral("stop")});
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }));

  QProcess& second = Start({Path(QStringLiteral("second.lmb"))});
  ASSERT_TRUE(second.waitForFinished(60000));
  ASSERT_TRUE(WaitFor([this] { return !Boxes().empty(); }));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Внимание!\tСохранить изменения в списке?"});
  PlayAndWaitUntilPlaying();
  EXPECT_NE(Title().toStdString(), "Вторая") << "the list was replaced after Отмена";
}

INSTANTIATE_TEST_SUITE_P(Ends, KeptListAcrossStarts,
                         testing::Values(ListEnd{"Off", 0}, ListEnd{"Term", SIGTERM}), CaseName());

// Runs the tape tool on the test's hive; false when it failed.
bool ArvidTape(const QString& registry, const QStringList& words) {
  // The tool and Lumbra meet only in the hive file, so the tape must be set up before Lumbra
  // starts. A tool that cannot be started counts as failed too, as the wait then returns false.
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LUMBRA_REGISTRY", registry);
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral(LUMBRA_BUILD_DIR "/arvid-tape"), words);
  return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
         tool.exitCode() == 0;
}

// A long track on a tape read at 64 KiB/s: its fetch ahead of its turn takes minutes, each read
// of the tape a few seconds.
class SlowTapeTest : public LifetimeTest {
 protected:
  // A tape of one long track read at 64 KiB/s, its row added at the end of the list listName.
  void AddSlowTapeRow(const QString& listName) {
    QDir(work.path()).mkpath(QStringLiteral("tracks"));
    WriteFile(Path(QStringLiteral("tracks/Длинная.wav")), SilentWav(512 * 1000));
    ASSERT_TRUE(ArvidTape(registry, {QStringLiteral("install"), Path(QStringLiteral("arvid"))}));
    ASSERT_TRUE(ArvidTape(
        registry, {QStringLiteral("make"), QStringLiteral("LONG"), Path(QStringLiteral("tracks"))}));
    ASSERT_TRUE(ArvidTape(
        registry, {QStringLiteral("fault"), QStringLiteral("LONG"), QStringLiteral("rate 64")}));
    ASSERT_TRUE(ArvidTape(
        registry, {QStringLiteral("deck"), QStringLiteral("autoload"), QStringLiteral("on")}));
    // The fetch is under way at once: the deck neither winds nor takes time to load the cassette.
    for (const char* figure : {"wind", "load"})
      ASSERT_TRUE(ArvidTape(registry, {QStringLiteral("deck"), QString::fromLatin1(figure),
                                       QStringLiteral("0")}));
    const QStringList tapeRow = {
        QStringLiteral("Длинная"),
        QStringLiteral("wav"),
        QStringLiteral("\\"),
        QStringLiteral("Tape"),
        QString::number(QFileInfo(Path(QStringLiteral("tracks/Длинная.wav"))).size()),
        QStringLiteral("-"),
        QStringLiteral("LONG")};
    WriteFile(Path(listName),
              ReadFile(Path(listName)) + tapeRow.join(QChar(0)).toUtf8() + "\r\n");
  }
};

TEST_F(SlowTapeTest, ATermSignalDuringATapeFetchAbandonsItAndLeavesNoCopy) {
  WriteList(QStringLiteral("list.lmb"), {QStringLiteral("Первая")});
  AddSlowTapeRow(QStringLiteral("list.lmb"));

  QProcess& program = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  ASSERT_TRUE(WaitFor([this] { return TempFiles().size() == 1; }))
      << "the tape row's fetch never began";
  const std::vector<int> players = PlayerPids();
  ASSERT_EQ(players.size(), 1u);

  kill(static_cast<pid_t>(program.processId()), SIGTERM);

  ASSERT_TRUE(program.waitForFinished(60000)) << "the fetch went on";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(TempFiles().join(' ').toStdString(), "") << "copies were left";
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(players.front()); }))
      << "the player outlived Lumbra";
  EXPECT_EQ(Boxes(), std::vector<std::string>());
}

// --- a start after a kill

TEST_F(LifetimeTest, AStartAfterAKillClearsTheCopiesAndTakesOverThePlayerLeft) {
  WriteList(QStringLiteral("list.lmb"),
            {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")},
            QStringLiteral("VVS"));
  QProcess& killed = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  ASSERT_TRUE(WaitFor([this] { return TempFiles().size() >= 2; }));
  const QStringList leftCopies = TempFiles();
  const std::vector<int> players = PlayerPids();
  ASSERT_EQ(players.size(), 1u);
  kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(60000));
  // Files Lumbra never made, some with names that look like its copies: of a live process, of a
  // process that is gone (the killed one itself), of another user.
  const QString killedPid = QString::number(killed.processId());
  const QStringList planted = {QStringLiteral("Своя.%1-1.wav").arg(getpid()),
                               QStringLiteral("Своя.wav"),
                               QStringLiteral("invoice.2023-12.pdf"),
                               QStringLiteral("backup.31337-2.tar"),
                               QStringLiteral("Похожая.%1-1.wav").arg(killedPid),
                               QStringLiteral("Чужая.%1-2.wav").arg(killedPid)};
  for (const QString& name : planted) WriteFile(Path(QStringLiteral("temp/") + name), "mine");
  ASSERT_EQ(chown(Path(QStringLiteral("temp/") + planted.last()).toLocal8Bit().constData(), 65534,
                  65534),
            0);
  // A player left that no longer answers can only be ended by force, which Lumbra does to its own.
  kill(players.front(), SIGSTOP);

  QProcess& next = StartFirst({});

  QStringList expected = planted;
  expected.sort();
  EXPECT_EQ(TempFiles().join(' ').toStdString(), expected.join(' ').toStdString())
      << "left: " << leftCopies.join(' ').toStdString();
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(players.front()); }))
      << "the player left was not taken over";
  Quit();
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_TRUE(WaitFor([this] { return PlayerPids().empty(); })) << "a player outlived Lumbra";
}

// The tape row is heard while its copy grows, through a pipe the copy is fed into.
TEST_F(SlowTapeTest, ATermSignalWhileAGrowingCopyIsHeardLeavesNoCopyAndNoPipe) {
  AddSlowTapeRow(QStringLiteral("list.lmb"));
  QProcess& program = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  ASSERT_TRUE(WaitFor([this] {
    return TempFiles().filter(QRegularExpression(QStringLiteral("^feed-"))).size() == 1;
  })) << TempFiles().join(' ').toStdString();

  kill(static_cast<pid_t>(program.processId()), SIGTERM);

  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(TempFiles().join(' ').toStdString(), "") << "a copy or a pipe was left";
}

// Killed at points all over a run: while it starts, while the tape mounts, while a copy grows and
// is fed to the player through its pipe, while copies wait ahead. Each start clears what the one
// before left, and the last, closed, leaves nothing at all.
TEST_F(SlowTapeTest, AStartAfterAKillAtAnyPointLeavesNoCopyPipeOrPlayer) {
  AddSlowTapeRow(QStringLiteral("list.lmb"));  // first: heard while its copy grows
  WriteList(QStringLiteral("disk.lmb"), {QStringLiteral("Первая"), QStringLiteral("Вторая")},
            QStringLiteral("VVS"));
  WriteFile(Path(QStringLiteral("list.lmb")),
            ReadFile(Path(QStringLiteral("list.lmb"))) + ReadFile(Path(QStringLiteral("disk.lmb"))));
  struct Point {
    bool play;
    unsigned long afterMs;
  };
  for (const Point point : {Point{false, 0}, Point{true, 0}, Point{true, 400}, Point{true, 1500},
                            Point{true, 3000}, Point{true, 6000}}) {
    QProcess& killed = StartFirst({Path(QStringLiteral("list.lmb"))});
    EXPECT_EQ(TempFiles().join(' ').toStdString(), "")
        << "left by the Lumbra killed before, " << point.afterMs << " ms into its run";
    if (point.play) PlayerCtl({QStringLiteral("play")});
    QThread::msleep(point.afterMs);
    kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
  }

  QProcess& last = StartFirst({});
  EXPECT_EQ(TempFiles().join(' ').toStdString(), "");
  Quit();
  ASSERT_TRUE(last.waitForFinished(60000));
  EXPECT_TRUE(WaitFor([this] { return PlayerPids().empty(); })) << "a player outlived Lumbra";
  EXPECT_EQ(QDir(Path(QStringLiteral("runtime/lumbra")))
                .entryList({QStringLiteral("made-*"), QStringLiteral(".made-*")},
                           QDir::Files | QDir::Hidden)
                .join(' ')
                .toStdString(),
            "")
      << "records were left";
}

// In a temporary folder every user can write to, another user puts files under the names the
// copies will have (the process id is there to see): the copies go into a folder of Lumbra's
// own, and every row plays.
TEST_F(LifetimeTest, NamesPlantedByAnotherUserInASharedTemporaryFolderTakeNoCopysPlace) {
  ASSERT_EQ(chmod(Path(QStringLiteral("temp")).toLocal8Bit().constData(), 01777), 0);
  WriteList(QStringLiteral("list.lmb"), {QStringLiteral("Первая"), QStringLiteral("Вторая")},
            QStringLiteral("VVS"));
  QProcess& program = StartFirst({Path(QStringLiteral("list.lmb"))});
  QStringList planted;
  for (const QString& name : {QStringLiteral("Первая"), QStringLiteral("Вторая")})
    for (int tag = 1; tag <= 20; ++tag) {
      const QString file = QStringLiteral("%1.%2-%3.wav").arg(name).arg(program.processId()).arg(tag);
      planted << file << QStringLiteral("feed-") + file;
    }
  for (const QString& name : planted) {
    const QString path = Path(QStringLiteral("temp/") + name);
    WriteFile(path, "planted");
    ASSERT_EQ(chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
  }

  PlayAndWaitUntilPlaying();
  EXPECT_EQ(Title().toStdString(), "Первая");
  PlayerCtl({QStringLiteral("next")});
  EXPECT_TRUE(WaitFor([] { return Title() == QStringLiteral("Вторая"); }))
      << "the second row did not play";
  EXPECT_EQ(Boxes(), std::vector<std::string>());
  Quit();
  ASSERT_TRUE(program.waitForFinished(60000));

  planted.sort();
  EXPECT_EQ(TempFiles().join(' ').toStdString(), planted.join(' ').toStdString())
      << "Lumbra's own folder was left, or a planted file went";
}

// Any other player is driven over the bus, and known there by its process alone.
TEST_F(LifetimeTest, AStartAfterAKillTakesOverAPlayerOnTheBusTheKilledOneStarted) {
  // Replaces the hive from SetUp, so the Lumbra started below uses the script as its player
  // instead of mpv.
  WriteHive(QString::fromStdString(WriteBusPlayerScript(work.path())));
  WriteList(QStringLiteral("list.lmb"), {QStringLiteral("Первая")});
  QProcess& killed = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  std::vector<int> players = BusPlayerProcesses();
  // Lumbra's own process is taken out of the list, so exactly one entry, the player it started,
  // must be left.
  std::erase(players, static_cast<int>(killed.processId()));
  ASSERT_EQ(players.size(), 1u);
  // This player has no socket argument, so the scan in TearDown would miss it. It is registered
  // before the kill so that it is ended whatever the test's outcome.
  owned.Own(players.front());
  kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(60000));

  QProcess& next = StartFirst({});
  Quit();
  ASSERT_TRUE(next.waitForFinished(60000));

  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(players.front()); }))
      << "the player the killed Lumbra started plays on";
}

TEST_F(LifetimeTest, APlayerTheUserStartedAtTheSocketIsNeverTakenOver) {
  WriteList(QStringLiteral("list.lmb"), {QStringLiteral("Первая")});
  QProcess& killed = StartFirst({Path(QStringLiteral("list.lmb"))});
  PlayAndWaitUntilPlaying();
  const std::vector<int> players = PlayerPids();
  ASSERT_EQ(players.size(), 1u);
  kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(60000));
  owned.Own(players.front(), SocketPath().toStdString());
  // The test ends the left player itself, so the process named in the note is gone before another
  // one takes its place at the socket.
  owned.EndAll();
  // The user's own player, where the killed Lumbra's note still names the one it started.
  ASSERT_GT(owned.Spawn(mpvPath.toStdString(),
                        {"--idle=yes", "--no-terminal", "--ao=null", "--vo=null",
                         "--input-ipc-server=" + SocketPath().toStdString()},
                        SocketPath().toStdString()),
            32);
  ASSERT_TRUE(WaitFor([this] { return QFile::exists(SocketPath()); }));
  // The user's player carries the same socket argument as Lumbra's own, so the command line cannot
  // tell them apart; only the process differs.
  const std::vector<int> users = PlayerPids();
  ASSERT_EQ(users.size(), 1u);
  // The stopped state serves as a seal: a SIGKILL or a SIGCONT from the next Lumbra would break
  // it, and the last check would see that.
  kill(users.front(), SIGSTOP);

  QProcess& next = StartFirst({});
  Quit();
  ASSERT_TRUE(next.waitForFinished(60000));

  EXPECT_TRUE(ProcessStopped(users.front())) << "the user's player was touched";
}

}  // namespace
