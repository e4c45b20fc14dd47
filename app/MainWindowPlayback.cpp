// The main window's play handlers: the transport buttons and Off (all on the transport), the
// running title's timer and the window's close event.
#include <QCloseEvent>

#include "app/Unit1.h"
#include "platform/Pump.h"
#include "playback/OffCommand.h"
#include "playback/PlayState.h"
#include "playback/RunningTitle.h"
#include "playback/Transport.h"
#include "state/GlobalState.h"
#include "ui_Unit1.h"

namespace {

// Passes of the close event's pump: lets what the window still has queued be handled.
constexpr int kClosePumpPasses = 1000;

}  // namespace

void TForm1::PlayClick() { PlayTransport().Play(); }

void TForm1::StopClick() { PlayTransport().Stop(); }

void TForm1::NextClick() { PlayTransport().Next(); }

void TForm1::PauseButtonClick() { PlayTransport().Pause(); }

void TForm1::OffButtonClick() { PlayTransport().Off(); }

void TForm1::Timer1Timer() { AdvanceRunningTitle(ui->StatusBar1->width()); }

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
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
  if (Global.WinAmpWnd != 0) ClosePlayer();
}
