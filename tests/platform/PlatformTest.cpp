// The thin layer over Linux and Qt: message boxes, code pages, spawning, safe files, threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ExitGuard.h"
#include "platform/Paths.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Spawn.h"
#include "platform/TerminationSignals.h"
#include "platform/Thread.h"
#include "tests/support/CaseName.h"

namespace {

// The tests run the platform layer against the real system: temporary folders with pipes, links
// and set permissions, child processes, raised signals and live threads. Results from a worker or
// a timer are awaited by turning the Qt event loop on the main thread, and results from child
// processes by polling the files they write. A failed read counts as empty text here, so such
// polling can begin before the file exists. Fixtures take back process-wide settings, such as
// environment variables and the hook before file creation, that a later test in the same process
// would inherit.
std::string Slurp(const std::string& path) { return platform::ReadWholeFile(path).value_or(""); }

// --- message boxes

class MessageBoxLogTest : public ::testing::Test {
 protected:
  // With this variable set, boxes go to the file and are answered without a user.
  void SetUp() override { setenv("LUMBRA_MSGBOX_LOG", log.c_str(), 1); }
  void TearDown() override {
    // Both variables are cleared, though the fixture sets just one, so that the tests below get
    // real boxes on the screen.
    unsetenv("LUMBRA_MSGBOX_LOG");
    unsetenv("LUMBRA_MSGBOX_ANSWER");
  }
  QTemporaryDir folder;
  // Built from folder, which therefore has to be declared above it.
  std::string log = folder.filePath("boxes.log").toStdString();
};

// A line is the title, a tab and the text. A line break inside the text is written as a backslash
// and an n, so one box stays one line in the log.
TEST_F(MessageBoxLogTest, EachBoxIsOneLineAnsweredWithItsDefault) {
  EXPECT_EQ(platform::ShowMessageBox("Arvid не установлен!", "Ошибка!"), platform::AnswerOk);
  EXPECT_EQ(platform::ShowMessageBox("Не задан путь!\nЗадать?", "Ошибка!", platform::Buttons::YesNo),
            platform::AnswerYes);
  EXPECT_EQ(Slurp(log), "Ошибка!\tArvid не установлен!\nОшибка!\tНе задан путь!\\nЗадать?\n");
}

// The variable is read anew for each box, and its answer holds even when the box has no such
// button: "ok" gives AnswerOk on a Yes/No box.
TEST_F(MessageBoxLogTest, TheAnswerCanBeChosen) {
  const std::pair<const char*, int> cases[] = {
      {"ok", platform::AnswerOk}, {"cancel", platform::AnswerCancel},
      {"yes", platform::AnswerYes}, {"no", platform::AnswerNo}};
  for (const auto& [name, answer] : cases) {
    setenv("LUMBRA_MSGBOX_ANSWER", name, 1);
    EXPECT_EQ(platform::ShowMessageBox("?", "Внимание!", platform::Buttons::YesNo), answer) << name;
  }
}

// The message box on the screen, if there is one.
QMessageBox* ShownMessageBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    // Top-level widgets include hidden ones, so a box not yet shown or already closed must not
    // count.
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(MessageBoxTest, AWorkersBoxIsShownByTheMainThreadWhileTheWorkerWaits) {
  // -1 means no answer yet. The worker writes it while the main thread polls, hence the atomic.
  std::atomic<int> answer{-1};
  ASSERT_TRUE(platform::StartThread(
      [&] { answer = platform::ShowMessageBox("Не хватает памяти.", "Ошибка!"); }, 0x20000));
  // The main thread stays live: it sees the box, answers it, and the worker goes on.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [] {
    if (auto* box = ShownMessageBox()) {
      EXPECT_EQ(box->text().toStdString(), "Не хватает памяти.");
      // Cancel is not the default answer, so getting it back proves that the click decided the
      // result.
      box->button(QMessageBox::Cancel)->click();
    }
  });
  answerer.start(10);
  // The main thread has to keep handling events, as it shows the worker's box. The bound on passes
  // turns a lost answer into a failed check instead of an endless wait.
  for (int pass = 0; pass < 20000 && answer == -1; ++pass) platform::PumpMessages();
  EXPECT_EQ(answer, platform::AnswerCancel);
}

// While a worker waits for its answer, the user must still be able to press Stop in the main
// window. The click goes the way of real input, through the window system, where a modal box
// would swallow it. The user acts from a timer, as a box run in a nested loop would leave no
// other way in.
TEST(MessageBoxTest, AWorkersBoxLeavesTheOtherWindowsUsableUntilItIsAnswered) {
  QMainWindow window;
  auto* stop = new QPushButton(QStringLiteral("Стоп"), &window);
  stop->setGeometry(10, 10, 80, 30);
  window.resize(200, 100);
  window.show();
  // A click sent through the window system needs a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int stopClicks = 0;
  QObject::connect(stop, &QPushButton::clicked, [&] { ++stopClicks; });

  std::atomic<int> answer{-1};
  ASSERT_TRUE(platform::StartThread(
      [&] { answer = platform::ShowMessageBox("Сектор не читается.\nПовторить?", "Внимание!",
                                              platform::Buttons::YesNo); },
      0x20000));
  bool acted = false;
  QWidget* modalWhileUp = nullptr;
  QWidget* ownerWhileUp = nullptr;
  // These two start at values the checks below reject, 1 and -1 being expected, so the test cannot
  // pass when no box ever appeared.
  int clicksWhileUp = -1;
  int answerWhileUp = 0;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QMessageBox* box = ShownMessageBox();
    // The timer fires every 10 ms and may fire again while the click is being handled; the flag
    // keeps the steps below to one run.
    if (!box || acted) return;
    acted = true;
    // State is recorded while the box is up and checked after the loop; once the box is answered,
    // these values would say nothing about the wait.
    modalWhileUp = QApplication::activeModalWidget();
    ownerWhileUp = box->parentWidget();
    // The button is a direct child of the window, so its geometry is already in window
    // coordinates: x 10 to 89 and y 10 to 39 give the point (49, 24).
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, stop->geometry().center());
    clicksWhileUp = stopClicks;
    answerWhileUp = answer;
    box->button(QMessageBox::No)->click();
  });
  user.start(10);
  for (int pass = 0; pass < 20000 && answer == -1; ++pass) platform::PumpMessages();

  EXPECT_EQ(modalWhileUp, nullptr);
  EXPECT_EQ(ownerWhileUp, &window) << "the box would go behind the window at its first click";
  EXPECT_EQ(clicksWhileUp, 1);
  EXPECT_EQ(answerWhileUp, -1);  // the worker still waited
  EXPECT_EQ(answer, platform::AnswerNo);
}

// A notice, asked for on the main thread or from a worker, returns at once and leaves a box that
// is not modal, with OK alone, standing until it is closed.
TEST(MessageBoxTest, ANoticeReturnsAtOnceAndLeavesABoxThatIsNotModal) {
  for (const bool fromWorker : {false, true}) {
    std::atomic<bool> returned{false};
    const auto notice = [&] {
      platform::ShowNotice("Список занят.", "Внимание!");
      returned = true;
    };
    if (fromWorker)
      ASSERT_TRUE(platform::StartThread(notice, 0x20000));
    else
      notice();
    QMessageBox* box = nullptr;
    for (int pass = 0; pass < 20000 && !(returned && box); ++pass) {
      platform::PumpMessages();
      box = ShownMessageBox();
    }
    EXPECT_TRUE(returned) << fromWorker;
    ASSERT_NE(box, nullptr) << fromWorker;
    EXPECT_EQ(box->text().toStdString(), "Список занят.");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    box->button(QMessageBox::Ok)->click();
    for (int pass = 0; pass < 100 && ShownMessageBox(); ++pass) platform::PumpMessages();
    EXPECT_EQ(ShownMessageBox(), nullptr);
  }
}

// --- code pages

TEST(CodePageTest, ConvertsTheLegacyPages) {
  // The same letter has different bytes in the two pages: П is 0x8f in the OEM page and 0xcf in
  // Windows-1251.
  EXPECT_EQ(platform::OemToUtf8("\x8f\xe0\xa8\xa2\xa5\xe2"), "Привет");
  EXPECT_EQ(platform::Utf8ToOem("Лента 1"), "\x8b\xa5\xad\xe2\xa0 1");
  // A character the OEM page lacks becomes one question mark, not one for each of its three UTF-8
  // bytes.
  EXPECT_EQ(platform::Utf8ToOem("€"), "?");
  EXPECT_EQ(platform::Cp1251ToUtf8("\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет");
}

// In the malformed cases each byte turns into one character of its own, so the four bytes f4 90 80
// 80 come out as four letters. Well-formed UTF-8 passes unchanged.
TEST(CodePageTest, ReadsUtf8AsItIsAndAnythingElseAsWindows1251) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"Привет", "Привет"},
      {"\xcf\xf0\xe8\xe2\xe5\xf2.mp3", "Привет.mp3"},
      {"\xd0", "Р"},  // a lone lead byte is not UTF-8
      {"bad\x98", "bad?"},  // the one byte Windows-1251 leaves undefined
      {"\xf4\x90\x80\x80", "фђЂЂ"},  // the form of U+110000, past the last code point
      {"\xf8\x88\x80\x80\x80", "ш€ЂЂЂ"},  // a five-byte form, gone from UTF-8
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(platform::Utf8OrCp1251(bytes), text) << bytes;
  // These bytes would decode to U+D800, which UTF-8 may not carry even though the bit pattern is
  // regular.
  EXPECT_FALSE(platform::IsValidUtf8("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(platform::IsValidUtf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF: not UTF-8
}

// --- spawning

class SpawnTest : public ::testing::Test {
 protected:
  std::string Make(const char* name, const char* content, mode_t mode) {
    const std::string path = folder.filePath(name).toStdString();
    // The stream is closed at the end of this statement, before anyone runs the file: Linux
    // refuses to execute a file still open for writing. The mode is set afterwards, as the stream
    // would create the file without execute permission.
    std::ofstream(path) << content;
    chmod(path.c_str(), mode);
    return path;
  }
  QTemporaryDir folder;
};

// Results up to 32 are failures in the style of the Windows shell: 2 for a missing file, 3 for a
// path that leads through a plain file, 5 for something that may not be executed, a folder
// included, and 11 for content the system cannot run.
TEST_F(SpawnTest, FailuresMapToShellCodes) {
  const std::string plain = Make("notes.txt", "text", 0644);
  const std::string noFormat = Make("garbage", "\x7f\x01\x02 not a program", 0755);
  const std::pair<std::string, int> cases[] = {
      {folder.filePath("missing").toStdString(), 2},
      {plain + "/inside", 3},
      {plain, 5},
      {folder.path().toStdString(), 5},
      {noFormat, 11},
  };
  for (const auto& [program, code] : cases)
    EXPECT_EQ(platform::SpawnDetached(program, {}, ""), code) << program;
}

TEST_F(SpawnTest, StartsInTheWorkingFolderWithArgumentsPassedAsGiven) {
  const std::string work = folder.path().toStdString() + "/";
  const std::string out = work + "args";
  // The "sh" after the script becomes $0, so "$@" holds the three arguments behind it. "a b" must
  // arrive as one argument and "$HOME" as plain text, which would fail if the arguments passed
  // through another shell on the way.
  const int result = platform::SpawnDetached(
      "/bin/sh", {"-c", "pwd > where; printf '%s|' \"$@\" > args", "sh", "-x", "a b", "$HOME"}, work);
  EXPECT_GT(result, 32);
  // Waits at most 2000 times 5 ms, ten seconds. The script writes "where" first, so that file is
  // complete once "args" has text.
  for (int pass = 0; pass < 2000 && Slurp(out).empty(); ++pass) usleep(5000);
  EXPECT_EQ(Slurp(out), "-x|a b|$HOME|");
  EXPECT_EQ(Slurp(work + "where"), folder.path().toStdString() + "\n");
  // A missing working folder is reported with the same code as a missing program.
  EXPECT_EQ(platform::SpawnDetached("/bin/true", {}, work + "no-such-folder"), 2);
}

// A player left running must not hold a pipe that reads our output open, nor read our input, nor
// keep the signals we hold for ourselves held.
TEST_F(SpawnTest, TheProgramGetsNoneOfOurStandardStreamsNorHeldSignals) {
  const std::string work = folder.path().toStdString() + "/";
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  // A blocked signal stays blocked across fork and exec, so the children would inherit this mask
  // unless the spawning code clears it.
  pthread_sigmask(SIG_BLOCK, &held, &before);
  // The links are read through /proc/$$, the shell itself, because readlink runs with its own
  // output on a pipe. The final mv makes the finished file appear in one step, so the poll never
  // meets half of it.
  const int shell = platform::SpawnDetached(
      "/bin/sh",
      {"-c", "printf '%s\\n' \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/1)\" "
             "\"$(readlink /proc/$$/fd/2)\" > streams.part; mv streams.part streams"},
      work);
  // A shell clears its own signal mask as it starts: the mask is read by a program that does not.
  const int copy = platform::SpawnDetached("/bin/cp", {"/proc/self/status", "status"}, work);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_GT(shell, 32);
  EXPECT_GT(copy, 32);
  while (Slurp(work + "streams").empty()) usleep(5000);
  EXPECT_EQ(Slurp(work + "streams"), "/dev/null\n/dev/null\n/dev/null\n");
  // The last line of a status file names the involuntary switches.
  while (Slurp(work + "status").find("nonvoluntary_ctxt_switches") == std::string::npos ||
         Slurp(work + "status").back() != '\n')
    usleep(5000);
  // Each signal has one bit, counted from signal 1 at bit 0. SIGTERM is 15, so an inherited block
  // would show as 0000000000004000.
  EXPECT_NE(Slurp(work + "status").find("SigBlk:\t0000000000000000\n"), std::string::npos);
}

TEST_F(SpawnTest, ARelativeProgramIsFoundFromHereNotFromTheWorkingFolder) {
  std::filesystem::create_directories(folder.filePath("bin").toStdString());
  // The script creates "started" by a relative name, so the file also shows which folder the
  // program runs in.
  Make("bin/player", "#!/bin/sh\ntouch started\n", 0755);
  const std::string work = folder.filePath("work").toStdString() + "/";
  std::filesystem::create_directories(work);
  const auto before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is changed just around the spawn and
  // put back before the first check.
  std::filesystem::current_path(folder.path().toStdString());

  // The working folder holds no bin/player; resolving the name after changing into it would find
  // nothing.
  const int result = platform::SpawnDetached("bin/player", {}, work);

  std::filesystem::current_path(before);
  EXPECT_GT(result, 32);
  while (!platform::FileExists(work + "started")) usleep(5000);
  EXPECT_TRUE(platform::FileExists(work + "started"));
}

// --- signals that ask the program to end

// Each reaches the event loop in the order sent, one held while the program started included,
// and the program lives on to answer them; once nobody watches, they end the program again.
TEST(TerminationSignalsTest, SignalsReachTheLoopInsteadOfEndingTheProgram) {
  platform::TerminationSignals::HoldUntilWatched();
  // Nobody watches yet. Without the hold above, this signal would end the test program.
  raise(SIGHUP);
  std::vector<int> received;
  {
    platform::TerminationSignals watch;
    // Must hold before the next signals are raised, since an unwatched SIGTERM or SIGINT could end
    // the test run.
    ASSERT_TRUE(watch.Watching());
    // Connected before the loop below runs, so the held SIGHUP is received along with the other
    // two.
    QObject::connect(&watch, &platform::TerminationSignals::Requested,
                     [&received](int signalNumber) { received.push_back(signalNumber); });
    raise(SIGTERM);
    raise(SIGINT);
    while (received.size() < 3) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(received, (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    sigaction(signalNumber, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << signalNumber;
  }
}

// A call that a signal interrupts goes on, as the code making it expects: a save or a read
// under way while the program is told to close is not cut short.
TEST(TerminationSignalsTest, ACallASignalInterruptsGoesOn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer holds a signal back until the call it came in returns";
#endif
  platform::TerminationSignals watch;
  ASSERT_TRUE(watch.Watching());
  bool received = false;
  QObject::connect(&watch, &platform::TerminationSignals::Requested, [&received](int) { received = true; });
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::atomic<pid_t> readerId{0};
  ssize_t got = 0;
  int error = 0;
  std::thread reader([&] {
    readerId = static_cast<pid_t>(syscall(SYS_gettid));
    char byte;
    got = read(ends[0], &byte, 1);
    error = errno;
  });
  // Sleeping in the read, as its state in /proc tells.
  const auto sleeping = [&] {
    std::ifstream stat("/proc/self/task/" + std::to_string(readerId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
  };
  while (readerId == 0 || !sleeping()) std::this_thread::yield();
  pthread_kill(reader.native_handle(), SIGTERM);
  while (!received) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  reader.join();
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(got, 1) << "the read ended with: " << std::strerror(error);
}

// --- files

TEST(PathsTest, RelativePathsAreMadeAbsoluteAgainstTheCurrentFolder) {
  const std::string here = std::filesystem::current_path().string();
  // An empty path stays empty instead of becoming the current folder, and a closing slash is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"/tmp/x/", "/tmp/x/"}, {"copies/", here + "/copies/"}, {"a", here + "/a"}};
  for (const auto& [path, absolute] : cases) EXPECT_EQ(platform::AbsolutePath(path), absolute) << path;
}

// A name passes when it is exactly one entry of a folder, at most 255 bytes long, the Linux limit.
// "..track" passes because just "." and ".." as whole names have a special meaning. The name with
// a NUL needs its explicit length, or the string would end at "a".
TEST(FilesTest, OnlySinglePathComponentsAreSafe) {
  const std::pair<std::string, bool> cases[] = {
      {"track.wav", true}, {"..track", true},  {"Трек 1.mp3", true}, {"", false},
      {".", false},        {"..", false},      {"a/b", false},       {"/etc", false},
      {std::string("a\0b", 3), false},         {std::string(255, 'n'), true},
      {std::string(256, 'n'), false}};
  for (const auto& [name, safe] : cases) EXPECT_EQ(platform::IsSafeComponent(name), safe) << name;
}

// Operations work in one folder, while the other holds files they must leave alone.
class SafeFolderTest : public ::testing::Test {
 protected:
  std::string in(const char* name) { return folder.filePath(name).toStdString(); }
  QTemporaryDir folder;
  QTemporaryDir outside;
};

TEST_F(SafeFolderTest, NamesNeverReachOutsideTheFolder) {
  const std::string victim = outside.filePath("victim").toStdString();
  std::ofstream(victim) << "keep me";
  std::filesystem::create_symlink(victim, in("planted.wav"));
  const std::string folderPath = folder.path().toStdString();

  EXPECT_FALSE(platform::DeleteFileIn(folderPath, "../" + outside.path().toStdString() + "/victim"));
  EXPECT_EQ(platform::CopyFileInto(in("planted.wav"), folderPath, "../planted.wav"),
            platform::CopyResult::Failed);
  // Deleting takes away the entry under the name and does not follow it, so the link goes and the
  // victim stays.
  EXPECT_TRUE(platform::DeleteFileIn(folderPath, "planted.wav"));  // the link itself
  EXPECT_EQ(Slurp(victim), "keep me");
}

// What may stand under a copy's name in a shared temporary folder, and what the copy does to it.
struct CopyCase {
  const char* what;
  const char* source;  // "file", "fifo" or "folder"
  // "none", "stale", "fifo", "link", "foreign", or "foreign_late": another user's file put there
  // after the name was looked at, just before the copy is created
  const char* target;
  platform::CopyResult result;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of raw bytes.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.what; }

// The owner of what stands under the name decides: our own leftovers give way to a new file,
// another user's file keeps its place. A source that is not a regular file fails whatever the
// target.
const CopyCase kCopyCases[] = {
    {"a_pipe_as_the_source_fails_at_once", "fifo", "none", platform::CopyResult::Failed},
    {"a_folder_as_the_source_fails", "folder", "none", platform::CopyResult::Failed},
    {"our_read_only_copy_left_behind_is_made_anew", "file", "stale", platform::CopyResult::Copied},
    {"our_pipe_under_the_name_goes_unopened", "file", "fifo", platform::CopyResult::Copied},
    {"our_link_under_the_name_goes_and_its_target_stays", "file", "link",
     platform::CopyResult::Copied},
    {"another_users_file_keeps_the_name", "file", "foreign", platform::CopyResult::NameTaken},
    {"another_users_file_appearing_at_the_last_moment_keeps_the_name", "file", "foreign_late",
     platform::CopyResult::NameTaken},
};

class CopyInto : public SafeFolderTest, public ::testing::WithParamInterface<CopyCase> {
 protected:
  // Nobody writes to the pipe, so a plain open for reading would block forever.
  void MakeSource(const std::string& kind) {
    if (kind == "file") std::ofstream(in("source")) << "music";
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(in("source").c_str(), 0600), 0);
    }
    if (kind == "folder") {
      ASSERT_EQ(mkdir(in("source").c_str(), 0700), 0);
    }
  }
  // "none" matches no branch and leaves the name free.
  void MakeTarget(const std::string& kind) {
    if (kind == "stale") {
      std::ofstream(in("copy.wav")) << "old";
      // Read-only even for its owner: unless run as root, the copy cannot overwrite it in place
      // and has to remove it first.
      chmod(in("copy.wav").c_str(), 0400);
    }
    if (kind == "foreign") PlantForeignFile();
    // The hook runs after the name was found free and before the file is created, so the foreign
    // file lands exactly in that gap.
    if (kind == "foreign_late")
      platform::SetBeforeCreateHook([this](const std::string&) { PlantForeignFile(); });
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(in("copy.wav").c_str(), 0600), 0);
    }
    if (kind == "link") {
      std::ofstream(outside.filePath("victim").toStdString()) << "keep me";
      std::filesystem::create_symlink(outside.filePath("victim").toStdString(), in("copy.wav"));
    }
  }
  void PlantForeignFile() {
    std::ofstream(in("copy.wav")) << "old";
    chmod(in("copy.wav").c_str(), 0400);
    ASSERT_EQ(chown(in("copy.wav").c_str(), 65534, 65534), 0);
  }
  // The hook captures this fixture; left in place, it would call into a destroyed object during a
  // later copy.
  void TearDown() override { platform::SetBeforeCreateHook({}); }
};

TEST_P(CopyInto, MakesANewFileOfOursOrFailsWithoutWaiting) {
  const CopyCase& c = GetParam();
  // The prefix covers both "foreign" and "foreign_late", the cases that go through chown.
  if (std::string(c.target).starts_with("foreign") && geteuid() != 0)
    GTEST_SKIP() << "needs root to give a file to another user";
  MakeSource(c.source);
  MakeTarget(c.target);

  EXPECT_EQ(platform::CopyFileInto(in("source"), folder.path().toStdString(), "copy.wav"), c.result);

  struct stat target;
  // lstat looks at the entry itself, so a link still standing under the name would not pass for
  // the regular file required below.
  const bool exists = lstat(in("copy.wav").c_str(), &target) == 0;
  if (c.result == platform::CopyResult::Copied) {
    ASSERT_TRUE(exists && S_ISREG(target.st_mode));
    EXPECT_EQ(target.st_uid, geteuid());
    EXPECT_EQ(Slurp(in("copy.wav")), "music");
  } else if (c.result == platform::CopyResult::NameTaken) {
    EXPECT_EQ(target.st_uid, 65534u);
    EXPECT_EQ(Slurp(in("copy.wav")), "old");
  } else {
    EXPECT_FALSE(exists) << "a failed copy left a file behind";
  }
  // Writing through the link would have replaced this text with "music".
  if (std::string(c.target) == "link") {
    EXPECT_EQ(Slurp(outside.filePath("victim").toStdString()), "keep me");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CopyInto, ::testing::ValuesIn(kCopyCases), CaseName());

TEST_F(SafeFolderTest, ACopyHasTheSourcesBytesAndPermissions) {
  std::string content;
  // Steps of 7 modulo 256 visit each byte value before repeating, so the content includes NUL and
  // bytes above 127 and runs over many blocks.
  for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 7);
  ASSERT_TRUE(platform::WriteFileAtomically(in("source.vvs"), content));
  chmod(in("source.vvs").c_str(), 0640);

  ASSERT_EQ(platform::CopyFileInto(in("source.vvs"), folder.path().toStdString(), "copy.wav"),
            platform::CopyResult::Copied);

  EXPECT_EQ(Slurp(in("copy.wav")), content);
  struct stat info;
  ASSERT_EQ(stat(in("copy.wav").c_str(), &info), 0);
  // The mask drops the file type: a regular file's 0100640 becomes 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(platform::CopyFileInto(in("absent"), folder.path().toStdString(), "x.wav"),
            platform::CopyResult::Failed);
  // A source that cannot be opened must not leave an empty file under the new name.
  EXPECT_FALSE(platform::FileExists(in("x.wav")));
}

TEST_F(SafeFolderTest, AnAtomicSaveReplacesTheFileAndKeepsItsPermissions) {
  ASSERT_TRUE(platform::WriteFileAtomically(in("list.lmb"), "old"));
  // Narrower than the mode new files commonly get, so a replacement that lost the permissions
  // would show.
  chmod(in("list.lmb").c_str(), 0600);
  ASSERT_TRUE(platform::WriteFileAtomically(in("list.lmb"), "new"));
  EXPECT_EQ(Slurp(in("list.lmb")), "new");
  struct stat info;
  ASSERT_EQ(stat(in("list.lmb").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

// A pipe without a writer would block the reader and /dev/zero never ends, so both are refused by
// kind. The reason is handed over in errno, with a folder told apart from other special files.
TEST_F(SafeFolderTest, WholeFileReadsTakeRegularFilesOfBoundedSizeOnly) {
  ASSERT_TRUE(platform::WriteFileAtomically(in("list.lmb"), "0123456789"));
  ASSERT_EQ(mkfifo(in("pipe.lmb").c_str(), 0600), 0);
  EXPECT_EQ(platform::ReadWholeFile(in("list.lmb")), "0123456789");
  const std::pair<std::string, int> refused[] = {
      {in("pipe.lmb"), EINVAL}, {folder.path().toStdString(), EISDIR}, {"/dev/zero", EINVAL}};
  for (const auto& [path, error] : refused) {
    // Cleared first, so an error left from the previous path cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(platform::ReadWholeFile(path), std::nullopt) << path;
    EXPECT_EQ(errno, error) << path;
  }
  errno = 0;
  // The limit counts bytes: ten do not fit into nine, and the whole read is refused instead of
  // being cut short.
  EXPECT_EQ(platform::ReadWholeFile(in("list.lmb"), 9), std::nullopt);
  EXPECT_EQ(errno, EFBIG);
}

// --- threads

TEST(ThreadTest, RunsTheJobOnAStackOfAtLeastTheSizeAskedFor) {
  std::atomic<size_t> stackSize{0};
  ASSERT_TRUE(platform::StartThread(
      [&] {
        pthread_attr_t attributes;
        // Asks for the running thread's real attributes, not the defaults for new threads.
        pthread_getattr_np(pthread_self(), &attributes);
        size_t size = 0;
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
        // Stored last, since a size other than 0 is what ends the main thread's wait.
        stackSize = size;
      },
      0x20000));
  for (int pass = 0; pass < 20000 && stackSize == 0; ++pass) platform::PumpMessages();
  // The system may give more than the 131072 bytes asked for, hence no exact comparison.
  EXPECT_GE(stackSize.load(), 0x20000u);
}

// The owner reads what the thread wrote only after the join, without any atomic of its own: the
// thread sanitizer tree checks that the join alone orders the two.
TEST(ThreadTest, AJoinableThreadIsJoinedOnceAndThenStartsAgain) {
  platform::JoinableThread thread;
  std::vector<int> written;
  // Keeps the first thread running until the second Start has been tried.
  std::atomic<bool> release{false};
  ASSERT_TRUE(thread.Start(
      [&] {
        while (!release) std::this_thread::yield();
        written.push_back(1);
      },
      0));
  EXPECT_FALSE(thread.Start([] {}, 0)) << "a second thread over one not yet joined";
  // Has to come before Join, which would otherwise wait forever for the spinning job.
  release = true;
  thread.Join();
  EXPECT_EQ(written, std::vector<int>({1}));
  EXPECT_FALSE(thread.Joinable());
  thread.Join();  // nothing to wait for

  // After a join the same object takes a new job, and its result lands behind the first one.
  ASSERT_TRUE(thread.Start([&] { written.push_back(2); }, 0));
  thread.Join();
  EXPECT_EQ(written, std::vector<int>({1, 2}));
}

TEST(PumpTest, HandlesWhatIsPending) {
  bool fired = false;
  // A timer of 0 ms fires no sooner than the event loop is next turned, so the flag can change
  // only through the pumping below.
  QTimer::singleShot(0, [&] { fired = true; });
  for (int pass = 0; pass < 1000 && !fired; ++pass) platform::PumpMessages();
  EXPECT_TRUE(fired);
}

// --- an exit() from inside a library

struct ExitCase {
  const char* label;
  bool guardLives;   // the exit comes while the guard is there
  int status;        // what the process ends with
  bool cleanedUp;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.label; }

class ExitGuardTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitGuardTest, AnUnplannedExitRunsTheCleanUpFirst) {
  QTemporaryDir work;
  const std::string mark = work.filePath("cleaned").toStdString();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      const platform::ExitGuard guard([&mark] { platform::WriteFileAtomically(mark, "yes"); });
      if (GetParam().guardLives) std::exit(7);
    }
    std::exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  EXPECT_EQ(platform::FileExists(mark), GetParam().cleanedUp);
}

INSTANTIATE_TEST_SUITE_P(Exits, ExitGuardTest,
                         ::testing::Values(ExitCase{"WhileGuarded", true, 1, true},
                                           ExitCase{"AfterTheGuard", false, 7, false}),
                         CaseName());

}  // namespace
