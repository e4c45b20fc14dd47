// How the link is found, started and identified, against the in-process player.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include "dialogs/PlayerPathQuestion.h"
#include "dialogs/ParametersDialog.h"
#include "state/GlobalState.h"
#include "platform/MessageBox.h"
#include "playback/PlayState.h"
#include "playback/PlayerHost.h"
#include "player/PlayerDiscovery.h"
#include "tests/fakes/FakePlayer.h"
#include "tests/support/CaseName.h"

namespace {

// Runs the finding, starting and identifying of a player against a FakePlayer that records each
// call. A test scripts the fake, passes the result of ConnectPlayer or EnsurePlayer to
// KeepPlayerConnection, then reads the outcome from Global, from the recorded calls and from the
// message boxes caught. Global, PlayState, PATH and the box handler belong to the whole process,
// so SetUp puts them in a known state and TearDown undoes what would reach the next test. The
// parameterised fixtures further down derive from this one and share that state.
class PlayerDiscoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakePlayer>();
    // Taken before ownership moves to SetPlayer; through it the tests script and inspect the very
    // player the link talks to.
    player = fake.get();
    SetPlayer(std::move(fake));
    SetPlayerPathQuestion(AskForPlayerPath);
    Global.PlayerInUse = 0;
    Global.PlayerMissing = 0;
    Global.PlayerVersion = "not found.";
    Global.Settings.PlayerPath = "/opt/player/mpv";
    // No mpv is installed unless a test puts one on PATH: a missing path is asked for.
    savedPath = qgetenv("PATH");
    qputenv("PATH", emptyFolder.path().toUtf8());
    // The handler reads answer when a box is shown, so a test may set it at any time before the
    // call under test.
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box);
      return answer;
    });
  }
  void TearDown() override {
    qputenv("PATH", savedPath);
    // The handler captures this fixture, so it must not stay installed once the fixture is
    // destroyed.
    platform::SetMessageBoxHandler({});
    SetPlayer(nullptr);
    // Some tests set WindowClosed or AbortRequested, and PlayState outlives the fixture.
    ResetPlayState();
  }

  FakePlayer::Call LaunchCall() const {
    // The first launch counts; without one a default-made Call is returned, so check
    // CountOf("Launch") before relying on its text.
    for (const FakePlayer::Call& call : player->Calls())
      if (call.op == "Launch") return call;
    return {};
  }

  // Puts an executable named mpv on PATH; its full name.
  std::string InstallMpvOnPath() {
    const QString mpv = binFolder.filePath("mpv");
    QFile file(mpv);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // A search for executables passes over a file without the execute permission, so the content
    // alone would not be enough.
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The empty folder stays first and the system's own folders stay out, so the only mpv to be
    // found is this one.
    qputenv("PATH", (emptyFolder.path() + ":" + binFolder.path()).toUtf8());
    return mpv.toStdString();
  }

  FakePlayer* player = nullptr;
  std::vector<platform::MessageBoxRequest> boxes;
  int answer = platform::AnswerOk;
  QByteArray savedPath;
  QTemporaryDir emptyFolder;
  QTemporaryDir binFolder;
};

TEST_F(PlayerDiscoveryTest, RunningPlayerIsFoundAndNothingIsStarted) {
  player->StartRunning();
  player->SetVersionText("mpv 0.35.1+git-20230101-long");
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerInUse, player->CurrentWindow());
  EXPECT_EQ(Global.PlayerMissing, 0);
  // The 28 characters set above are expected back as the first 15; the date and what follows it
  // are dropped.
  EXPECT_EQ(Global.PlayerVersion, "mpv 0.35.1+git-");
  EXPECT_EQ(player->CountOf("Launch"), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PlayerDiscoveryTest, MissingPlayerIsStartedFromItsFolderAndFound) {
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  ASSERT_EQ(player->CountOf("Launch"), 1);
  // The fake records a launch as program, bar, working folder; the folder keeps its trailing
  // slash.
  EXPECT_EQ(LaunchCall().text, "/opt/player/mpv|/opt/player/");
  EXPECT_NE(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerVersion, "fake 1.0");
  EXPECT_EQ(Global.PlayerMissing, 0);
}

// Start-up without a running player: nothing is searched for before the launch, so the window
// shows as soon as the started player answers instead of after a search's whole time-out.
TEST_F(PlayerDiscoveryTest, NoPlayerToFindIsNotSearchedForBeforeTheLaunch) {
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  const std::vector<FakePlayer::Call>& calls = player->Calls();
  const auto launch = std::find_if(calls.begin(), calls.end(),
                                   [](const FakePlayer::Call& call) { return call.op == "Launch"; });
  ASSERT_NE(launch, calls.end());
  EXPECT_TRUE(std::none_of(calls.begin(), launch,
                           [](const FakePlayer::Call& call) { return call.op == "FindWindow"; }));
  // The search must still happen, only later: without this check a link that never looked for the
  // player would pass too.
  EXPECT_NE(std::find_if(launch, calls.end(),
                         [](const FakePlayer::Call& call) { return call.op == "FindWindow"; }),
            calls.end());
}

TEST_F(PlayerDiscoveryTest, StartedProgramThatNeverAnswersLeavesTheLinkToBeRetried) {
  player->SetLaunchStartsPlayer(false);
  // True with PlayerInUse and PlayerMissing both 0 is the state between found and missing: the
  // launch itself worked, but there is no window to use yet.
  EXPECT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerMissing, 0);
}

TEST_F(PlayerDiscoveryTest, PlayerWhoseVersionNeverComesCountsAsMissing) {
  // The player starts and has a window, but each version query comes back without a value.
  player->SetVersionText(std::nullopt);
  EXPECT_FALSE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerMissing, 1);
  EXPECT_EQ(Global.PlayerVersion, "not found.");
  // The query is repeated up to its limit before the player is given up, and no further.
  EXPECT_EQ(player->CountOf("Version"), kPlayerVersionQueries);
}

TEST_F(PlayerDiscoveryTest, VersionQueryToNoPlayerEndsAtOnce) {
  // Handle 0 stands for no player, so repeating the query could not help: one call, against
  // kPlayerVersionQueries for a player that stays silent.
  EXPECT_EQ(QueryPlayerVersion(0), std::nullopt);
  EXPECT_EQ(player->CountOf("Version"), 1);
}

TEST_F(PlayerDiscoveryTest, EmptyPathAnsweredNoStartsNothingAndSaysNothingMore) {
  Global.Settings.PlayerPath.clear();
  answer = platform::AnswerNo;
  EXPECT_FALSE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerMissing, 1);
  EXPECT_EQ(Global.PlayerInUse, 0);
  // The question is the only box: declining it must not bring up an error message as well.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Не задан путь к проигрывателю!\nЗадать?");
  EXPECT_EQ(boxes[0].caption, "Ошибка!");
  EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(player->CountOf("Launch"), 0);
}

TEST_F(PlayerDiscoveryTest, EmptyPathAnsweredYesShowsTheParametersWindow) {
  Global.Settings.PlayerPath.clear();
  answer = platform::AnswerYes;
  ParametersDialog dialog;
  TheParameters = &dialog;
  bool shownModally = false;
  // LaunchPlayer does not return while the dialog is open modally. The timer is set beforehand,
  // fires inside the dialog's own event loop, notes how it is shown and rejects it; without that
  // the test would hang.
  QTimer::singleShot(0, [&] {
    shownModally = dialog.isVisible() && dialog.isModal();
    dialog.reject();
  });
  EXPECT_EQ(LaunchPlayer(PlayerHost()), LaunchResult::NotStarted);
  // The dialog lives on this test's stack, so the global pointer is cleared before it goes.
  TheParameters = nullptr;
  EXPECT_TRUE(shownModally);
  EXPECT_EQ(player->CountOf("Launch"), 0);
}

// The link asks its caller whether the program is closing and for a missing path; it neither
// knows the window nor the play state.
struct HostCase {
  const char* what;
  bool closing;
  bool pathSet;
  bool pathGiven;  // what the question yields
  // Exact counts expected of LaunchPlayer: how many launches and how many times the host's
  // question is asked.
  int launches;
  int questions;
  bool mpvOnPath = false;
  int stores = 0;  // paths taken without asking and handed to the settings
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.what; }

const HostCase kHostCases[] = {
    {"closing_starts_nothing_and_asks_nothing", true, false, true, 0, 0},
    {"closing_with_a_path_starts_nothing", true, true, true, 0, 0},
    {"a_set_path_is_not_asked_for", false, true, true, 1, 0},
    {"a_missing_path_is_asked_for", false, false, true, 1, 1},
    {"a_declined_question_starts_nothing", false, false, false, 0, 1},
    {"mpv_on_path_is_taken_and_stored_without_asking", false, false, false, 1, 0, true, 1},
    {"a_set_path_wins_over_mpv_on_path", false, true, false, 1, 0, true, 0},
    {"closing_takes_nothing_from_path", true, false, false, 0, 0, true, 0},
};

class LaunchHost : public PlayerDiscoveryTest, public testing::WithParamInterface<HostCase> {};

TEST_P(LaunchHost, DecidesWhetherToAskAndToStart) {
  const HostCase& c = GetParam();
  if (!c.pathSet) Global.Settings.PlayerPath.clear();
  const std::string installed = c.mpvOnPath ? InstallMpvOnPath() : std::string();
  // The player started: the one taken from PATH, else the one set before or given in answer.
  const std::string expectedPath = c.stores > 0 ? installed : std::string("/opt/player/mpv");
  int questions = 0;
  std::vector<std::string> stored;
  // The members are filled by position: closing, question, current path, one left empty, storing.
  // The path is read on each call, so it shows what the question or the storing has just written.
  const PlayerLaunchHost host{[&] { return c.closing; },
                              [&] {
                                ++questions;
                                // A declined question leaves the path empty and yields false, so
                                // there is nothing to launch.
                                if (c.pathGiven) Global.Settings.PlayerPath = "/opt/player/mpv";
                                return c.pathGiven;
                              },
                              [] { return Global.Settings.PlayerPath; },
                              {},
                              [&](const std::string& path) {
                                Global.Settings.PlayerPath = path;
                                stored.push_back(path);
                              }};
  LaunchPlayer(host);
  EXPECT_EQ(player->CountOf("Launch"), c.launches);
  EXPECT_EQ(questions, c.questions);
  // With stores 0 this is an empty list, with 1 it is the installed path once, so both the count
  // and the value are checked.
  EXPECT_EQ(stored, std::vector<std::string>(c.stores, installed));
  if (c.launches > 0) {
    EXPECT_EQ(LaunchCall().text, expectedPath + "|" + PlayerWorkingDir(expectedPath));
  }
  // Asking goes through the host's question alone; the message box question installed in SetUp
  // must not appear.
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchHost, testing::ValuesIn(kHostCases), CaseName());

// Closing the window while the link still looks for a player it has just started: the program
// ends at once instead of when the search would have given up.
TEST_F(PlayerDiscoveryTest, ClosingTheWindowEndsTheSearchForAStartedPlayer) {
  player->SetLaunchStartsPlayer(false);
  bool searchedAfterClosing = false;
  player->SetCallHook([&](const FakePlayer::Call& call) {
    // The flag is not set during the launch but on the next turn of the event loop, which comes
    // while the link waits for the started player.
    if (call.op == "Launch") QTimer::singleShot(0, [] { PlayState.WindowClosed = 1; });
    if (call.op == "FindWindow" && PlayState.WindowClosed == 1) searchedAfterClosing = true;
  });
  KeepPlayerConnection(ConnectPlayer(PlayerHost()));
  // The hook refers to a local of this test, so it is removed before that local goes.
  player->SetCallHook(nullptr);
  EXPECT_EQ(player->CountOf("Launch"), 1);
  EXPECT_FALSE(searchedAfterClosing);
  EXPECT_EQ(Global.PlayerInUse, 0);
}

struct FailureCase {
  int code;
  std::string text;
};

class LaunchFailure : public PlayerDiscoveryTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LaunchFailure, IsShownWithItsTextAndMarksThePlayerMissing) {
  player->SetLaunchResult(GetParam().code);
  EXPECT_FALSE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerMissing, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetParam().text);
  EXPECT_EQ(boxes[0].caption, "Ошибка!");
}

// Codes 2, 0, 5 and 11 each have a text of their own; 4 stands for the rest, whose text carries
// the number.
INSTANTIATE_TEST_SUITE_P(
    ShellCodes, LaunchFailure,
    testing::Values(FailureCase{2, "Файл WINAMP.EXE ненайден в указанной директории."},
                    FailureCase{0, "Системе не хватает памяти или ресурсов."},
                    FailureCase{5, "Система запретила доступ к указанному файлу."},
                    FailureCase{11, "Файл WINAMP.EXE не является программой или повреждён."},
                    FailureCase{4, "Не удалось запустить проигрыватель (код ошибки 4)."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(PlayerDiscoveryTest, EnsureReconnectsToAFreshPlayerAfterTheOldOneDied) {
  player->StartRunning();
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  const PlayerHandle old = Global.PlayerInUse;
  // While the old player lives, its handle is kept and nothing is launched; the same call after
  // Kill has to start a new one.
  EXPECT_TRUE(KeepPlayerConnection(EnsurePlayer(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 0);
  player->Kill();
  EXPECT_TRUE(KeepPlayerConnection(EnsurePlayer(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 1);
  EXPECT_NE(Global.PlayerInUse, 0);
  // A fresh player gets a new handle, so a link still holding the dead one would be noticed here.
  EXPECT_NE(Global.PlayerInUse, old);
}

void PressOff() { PlayState.AbortRequested = 1; }
void CloseTheWindow() { PlayState.WindowClosed = 1; }

struct ClosingCase {
  const char* label;
  const char* path;  // "" : a launch would first ask for the path
  void (*close)();   // what the user did while the reconnection pumped
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.label; }

class ReconnectWhileClosing : public PlayerDiscoveryTest,
                              public testing::WithParamInterface<ClosingCase> {};

// The old player died; Off or the window's closing comes in while its version is asked for.
TEST_P(ReconnectWhileClosing, NeitherStartsAPlayerNorAsksForItsPath) {
  Global.Settings.PlayerPath = GetParam().path;
  // Yes rather than No: a question asked by mistake would then be followed up instead of quietly
  // declined.
  answer = platform::AnswerYes;
  player->StartRunning();
  ASSERT_TRUE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  const PlayerHandle old = Global.PlayerInUse;
  player->Kill();
  // Installed only after the first connection, whose own version query would otherwise set the
  // flag too early.
  player->SetCallHook([close = GetParam().close](const FakePlayer::Call& call) {
    if (call.op == "Version") close();
  });
  EXPECT_FALSE(KeepPlayerConnection(EnsurePlayer(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 0);
  EXPECT_TRUE(boxes.empty());
  // The dead player's handle must be dropped even though no new player replaces it.
  EXPECT_EQ(Global.PlayerInUse, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ReconnectWhileClosing,
    testing::Values(ClosingCase{"OffWithPathSet", "/opt/player/mpv", PressOff},
                    ClosingCase{"WindowClosedWithoutPath", "", CloseTheWindow}),
    CaseName());

// The separator itself is kept, so "/mpv" gives "/", and a bare name without one gives an empty
// folder.
TEST(PlayerWorkingDir, IsThePathUpToItsLastSeparator) {
  EXPECT_EQ(PlayerWorkingDir("/usr/local/bin/mpv"), "/usr/local/bin/");
  EXPECT_EQ(PlayerWorkingDir("/mpv"), "/");
  EXPECT_EQ(PlayerWorkingDir("mpv"), "");
}

}  // namespace
