// How the link is found, started and identified, against the in-process player.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include "dialogs/PlayerPathQuestion.h"
#include "dialogs/Unit5.h"
#include "state/GlobalState.h"
#include "platform/MessageBox.h"
#include "playback/PlayState.h"
#include "playback/PlayerHost.h"
#include "winamp/WinAmpLink.h"
#include "tests/fakes/FakePlayer.h"
#include "tests/support/CaseName.h"

namespace {

class WinAmpLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakePlayer>();
    player = fake.get();
    SetPlayer(std::move(fake));
    SetPlayerPathQuestion(AskForPlayerPath);
    Global.WinAmpWnd = 0;
    Global.WinAmpMissing = 0;
    Global.WinAmpVersion = "not found.";
    Global.Settings.WinAmpPath = "/opt/player/mpv";
    // No mpv is installed unless a test puts one on PATH: a missing path is asked for.
    savedPath = qgetenv("PATH");
    qputenv("PATH", emptyFolder.path().toUtf8());
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box);
      return answer;
    });
  }
  void TearDown() override {
    qputenv("PATH", savedPath);
    platform::SetMessageBoxHandler({});
    SetPlayer(nullptr);
    ResetPlayState();
  }

  FakePlayer::Call LaunchCall() const {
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
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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

TEST_F(WinAmpLinkTest, RunningPlayerIsFoundAndNothingIsStarted) {
  player->StartRunning();
  player->SetVersionText("mpv 0.35.1+git-20230101-long");
  EXPECT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  EXPECT_EQ(Global.WinAmpWnd, player->CurrentWindow());
  EXPECT_EQ(Global.WinAmpMissing, 0);
  EXPECT_EQ(Global.WinAmpVersion, "mpv 0.35.1+git-");
  EXPECT_EQ(player->CountOf("Launch"), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WinAmpLinkTest, MissingPlayerIsStartedFromItsFolderAndFound) {
  EXPECT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  ASSERT_EQ(player->CountOf("Launch"), 1);
  EXPECT_EQ(LaunchCall().text, "/opt/player/mpv|/opt/player/");
  EXPECT_NE(Global.WinAmpWnd, 0);
  EXPECT_EQ(Global.WinAmpVersion, "fake 1.0");
  EXPECT_EQ(Global.WinAmpMissing, 0);
}

// Start-up without a running player: nothing is searched for before the launch, so the window
// shows as soon as the started player answers instead of after a search's whole time-out.
TEST_F(WinAmpLinkTest, NoPlayerToFindIsNotSearchedForBeforeTheLaunch) {
  EXPECT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  const std::vector<FakePlayer::Call>& calls = player->Calls();
  const auto launch = std::find_if(calls.begin(), calls.end(),
                                   [](const FakePlayer::Call& call) { return call.op == "Launch"; });
  ASSERT_NE(launch, calls.end());
  EXPECT_TRUE(std::none_of(calls.begin(), launch,
                           [](const FakePlayer::Call& call) { return call.op == "FindWindow"; }));
  EXPECT_NE(std::find_if(launch, calls.end(),
                         [](const FakePlayer::Call& call) { return call.op == "FindWindow"; }),
            calls.end());
}

TEST_F(WinAmpLinkTest, StartedProgramThatNeverAnswersLeavesTheLinkToBeRetried) {
  player->SetLaunchStartsPlayer(false);
  EXPECT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  EXPECT_EQ(Global.WinAmpWnd, 0);
  EXPECT_EQ(Global.WinAmpMissing, 0);
}

TEST_F(WinAmpLinkTest, PlayerWhoseVersionNeverComesCountsAsMissing) {
  player->SetVersionText(std::nullopt);
  EXPECT_FALSE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  EXPECT_EQ(Global.WinAmpMissing, 1);
  EXPECT_EQ(Global.WinAmpVersion, "not found.");
  EXPECT_EQ(player->CountOf("Version"), kWinAmpVersionQueries);
}

TEST_F(WinAmpLinkTest, VersionQueryToNoPlayerEndsAtOnce) {
  EXPECT_EQ(QueryWinAmpVersion(0), std::nullopt);
  EXPECT_EQ(player->CountOf("Version"), 1);
}

TEST_F(WinAmpLinkTest, EmptyPathAnsweredNoStartsNothingAndSaysNothingMore) {
  Global.Settings.WinAmpPath.clear();
  answer = platform::AnswerNo;
  EXPECT_FALSE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  EXPECT_EQ(Global.WinAmpMissing, 1);
  EXPECT_EQ(Global.WinAmpWnd, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Не задан путь к программе WinAmp.exe!\nЗадать?");
  EXPECT_EQ(boxes[0].caption, "Ошибка!");
  EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(player->CountOf("Launch"), 0);
}

TEST_F(WinAmpLinkTest, EmptyPathAnsweredYesShowsTheParametersWindow) {
  Global.Settings.WinAmpPath.clear();
  answer = platform::AnswerYes;
  TForm5 dialog;
  Form5 = &dialog;
  bool shownModally = false;
  QTimer::singleShot(0, [&] {
    shownModally = dialog.isVisible() && dialog.isModal();
    dialog.reject();
  });
  EXPECT_EQ(LaunchWinAmp(PlayerHost()), LaunchResult::NotStarted);
  Form5 = nullptr;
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
  int launches;
  int questions;
  bool mpvOnPath = false;
  int stores = 0;  // paths taken without asking and handed to the settings
};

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

class LaunchHost : public WinAmpLinkTest, public testing::WithParamInterface<HostCase> {};

TEST_P(LaunchHost, DecidesWhetherToAskAndToStart) {
  const HostCase& c = GetParam();
  if (!c.pathSet) Global.Settings.WinAmpPath.clear();
  const std::string installed = c.mpvOnPath ? InstallMpvOnPath() : std::string();
  // The player started: the one taken from PATH, else the one set before or given in answer.
  const std::string expectedPath = c.stores > 0 ? installed : std::string("/opt/player/mpv");
  int questions = 0;
  std::vector<std::string> stored;
  const PlayerLaunchHost host{[&] { return c.closing; },
                              [&] {
                                ++questions;
                                if (c.pathGiven) Global.Settings.WinAmpPath = "/opt/player/mpv";
                                return c.pathGiven;
                              },
                              [] { return Global.Settings.WinAmpPath; },
                              {},
                              [&](const std::string& path) {
                                Global.Settings.WinAmpPath = path;
                                stored.push_back(path);
                              }};
  LaunchWinAmp(host);
  EXPECT_EQ(player->CountOf("Launch"), c.launches);
  EXPECT_EQ(questions, c.questions);
  EXPECT_EQ(stored, std::vector<std::string>(c.stores, installed));
  if (c.launches > 0) {
    EXPECT_EQ(LaunchCall().text, expectedPath + "|" + WinAmpWorkingDir(expectedPath));
  }
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchHost, testing::ValuesIn(kHostCases), CaseName());

// Closing the window while the link still looks for a player it has just started: the program
// ends at once instead of when the search would have given up.
TEST_F(WinAmpLinkTest, ClosingTheWindowEndsTheSearchForAStartedPlayer) {
  player->SetLaunchStartsPlayer(false);
  bool searchedAfterClosing = false;
  player->SetCallHook([&](const FakePlayer::Call& call) {
    if (call.op == "Launch") QTimer::singleShot(0, [] { PlayState.WindowClosed = 1; });
    if (call.op == "FindWindow" && PlayState.WindowClosed == 1) searchedAfterClosing = true;
  });
  KeepPlayerConnection(ConnectWinAmp(PlayerHost()));
  player->SetCallHook(nullptr);
  EXPECT_EQ(player->CountOf("Launch"), 1);
  EXPECT_FALSE(searchedAfterClosing);
  EXPECT_EQ(Global.WinAmpWnd, 0);
}

struct FailureCase {
  int code;
  std::string text;
};

class LaunchFailure : public WinAmpLinkTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LaunchFailure, IsShownWithItsTextAndMarksThePlayerMissing) {
  player->SetLaunchResult(GetParam().code);
  EXPECT_FALSE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  EXPECT_EQ(Global.WinAmpMissing, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetParam().text);
  EXPECT_EQ(boxes[0].caption, "Ошибка!");
}

INSTANTIATE_TEST_SUITE_P(
    ShellCodes, LaunchFailure,
    testing::Values(FailureCase{2, "Файл WINAMP.EXE ненайден в указанной директории."},
                    FailureCase{0, "Системе не хватает памяти или ресурсов."},
                    FailureCase{5, "Система запретила доступ к указанному файлу."},
                    FailureCase{11, "Файл WINAMP.EXE не является программой или повреждён."},
                    FailureCase{4, "Не удалось запустить проигрыватель (код ошибки 4)."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(WinAmpLinkTest, EnsureReconnectsToAFreshPlayerAfterTheOldOneDied) {
  player->StartRunning();
  ASSERT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  const WindowHandle old = Global.WinAmpWnd;
  EXPECT_TRUE(KeepPlayerConnection(EnsureWinAmp(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 0);
  player->Kill();
  EXPECT_TRUE(KeepPlayerConnection(EnsureWinAmp(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 1);
  EXPECT_NE(Global.WinAmpWnd, 0);
  EXPECT_NE(Global.WinAmpWnd, old);
}

void PressOff() { PlayState.AbortRequested = 1; }
void CloseTheWindow() { PlayState.WindowClosed = 1; }

struct ClosingCase {
  const char* label;
  const char* path;  // "" : a launch would first ask for the path
  void (*close)();   // what the user did while the reconnection pumped
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.label; }

class ReconnectWhileClosing : public WinAmpLinkTest,
                              public testing::WithParamInterface<ClosingCase> {};

// The old player died; Off or the window's closing comes in while its version is asked for.
TEST_P(ReconnectWhileClosing, NeitherStartsAPlayerNorAsksForItsPath) {
  Global.Settings.WinAmpPath = GetParam().path;
  answer = platform::AnswerYes;
  player->StartRunning();
  ASSERT_TRUE(KeepPlayerConnection(ConnectWinAmp(PlayerHost())));
  const WindowHandle old = Global.WinAmpWnd;
  player->Kill();
  player->SetCallHook([close = GetParam().close](const FakePlayer::Call& call) {
    if (call.op == "Version") close();
  });
  EXPECT_FALSE(KeepPlayerConnection(EnsureWinAmp(old, PlayerHost())));
  EXPECT_EQ(player->CountOf("Launch"), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Global.WinAmpWnd, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ReconnectWhileClosing,
    testing::Values(ClosingCase{"OffWithPathSet", "/opt/player/mpv", PressOff},
                    ClosingCase{"WindowClosedWithoutPath", "", CloseTheWindow}),
    CaseName());

TEST(WinAmpWorkingDir, IsThePathUpToItsLastSeparator) {
  EXPECT_EQ(WinAmpWorkingDir("/usr/local/bin/mpv"), "/usr/local/bin/");
  EXPECT_EQ(WinAmpWorkingDir("/mpv"), "/");
  EXPECT_EQ(WinAmpWorkingDir("mpv"), "");
}

}  // namespace
