/*
 * Carries out the calls of the PlayView interface on the main window's widgets, so a play run can
 * show its state without touching the form. Calls go straight to form_ or its ui, and no state is
 * kept here. The copy display and the cassette request share PanelCopyTape: each Show method
 * reveals its own group and hides the other before raising the panel. ShowCopyPanel must come
 * before ShowCopyProgress, which only refreshes values and neither sets the bar's range nor makes
 * the panel visible.
 */
#include "app/MainWindowView.h"

#include <QFontMetrics>

#include <algorithm>

#include "app/MainWindow.h"
#include "playback/StatusLine.h"
#include "playlist/PlaylistModel.h"
#include "ui_MainWindow.h"

void MainWindowView::SetListCommandsEnabled(bool enabled) { form_.SetListCommandsEnabled(enabled); }

void MainWindowView::SetRunButtons(bool running) {
  form_.ui->Play->setEnabled(!running);
  form_.ui->Stop->setEnabled(running);
}

void MainWindowView::SetPauseUp() { form_.ui->PauseButton->setChecked(false); }

void MainWindowView::SetNextUp() { form_.ui->Next->setChecked(false); }

void MainWindowView::SetStatusText(const QString& text) { form_.ui->StatusBar1->SetText(text); }

void MainWindowView::DrawTitle(const QString& text, int x) { form_.ui->StatusBar1->DrawTitle(text, x); }

// Measured in the window's own font, so the width fits the drawn title only while StatusBar1 draws
// with that font.
int MainWindowView::TextWidth(const QString& text) {
  return QFontMetrics(form_.font()).horizontalAdvance(text);
}

void MainWindowView::ShowCounter(int row) { form_.LedShow(row, form_.List().RowCount() - 1, 1); }

namespace {

// The progress bar counts in an int: its steps are ten-thousandths of the file, so a file of
// 2 GiB or more moves it as any other.
constexpr int kProgressSteps = 10000;

// Multiplying before dividing keeps the fraction: 1 MiB of 3 MiB gives 3333, where dividing first
// would give 0. A count past the total is cut to the total and gives 10000, as does an empty file,
// which also avoids a division by zero.
int ProgressStep(uint64_t done, uint64_t total) {
  if (total == 0) return kProgressSteps;
  return static_cast<int>(std::min<uint64_t>(done, total) * kProgressSteps / total);
}

QString Number(uint64_t value) { return QString::number(value); }

const QString kCopying = QStringLiteral("Копирование");

// "Перемотка: ~0:42": what the deck still has to wind before the file's first bytes.
QString WindingText(int secondsLeft) {
  // Seconds are padded to two digits, so 125 gives 2:05 and not 2:5.
  return QStringLiteral("Перемотка: ~%1:%2")
      .arg(secondsLeft / 60)
      .arg(secondsLeft % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void MainWindowView::ShowMountPanel(const QString& tapeName) {
  form_.ui->ShowTapeName->setText(tapeName);
  form_.ui->PanelTapeMount->show();
  form_.ui->PanelTapeMount->raise();
}

void MainWindowView::HideMountPanel() { form_.ui->PanelTapeMount->hide(); }

void MainWindowView::ShowCopyPanel(const QString& fileName, uint64_t totalBytes, uint32_t maxRetry) {
  Ui::MainWindow& ui = *form_.ui;
  ui.TotSize->setText(Number(totalBytes));
  // The fields still hold the figures of the previous copy, so they are cleared before the panel
  // appears.
  for (QLineEdit* field : {ui.CurSize, ui.Err1, ui.Err2, ui.Err3, ui.NumRetry, ui.ZeroSectors})
    field->setText(QStringLiteral("0"));
  ui.ProgressBar->setRange(0, kProgressSteps);
  ui.ProgressBar->setValue(0);
  ui.ShowFileName->setText(fileName);
  ui.MaxRetry->setText(Number(maxRetry));
  ui.GroupCopy->setTitle(kCopying);
  ui.GroupCassette->hide();
  ui.GroupCopy->show();
  ui.PanelCopyTape->show();
  ui.PanelCopyTape->raise();
}

void MainWindowView::ShowCopyProgress(const CopyProgress& progress) {
  Ui::MainWindow& ui = *form_.ui;
  ui.ProgressBar->setValue(ProgressStep(progress.BytesWritten, progress.TotalBytes));
  ui.CurSize->setText(Number(progress.BytesWritten));
  ui.TotSize->setText(Number(progress.TotalBytes));
  ui.Err1->setText(Number(progress.SingleErrors));
  ui.Err2->setText(Number(progress.DoubleErrors));
  ui.Err3->setText(Number(progress.TripleErrors));
  ui.NumRetry->setText(Number(progress.Retries));
  ui.ZeroSectors->setText(Number(progress.ZeroedSectors));
  // A negative count means no winding is going on; 0 still counts as winding and shows ~0:00.
  ui.GroupCopy->setTitle(progress.WindingSecondsLeft < 0 ? kCopying : WindingText(progress.WindingSecondsLeft));
}

void MainWindowView::HideCopyPanel() { form_.ui->PanelCopyTape->hide(); }

// The same panel, its copy part hidden: the user's eye is where the deck's doings are told.
void MainWindowView::ShowCassettePanel(const QString& tapeName, const QString& description) {
  Ui::MainWindow& ui = *form_.ui;
  ui.CassetteWanted->setText(QStringLiteral("Вставьте ленту «%1»").arg(tapeName));
  ui.CassetteDescription->setText(description);
  // An empty description hides its label instead of leaving a blank one.
  ui.CassetteDescription->setVisible(!description.isEmpty());
  ui.GroupCopy->hide();
  ui.GroupCassette->show();
  ui.PanelCopyTape->show();
  ui.PanelCopyTape->raise();
}

// Hides the whole panel, not just the cassette group, so a copy that goes on needs ShowCopyPanel
// to be seen again.
void MainWindowView::HideCassettePanel() {
  Ui::MainWindow& ui = *form_.ui;
  ui.GroupCassette->hide();
  ui.GroupCopy->show();
  ui.PanelCopyTape->hide();
}

void MainWindowView::ShowClosingPanel(bool shown) {
  form_.ui->FinWait->setVisible(shown);
  if (shown) form_.ui->FinWait->raise();
}

void MainWindowView::CloseWindow() { form_.close(); }
