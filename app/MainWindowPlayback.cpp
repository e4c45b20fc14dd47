// The main window's play handlers: the transport buttons and Off (all on the transport), the
// running title's timer and the window's close event.
#include <QCloseEvent>

#include "app/MainWindow.h"
#include "playlist/PlaylistModel.h"
#include "platform/Pump.h"
#include "playback/OffCommand.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/RunningTitle.h"
#include "playback/Transport.h"
#include "state/GlobalState.h"
#include "ui_MainWindow.h"

namespace {

// Passes of the close event's pump: lets what the window still has queued be handled.
constexpr int kClosePumpPasses = 1000;

}  // namespace

void MainWindow::PlayClick() { PlayTransport().Play(); }

void MainWindow::StopClick() { PlayTransport().Stop(); }

void MainWindow::NextClick() { PlayTransport().Next(); }

void MainWindow::PauseButtonClick() { PlayTransport().Pause(); }

void MainWindow::OffButtonClick() { PlayTransport().Off(); }

// As the buttons are pressed, so that they show the press.
void MainWindow::PlayPauseClick() {
  if (PlayRunActive() && PlayState.PlayStopped == 0)
    ui->PauseButton->click();
  else
    ui->Play->click();
}

// A run that plays is stopped; the press of Play is then held until it has ended, and the new
// run starts from the row.
void MainWindow::PlayRowClick() {
  const int row = List().Row();
  if (row < 1 || row >= List().RowCount() || ProgramClosing()) return;
  if (PlayRunActive() && PlayState.PlayStopped == 0) ui->Stop->click();
  List().SetRow(row);
  LedShowCurrentRow();
  ui->Play->click();
}

void MainWindow::Timer1Timer() { AdvanceRunningTitle(ui->StatusBar1->MessageRight()); }

void MainWindow::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void MainWindow::FormClose() {
  // A mount that still runs fills the table, and a tape fetch reads through the driver it was
  // handed to; then the table goes with the process instead.
  if (!WorkerBusy() && !MountBusy()) {
    PlayState.Driver.PositionTable.clear();
    PlayState.Driver.PositionTable.shrink_to_fit();
  }
  PlayState.PlayStopped = 1;
  // A tape fetch under way is abandoned, as Off abandons it: the copy would only be deleted after
  // the whole file had come off the tape, with the user gone and the program still running.
  PlayState.AbortRequested = 1;
  PlayState.WindowClosed = 1;
  for (int pass = 0; pass < kClosePumpPasses; ++pass) platform::PumpPendingMessages();
  if (Global.PlayerInUse != 0) ClosePlayer();
}
