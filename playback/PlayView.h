#pragma once
// What a play run changes in the main window besides the grid: the command states, the pause
// button, the status line and the LED counter. The main window implements it; tests record it.
#include <QString>

class PlayView {
 public:
  virtual ~PlayView() = default;

  // The list commands (add, move, delete) are off while a run walks the list.
  virtual void SetListCommandsEnabled(bool enabled) = 0;
  // While a run is on: Play disabled, Stop enabled; afterwards the other way round.
  virtual void SetRunButtons(bool running) = 0;
  virtual void SetPauseUp() = 0;

  virtual void SetStatusText(const QString& text) = 0;
  virtual void DrawTitle(const QString& text, int x) = 0;
  // Pixel width of a text in the main window's own font.
  virtual int TextWidth(const QString& text) = 0;

  // The LED counter shows this row and the number of rows, dots lit.
  virtual void ShowCounter(int row) = 0;
};
