// The transport, Off and closing, through the main window itself, with the in-process player.
#include <QAccessible>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>

#include "PlayFixture.h"
#include "app/MainWindowView.h"
#include "app/MainWindow.h"
#include "app/SessionStart.h"
#include "platform/MessageBox.h"
#include "app/WindowControls.h"
#include "playback/SeekBar.h"
#include "platform/Pump.h"
#include "playback/RunningTitle.h"
#include "playback/StatusLine.h"
#include "playlist/StringGrid.h"
#include "tests/fakes/HeldCopy.h"
#include "tests/support/CaseName.h"
#include "tests/support/Pumping.h"
#include "ui_MainWindow.h"

namespace {

const QString kWaiting = QStringLiteral("Ожидание команды...");

RowSpec Mp3(const char* name) { return {name, "mp3", "+"}; }
RowSpec Vvs(const char* name) { return {name, "vvs", "-"}; }

class WindowPlay : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    form = std::make_unique<MainWindow>();
    TheMainWindow = form.get();
    form->show();
    list = &form->List();
  }
  void TearDown() override {
    script.stop();
    TheMainWindow = nullptr;
    form.reset();
    PlayFixture::TearDown();
  }

  void Play() override { form->PlayClick(); }

  // Every copy stays busy until ReleaseCopy.
  void HoldCopies() { held = std::make_unique<HeldCopy>(); }
  // Lets the held copy go on; true once it has.
  bool ReleaseCopy() { return held->Release(); }
  static bool CopyBusy() { return PlayState.DiskSlot.State == SlotBusy; }

  // Runs step on every tick of a 1 ms timer while the run (or Off) pumps.
  void Script(std::function<void()> step) {
    QObject::connect(&script, &QTimer::timeout, step);
    script.start(1);
  }

  std::unique_ptr<MainWindow> form;
  std::unique_ptr<HeldCopy> held;
  QTimer script;
};

TEST_F(WindowPlay, OffWithNothingPlayingClosesThePlayerAndTheWindow) {
  form->OffButtonClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ui->FinWait->isVisible());
  EXPECT_EQ(player->CountOf("Stop"), 0) << "nothing played, so nothing needed stopping";
  EXPECT_GE(player->CountOf("Close"), 1);
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(PlayState.AbortRequested, 1);
}

// Off while a copy runs waits for it, then deletes the ready copies inside the temporary folder
// only, and closes the window; the run underneath ends by itself.
TEST_F(WindowPlay, OffDuringACopyWaitsForItAndDeletesOnlyCopiesInsideTheTemporaryFolder) {
  MakeList({Vvs("a"), {"b", "vvs", "+"}, {"../outside", "vvs", "+", "Disk", false}});
  HoldCopies();
  WriteFile(CopyOf("b"), "copy of b");
  WriteFile(TempDir() + "../outside.wav", "not ours");
  bool offPressed = false;
  int ticksInOff = 0;
  bool finWaitShown = false;
  Script([&] {
    if (!offPressed && CopyBusy()) {
      offPressed = true;
      QTimer::singleShot(0, form.get(), &MainWindow::OffButtonClick);
      return;
    }
    if (!offPressed || !CopyBusy()) return;
    finWaitShown = finWaitShown || form->ui->FinWait->isVisible();
    if (++ticksInOff >= 20) ReleaseCopy();
  });
  Play();
  EXPECT_TRUE(offPressed);
  EXPECT_GE(ticksInOff, 20) << "Off did not wait for the copy";
  EXPECT_TRUE(finWaitShown);
  EXPECT_FALSE(form->ui->FinWait->isVisible());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(CopyExists("b"));
  EXPECT_TRUE(QFileInfo::exists(TempDir() + "../outside.wav"));
  QFile::remove(TempDir() + "../outside.wav");
  EXPECT_EQ(list->Cells(FieldReady, 2), QStringLiteral("+")) << "Off leaves the marks";
  EXPECT_EQ(player->CountOf("AddFile"), 0);
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(form->ui->StatusBar1->Text(), kWaiting) << "the run ended";
}

TEST_F(WindowPlay, OffWhileThePlayerIsPausedStillEnds) {
  MakeList({Mp3("a")});
  bool paused = false;
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op != "PositionMs" || paused) return;
    paused = true;
    form->PauseButtonClick();
    QTimer::singleShot(0, form.get(), &MainWindow::OffButtonClick);
  };
  Play();
  EXPECT_TRUE(paused);
  EXPECT_FALSE(form->isVisible());
  EXPECT_GE(player->CountOf("Stop"), 1) << "the paused track was stopped instead";
  EXPECT_FALSE(player->Running());
}

TEST_F(WindowPlay, ClosingTheWindowDuringACopyEndsTheRunWhenTheCopyIsDone) {
  MakeList({Vvs("a"), Mp3("b")});
  HoldCopies();
  bool closed = false;
  int ticksAfterClose = 0;
  bool runEndedWhileBusy = false;
  Script([&] {
    if (!closed && CopyBusy()) {
      closed = true;
      QTimer::singleShot(0, form.get(), &QWidget::close);
      return;
    }
    if (!closed) return;
    runEndedWhileBusy = runEndedWhileBusy || (CopyBusy() && form->ui->Play->isEnabled() &&
                                              form->ui->StatusBar1->Text() == kWaiting);
    if (++ticksAfterClose >= 20) ReleaseCopy();
  });
  Play();
  EXPECT_TRUE(closed);
  EXPECT_GE(ticksAfterClose, 20);
  EXPECT_FALSE(runEndedWhileBusy);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(player->CountOf("AddFile"), 0) << "nothing starts once the window is closed";
  EXPECT_GE(player->CountOf("Close"), 1);
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(boxes, std::vector<std::string>()) << "nothing asked for a player after the close";
  EXPECT_EQ(PlayState.PlayStopped, 1);
}

// Play after Stop while the stopped run still waits for its copy: no second run over the same
// slot; the press is held and its run starts once the first has ended.
TEST_F(WindowPlay, PlayWhileAStoppedRunWaitsIsHeldUntilThatRunHasEnded) {
  MakeList({Vvs("a"), Mp3("b")});
  HoldCopies();
  enum { Copying, Stopped, Held, Released } phase = Copying;
  int ticks = 0;
  bool slotTakenWhileBusy = false;
  Script([&] {
    switch (phase) {
      case Copying:
        if (!CopyBusy()) return;
        form->StopClick();
        phase = Stopped;
        return;
      case Stopped:
        EXPECT_TRUE(form->ui->Play->isEnabled());
        form->PlayClick();  // returns at once: the press is held
        EXPECT_FALSE(form->ui->Play->isEnabled());
        phase = Held;
        return;
      case Held:
        slotTakenWhileBusy = slotTakenWhileBusy || !CopyBusy();
        if (++ticks < 20 || !ReleaseCopy()) return;
        phase = Released;
        return;
      case Released:
        return;
    }
  });
  Play();
  EXPECT_EQ(phase, Released);
  EXPECT_FALSE(slotTakenWhileBusy);
  EXPECT_EQ(StartedNames(), QStringList({"a", "b"}));
  EXPECT_FALSE(CopyExists("a"));
  EXPECT_TRUE(form->ui->Play->isEnabled());
  EXPECT_FALSE(form->ui->Stop->isEnabled());
}

// --- the media controls over the window: moving within the track and the volume

class WindowMediaControls : public WindowPlay {
 protected:
  // The transport says a track starts, as a run does, and the run's track is heard.
  void HearTrack(bool fromPipe) {
    MakeList({Mp3("a")});
    const std::string path = SourceOf(Mp3("a")).toStdString();
    player->SetDefaultLengthMs(60000);
    player->AddFile(Global.PlayerInUse, path);
    player->StartPlay(Global.PlayerInUse);
    emit form->PlayTransport().TrackStarted(1);
    PlayState.PlayStopped = 0;
    PlayState.TrackHeard = 1;
    PlayState.TrackFromPipe = fromPipe ? 1 : 0;
  }
};

TEST_F(WindowMediaControls, ATrackMovesOnlyWhenItIsNotAGrowingCopy) {
  WindowControls controls(*form);
  EXPECT_FALSE(controls.CanSeek()) << "nothing plays";
  EXPECT_FALSE(controls.SeekTo(5'000'000));
  for (const bool fromPipe : {true, false}) {
    SCOPED_TRACE(fromPipe ? "growing copy" : "file");
    HearTrack(fromPipe);
    player->ClearCalls();
    EXPECT_EQ(controls.CanSeek(), !fromPipe);
    EXPECT_EQ(controls.SeekTo(20'000'000), !fromPipe);
    EXPECT_EQ(controls.SeekBy(-5'000'000), !fromPipe);
    EXPECT_EQ(player->CountOf("JumpTo") + player->CountOf("Seek"), fromPipe ? 0 : 2);
    if (!fromPipe) {
      EXPECT_EQ(controls.PositionUs(), 15'000'000);
    }
  }
  ResetPlayState();
}

// A volume set through the media controls is the player's, and the window's slider shows it.
TEST_F(WindowMediaControls, TheVolumeIsThePlayersAndTheSliderFollows) {
  WindowControls controls(*form);
  controls.SetVolume(0.3);
  EXPECT_EQ(player->Volume(Global.PlayerInUse), 30);
  EXPECT_DOUBLE_EQ(controls.Volume(), 0.3);
  EXPECT_EQ(form->SeekBar1->findChild<QSlider*>(QStringLiteral("VolumeSlider"))->value(), 30);
}

// --- the keys of a music player, on the window itself

class WindowKeys : public WindowPlay {
 protected:
  void SetUp() override {
    WindowPlay::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == form.get(); }));
    form->Grid()->setFocus();
  }
  void Key(Qt::Key key) { QTest::keyClick(form->Grid(), key); }
};

// Space starts a run from the current row; during it, it pauses and resumes.
TEST_F(WindowKeys, SpacePlaysThenPausesAndResumes) {
  player->SetDefaultLengthMs(600000);
  MakeList({Mp3("a"), Mp3("b")});
  std::vector<bool> pausedAfterPress;
  Script([&] {
    if (player->CurrentTrack().empty() || pausedAfterPress.size() >= 2) return;
    Key(Qt::Key_Space);
    pausedAfterPress.push_back(player->Paused());
    if (pausedAfterPress.size() == 2) form->StopClick();
  });
  Key(Qt::Key_Space);
  EXPECT_EQ(StartedNames(), QStringList({"a"}));
  EXPECT_EQ(pausedAfterPress, std::vector<bool>({true, false}));
}

struct RowKeyCase {
  const char* label;
  bool duringARun;   // pressed while a plays, else with no run
  bool doubleClick;  // else Enter (Return, or the keypad's Enter)
  Qt::Key key;
};

void PrintTo(const RowKeyCase& c, std::ostream* out) { *out << c.label; }

class RowKeys : public WindowKeys, public ::testing::WithParamInterface<RowKeyCase> {};

// The row under the cursor plays; a run that plays stops first and the list plays on from there.
TEST_P(RowKeys, PlayTheRowUnderTheCursor) {
  const RowKeyCase& c = GetParam();
  MakeList({Mp3("a"), Mp3("b"), Mp3("c")});
  const auto press = [&] {
    if (!c.doubleClick) {
      form->List().SetRow(3);
      Key(c.key);
      return;
    }
    StringGrid& grid = *form->Grid();
    const QRect cell = grid.visualRect(grid.model()->index(2, 0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  };
  bool pressed = false;
  if (c.duringARun) {
    Script([&] {
      if (pressed || player->CurrentTrack().empty()) return;
      pressed = true;
      press();
    });
    form->PlayClick();
  } else {
    pressed = true;
    press();
  }
  EXPECT_TRUE(pressed);
  EXPECT_EQ(StartedNames(), c.duringARun ? QStringList({"a", "c"}) : QStringList({"c"}));
  EXPECT_TRUE(form->ui->Play->isEnabled()) << "the run ended";
}

INSTANTIATE_TEST_SUITE_P(
    Presses, RowKeys,
    ::testing::Values(RowKeyCase{"Return", false, false, Qt::Key_Return},
                      RowKeyCase{"KeypadEnter", false, false, Qt::Key_Enter},
                      RowKeyCase{"DoubleClick", false, true, Qt::Key_unknown},
                      RowKeyCase{"ReturnDuringARun", true, false, Qt::Key_Return},
                      RowKeyCase{"DoubleClickDuringARun", true, true, Qt::Key_unknown}),
    CaseName());

TEST_F(WindowPlay, RunningTitleMovesLeftWithTheTimerInTheStatusBar) {
  Global.Settings.RunString = 1;
  player->SetDefaultLengthMs(1000000);
  const std::string name(80, 'n');  // wider than the bar: a title that fits stands still
  MakeList({Mp3(name.c_str())});
  StatusLine& line = *form->ui->StatusBar1;
  bool moved = false;
  QString nameWhilePlaying;
  RunUntilEndOrStop([&] {
    moved = line.TitleShown() && line.TitleX() <= kTitleLeft - 4;  // two ticks redrawn
    if (moved) nameWhilePlaying = line.accessibleName();
    return moved;
  });
  EXPECT_TRUE(moved);
  EXPECT_FALSE(boundHit);
  EXPECT_TRUE(nameWhilePlaying.startsWith(QString::fromStdString(name) + ".mp3 -- 16:40 / "))
      << nameWhilePlaying.toStdString();
  EXPECT_FALSE(line.TitleShown()) << "the run's end shows its text instead";
  EXPECT_EQ(line.Text(), kWaiting);
}

TEST_F(WindowPlay, StopWithNoRunStopsThePlayerAndResetsTheButtons) {
  form->ui->Play->setEnabled(false);
  form->ui->Stop->setEnabled(true);
  form->StopClick();
  EXPECT_EQ(player->CountOf("Stop"), 1);
  EXPECT_TRUE(form->ui->Play->isEnabled());
  EXPECT_FALSE(form->ui->Stop->isEnabled());
}

TEST_F(WindowPlay, NextWithNoRunMovesTheCurrentRowDownButNotPastTheLast) {
  MakeList({Mp3("a"), Mp3("b"), Mp3("c")});
  const struct {
    int from;
    int to;
  } cases[] = {{1, 2}, {2, 3}, {3, 3}};
  for (const auto& c : cases) {
    list->SetRow(c.from);
    form->ui->Next->setChecked(true);
    form->NextClick();
    EXPECT_EQ(list->Row(), c.to);
    EXPECT_FALSE(form->ui->Next->isChecked());
  }
  EXPECT_EQ(player->CountOf("Stop"), 0);
}

// The copy panel as a tape copy fills it: every field from the progress, a bar that moves for a
// file beyond 2 GiB as well, and a panel the user has hidden stays hidden until the next file.
TEST_F(WindowPlay, CopyPanelShowsTheProgressAndStaysHiddenOnceHidden) {
  MainWindowView view(*form);
  const uint64_t size = 3ull << 30;
  view.ShowCopyPanel("big", size, 3);
  EXPECT_TRUE(form->ui->PanelCopyTape->isVisible());
  EXPECT_EQ(form->ui->ShowFileName->text(), "big");
  EXPECT_EQ(form->ui->MaxRetry->text(), "3");
  EXPECT_EQ(form->ui->ProgressBar->value(), 0);
  view.ShowCopyProgress({size / 2, size, 4, 5, 6, 2, 7});
  EXPECT_EQ(form->ui->CurSize->text(), QString::number(size / 2));
  EXPECT_EQ(form->ui->TotSize->text(), "3221225472");
  const QStringList counts = {form->ui->Err1->text(), form->ui->Err2->text(), form->ui->Err3->text(),
                              form->ui->NumRetry->text(), form->ui->ZeroSectors->text()};
  EXPECT_EQ(counts, QStringList({"4", "5", "6", "2", "7"}));
  EXPECT_EQ(form->ui->ProgressBar->value() * 2, form->ui->ProgressBar->maximum());

  form->ui->HidePn->click();
  view.ShowCopyProgress({size, size, 4, 5, 6, 0, 7});
  EXPECT_FALSE(form->ui->PanelCopyTape->isVisible());
  EXPECT_EQ(form->ui->ProgressBar->value(), form->ui->ProgressBar->maximum());
  view.ShowCopyPanel("next", 10, 3);
  EXPECT_TRUE(form->ui->PanelCopyTape->isVisible());
  EXPECT_EQ(form->ui->ZeroSectors->text(), "0");
}

// The copy panel says what the deck does: winding to the file with the time left, then copying.
TEST_F(WindowPlay, CopyPanelTellsTheWindThenTheCopy) {
  MainWindowView view(*form);
  view.ShowCopyPanel("far", 1000, 3);
  EXPECT_EQ(form->ui->GroupCopy->title(), "Копирование");
  CopyProgress winding{0, 1000, 0, 0, 0, 0, 0};
  for (const auto& [seconds, text] : std::vector<std::pair<int, QString>>{
           {42, "Перемотка: ~0:42"}, {185, "Перемотка: ~3:05"}, {0, "Перемотка: ~0:00"}}) {
    winding.WindingSecondsLeft = seconds;
    view.ShowCopyProgress(winding);
    EXPECT_EQ(form->ui->GroupCopy->title(), text);
  }
  view.ShowCopyProgress({10, 1000, 0, 0, 0, 0, 0});
  EXPECT_EQ(form->ui->GroupCopy->title(), "Копирование");
}

// The same panel asks for a cassette with its tape's description; its buttons give the run the
// user's word, and the next copy shows the copy again.
TEST_F(WindowPlay, CopyPanelAsksForACassetteAndTakesTheAnswer) {
  MainWindowView view(*form);
  view.ShowCassettePanel("Rock", "Rock of the seventies");
  EXPECT_TRUE(form->ui->PanelCopyTape->isVisible());
  EXPECT_TRUE(form->ui->GroupCassette->isVisible());
  EXPECT_FALSE(form->ui->GroupCopy->isVisible());
  EXPECT_EQ(form->ui->CassetteWanted->text(), "Вставьте ленту «Rock»");
  EXPECT_EQ(form->ui->CassetteDescription->text(), "Rock of the seventies");
  PlayState.CassetteWord = CassetteNoAnswer;
  form->ui->CassetteInBtn->click();
  EXPECT_EQ(PlayState.CassetteWord, CassetteIsIn);
  form->ui->CassettePassBtn->click();
  EXPECT_EQ(PlayState.CassetteWord, CassettePassed);
  PlayState.CassetteWord = CassetteNoAnswer;
  view.HideCassettePanel();
  EXPECT_FALSE(form->ui->PanelCopyTape->isVisible());
  view.ShowCopyPanel("next", 10, 3);
  EXPECT_TRUE(form->ui->GroupCopy->isVisible());
  EXPECT_FALSE(form->ui->GroupCassette->isVisible());
}

// A screen reader presses the transport buttons through their accessibility action; each must do
// what its click does, not just flip the button's state.
struct AccessiblePressCase {
  const char* label;
  QToolButton* Ui::MainWindow::*button;
  const char* playerOp;  // what the press has the player do
};

void PrintTo(const AccessiblePressCase& c, std::ostream* out) { *out << c.label; }

class AccessiblePress : public WindowPlay, public testing::WithParamInterface<AccessiblePressCase> {};

TEST_P(AccessiblePress, DoesWhatAClickDoes) {
  MakeList({Mp3("a"), Mp3("b")});
  list->SetRow(1);
  QToolButton* button = form->ui->*GetParam().button;
  button->setEnabled(true);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(accessible, nullptr);
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  player->ClearCalls();
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The click comes from the event loop once the action has been answered.
  for (int pass = 0; pass < 1000 && player->CountOf(GetParam().playerOp) == 0; ++pass)
    platform::PumpMessages();
  EXPECT_GE(player->CountOf(GetParam().playerOp), 1);
}

INSTANTIATE_TEST_SUITE_P(
    TransportButtons, AccessiblePress,
    testing::Values(AccessiblePressCase{"Play", &Ui::MainWindow::Play, "StartPlay"},
                    AccessiblePressCase{"Stop", &Ui::MainWindow::Stop, "Stop"},
                    AccessiblePressCase{"Pause", &Ui::MainWindow::PauseButton, "TogglePause"}),
    CaseName());

TEST_F(WindowPlay, AccessiblePressOfNextMovesTheCurrentRowDown) {
  MakeList({Mp3("a"), Mp3("b")});
  list->SetRow(1);
  QAccessible::queryAccessibleInterface(form->ui->Next)
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::toggleAction());
  for (int pass = 0; pass < 1000 && list->Row() == 1; ++pass) platform::PumpMessages();
  EXPECT_EQ(list->Row(), 2);
  EXPECT_FALSE(form->ui->Next->isChecked());
}

}  // namespace

namespace {

// What comes from outside a run while it plays and is refused: a list handed over by a second
// start, files chosen in the search.
struct OutsideRefusal {
  const char* what;
  void (*refuse)(MainWindow& window);
};

void PrintTo(const OutsideRefusal& c, std::ostream* out) { *out << c.what; }

class RefusalDuringARun : public WindowPlay, public ::testing::WithParamInterface<OutsideRefusal> {};

// Its box must not hold the run: a modal one would keep the run's pass waiting until answered,
// and the track after the one heard would not be handed over until then. The box here stands
// unanswered, as a modal box of a user away from the screen would, until a track has been handed
// over after it came (b, or c when b was handed over before the box), or until the run has made
// no pass for a long while since it came.
TEST_P(RefusalDuringARun, ItsBoxLeavesTheRunGoingAndTheNextTrackIsHandedOver) {
  player->SetQueueAhead(true);
  MakeList({Mp3("a"), Mp3("b"), Mp3("c")});
  bool boxUp = false, answered = false, handedOverWhileUp = false;
  int heldTicks = 0, passesSinceBox = 0;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    boxUp = true;
    if (box.waits)
      while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return static_cast<int>(platform::AnswerOk);
  });
  onCall = [&](const FakePlayer::Call& call) {
    if (call.op == "AddFile" && boxes.empty())
      QTimer::singleShot(0, form.get(), [this] { GetParam().refuse(*form); });
    if (call.op == "QueueNext" && boxUp && !answered) handedOverWhileUp = true;
    if (call.op == "IsPlaying" && boxUp) ++passesSinceBox;
  };
  Script([&] {
    if (boxUp && (handedOverWhileUp || (passesSinceBox == 0 && ++heldTicks > 500))) answered = true;
  });
  RunUntilEndOrStop();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(handedOverWhileUp) << "the box held the run: " << boxes.front();
  EXPECT_EQ(NamesOf("QueueNext"), QStringList({"b", "c"}));
  EXPECT_FALSE(boundHit);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalDuringARun,
    ::testing::Values(
        OutsideRefusal{"list_handed_over",
                       [](MainWindow& window) {
                         WindowRequests(window).openList("/lists/other.lmb");
                       }},
        OutsideRefusal{"found_tape_files",
                       [](MainWindow& window) {
                         window.AddFoundTapeFiles({ChosenTapeFiles{QStringLiteral("Jazz"), {}}});
                       }}),
    CaseName());

}  // namespace
