/*
 * Turns display requests into direct calls on the main form and its widgets, so they belong on the
 * GUI thread.
 */
#include "playback/Form1View.h"

#include <QFontMetrics>

#include "app/Unit1.h"
#include "playback/StatusLine.h"
#include "playlist/PlaylistModel.h"
#include "ui_Unit1.h"

void Form1View::SetListCommandsEnabled(bool enabled) { form_.SetListCommandsEnabled(enabled); }

void Form1View::SetRunButtons(bool running) {
  form_.ui->Play->setEnabled(!running);
  form_.ui->Stop->setEnabled(running);
}

void Form1View::SetPauseUp() { form_.ui->PauseButton->setChecked(false); }

void Form1View::SetNextUp() { form_.ui->Next->setChecked(false); }

void Form1View::SetStatusText(const QString& text) { form_.ui->StatusBar1->SetText(text); }

void Form1View::DrawTitle(const QString& text, int x) { form_.ui->StatusBar1->DrawTitle(text, x); }

int Form1View::TextWidth(const QString& text) {
  return QFontMetrics(form_.font()).horizontalAdvance(text);
}

// The total leaves out row 0, as list rows count from 1: a RowCount() of 11 gives a total of 10.
void Form1View::ShowCounter(int row) { form_.Tablo(row, form_.List().RowCount() - 1, 1); }

void Form1View::ShowClosingPanel(bool shown) {
  form_.ui->FinWait->setVisible(shown);
  // Raised so that sibling widgets cannot cover it.
  if (shown) form_.ui->FinWait->raise();
}

void Form1View::CloseWindow() { form_.close(); }
