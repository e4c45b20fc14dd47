#pragma once
// What a play run and the transport change in the main window besides the list: the command
// states, the transport buttons, the status line, the LED counter, the closing panel and the
// window itself. The main window implements it; tests record it.
#include <QString>

class PlayView {
 public:
  virtual ~PlayView() = default;

  // The list commands (add, move, delete) are off while a run walks the list.
  virtual void SetListCommandsEnabled(bool enabled) = 0;
  // While a run is on: Play disabled, Stop enabled; afterwards the other way round.
  virtual void SetRunButtons(bool running) = 0;
  virtual void SetPauseUp() = 0;
  virtual void SetNextUp() = 0;

  virtual void SetStatusText(const QString& text) = 0;
  virtual void DrawTitle(const QString& text, int x) = 0;
  // Pixel width of a text in the main window's own font.
  virtual int TextWidth(const QString& text) = 0;

  // The LED counter shows this row and the number of rows, dots lit.
  virtual void ShowCounter(int row) = 0;

  // The panel that asks the user to wait while Off winds everything down.
  virtual void ShowClosingPanel(bool shown) = 0;
  // Off's last step: the window closes, and with it the program.
  virtual void CloseWindow() = 0;
};
