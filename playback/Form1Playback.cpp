// The main window's play handlers: the transport buttons, the running title's timer, Off and the
// window's close event.
#include <QCloseEvent>
#include <QFontMetrics>
#include <QTimer>

#include "app/GlobalState.h"
#include "app/Unit1.h"
#include "platform/Pump.h"
#include "playback/OffCommand.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/RunningTitle.h"
#include "playback/StatusLine.h"
#include "playlist/StringGrid.h"
#include "ui_Unit1.h"
#include "winamp/PlayerLink.h"

namespace {

// Passes of the close event's pump: lets what the window still has queued be handled.
constexpr int kClosePumpPasses = 1000;

// The main window as a play run sees it.
class Form1View : public PlayView {
 public:
  Form1View(TForm1& form, Ui::TForm1& ui) : form_(form), ui_(ui) {}

  void SetListCommandsEnabled(bool enabled) override { form_.SetListCommandsEnabled(enabled); }

  void SetRunButtons(bool running) override {
    ui_.Play->setEnabled(!running);
    ui_.Stop->setEnabled(running);
  }

  void SetPauseUp() override { ui_.PauseButton->setChecked(false); }

  void SetStatusText(const QString& text) override { ui_.StatusBar1->SetText(text); }
  void DrawTitle(const QString& text, int x) override { ui_.StatusBar1->DrawTitle(text, x); }
  int TextWidth(const QString& text) override {
    return QFontMetrics(form_.font()).horizontalAdvance(text);
  }

  void ShowCounter(int row) override { form_.Tablo(row, form_.Grid()->RowCount() - 1, 1); }

 private:
  TForm1& form_;
  Ui::TForm1& ui_;
};

}  // namespace

void TForm1::PlayClick() {
  Form1View view(*this, *ui);
  PlayRuns(*Grid(), view);
}

void TForm1::StopClick() {
  PlayState.PlayStopped = 1;
  PlayState.PlayHeld = 0;
  Player().Stop(Global.WinAmpWnd);
  Form1View(*this, *ui).SetRunButtons(false);
}

void TForm1::NextClick() {
  StringGrid& grid = *Grid();
  if (PlayState.PlayStopped == 1) {
    if (grid.Row() < grid.RowCount() - 1) grid.SetRow(grid.Row() + 1);
  } else {
    Player().Stop(Global.WinAmpWnd);  // the run starts the next ready row when it sees it stopped
  }
  ui->Next->setChecked(false);
}

void TForm1::PauseButtonClick() { Player().TogglePause(Global.WinAmpWnd); }

void TForm1::Timer1Timer() { AdvanceRunningTitle(ui->StatusBar1->width()); }

void TForm1::OffButtonClick() {
  ui->FinWait->show();
  ui->FinWait->raise();
  PlayState.AbortRequested = 1;
  PlayState.PlayStopped = 1;
  RunTrackToItsEnd();
  Player().ClearList(Global.WinAmpWnd);
  WaitUntilNoWorkerBusy();
  ClosePlayer();
  CloseArvidDriver();
  DeleteReadyCopies(*Grid());
  PlayState.AbortRequested = 1;
  ui->FinWait->hide();
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  // A tape fetch that still runs reads through the driver the table was handed to; then the
  // table goes with the process instead.
  if (!WorkerBusy()) {
    PlayState.PositionTable.clear();
    PlayState.PositionTable.shrink_to_fit();
  }
  PlayState.PlayStopped = 1;
  PlayState.WindowClosed = 1;
  for (int pass = 0; pass < kClosePumpPasses; ++pass) platform::PumpPendingMessages();
  if (Global.WinAmpWnd != 0) ClosePlayer();
}
