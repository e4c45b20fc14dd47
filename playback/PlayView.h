#pragma once
// What a play run and the transport change in the main window besides the list: the command
// states, the transport buttons, the status line, the LED counter, the closing panel and the
// window itself. The main window implements it; tests record it.
#include <QString>

#include <cstdint>

// What the copy panel shows of a tape file being copied.
struct CopyProgress {
  uint64_t BytesWritten = 0;
  uint64_t TotalBytes = 0;
  uint32_t SingleErrors = 0;
  uint32_t DoubleErrors = 0;
  uint32_t TripleErrors = 0;
  uint32_t Retries = 0;        // attempts on the sector being read now
  uint32_t ZeroedSectors = 0;  // sectors of the file that could not be read and are zeros
  int WindingSecondsLeft = -1;  // the deck still winds to the file, about so long; -1: it reads

  bool operator==(const CopyProgress&) const = default;
};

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

  // The panel that names the tape being mounted, shown while the run waits for the mount.
  virtual void ShowMountPanel(const QString& tapeName) = 0;
  virtual void HideMountPanel() = 0;
  // The copy panel, from the start of a tape file's copy to its end: the file's name, its size and
  // the bound of attempts per sector, then the progress on every pass of the run.
  virtual void ShowCopyPanel(const QString& fileName, uint64_t totalBytes, uint32_t maxRetry) = 0;
  virtual void ShowCopyProgress(const CopyProgress& progress) = 0;
  virtual void HideCopyPanel() = 0;
  // The copy panel asks for a cassette that the deck does not hold, by its tape's name and
  // description, with the buttons that tell the run it is in or to pass the tape's rows.
  virtual void ShowCassettePanel(const QString& tapeName, const QString& description) = 0;
  virtual void HideCassettePanel() = 0;

  // The panel that asks the user to wait while Off winds everything down.
  virtual void ShowClosingPanel(bool shown) = 0;
  // Off's last step: the window closes, and with it the program.
  virtual void CloseWindow() = 0;
};
