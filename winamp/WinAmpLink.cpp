#include "winamp/WinAmpLink.h"

#include <QCoreApplication>
#include <QDialog>

#include <map>
#include <optional>

#include "dialogs/Unit5.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "playback/PlayState.h"
#include "winamp/PlayerLink.h"

const char* const kWinAmpNotFound = "not found.";

namespace {

const char* const kErrorCaption = "Ошибка!";

// Off has begun, or the main window has been closed, perhaps in a handler that one of our waits
// pumped: a player started now would outlive the program, and a question would go to a user who
// has already left.
bool ProgramClosing() { return PlayState.AbortRequested == 1 || PlayState.WindowClosed == 1; }

// Cut to the field's size without splitting a UTF-8 sequence.
std::string FitVersionField(const std::string& text) {
  if (text.size() <= kWinAmpVersionSize) return text;
  std::size_t end = kWinAmpVersionSize;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// True once a path is set; false when the user declines to give one.
bool AskForPlayerPath() {
  while (Global.WinAmpPath.empty()) {
    const int answer = platform::ShowMessageBox("Не задан путь к программе WinAmp.exe!\nЗадать?",
                                                kErrorCaption, platform::Buttons::YesNo);
    if (answer != platform::AnswerYes) return false;
    // The dialog saves what the user entered into Global when it closes with OK.
    if (Form5 == nullptr || Form5->exec() != QDialog::Accepted) return false;
  }
  return true;
}

}  // namespace

WindowHandle FindWinAmpWindow() {
  const uint32_t start = platform::TickCount();
  do {
    platform::PumpMessages();
    if (const WindowHandle window = Player().FindWindow()) return window;
  } while (platform::TickCount() - start <= kWinAmpSearchTimeoutMs);
  return 0;
}

int QueryWinAmpVersion(WindowHandle window) {
  std::optional<std::string> version;
  for (uint16_t counter = 0; counter < kWinAmpVersionQueries; ++counter) {
    platform::PumpPendingMessages();
    version = Player().Version(window);
    // Asking again is worth it only while someone is there to answer.
    if (version || Player().IsGone(window)) break;
  }
  if (!version) {
    Global.WinAmpVersion = kWinAmpNotFound;
    return 0;
  }
  Global.WinAmpVersion = FitVersionField(*version);
  return 1;
}

std::string WinAmpWorkingDir(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

std::string LaunchFailureText(int code) {
  static const std::map<int, std::string> texts = {
      {0, "The operating system is out of memory or resources."},
      {2, "Файл WINAMP.EXE ненайден в указанной директории."},
      {3, "The specified path was not found."},
      {5, "The operating system denied access to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The WINAMP.EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred."},
      {27, "The filename association is incomplete or invalid."},
      {28, "The DDE transaction could not be completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The DDE transaction could not be completed because other DDE transactions were being "
           "processed."},
      {31, "There is no application associated with the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
  };
  auto found = texts.find(code);
  if (found != texts.end()) return found->second;
  return "Не удалось запустить проигрыватель (код ошибки " + std::to_string(code) + ").";
}

int LaunchWinAmp() {
  if (ProgramClosing()) return 0;
  if (!AskForPlayerPath()) return 0;
  const std::string workingDir = WinAmpWorkingDir(Global.WinAmpPath);
  Global.LaunchOwnerWnd = reinterpret_cast<WindowHandle>(QCoreApplication::instance());
  const int code = Player().Launch(Global.WinAmpPath, workingDir);
  if (code > 32) return 1;
  platform::ShowMessageBox(LaunchFailureText(code), kErrorCaption, platform::Buttons::OkCancel);
  return 0;
}

int ConnectWinAmp() {
  Global.WinAmpWnd = FindWinAmpWindow();
  if (Global.WinAmpWnd != 0) {
    QueryWinAmpVersion(Global.WinAmpWnd);
    Global.WinAmpMissing = 0;
    return 1;
  }
  if (LaunchWinAmp() == 0) {
    Global.WinAmpMissing = 1;
    return 0;
  }
  Global.WinAmpWnd = FindWinAmpWindow();
  // Started but not yet to be found: the next EnsureWinAmp looks again.
  if (Global.WinAmpWnd == 0) {
    Global.WinAmpMissing = 0;
    return 1;
  }
  if (QueryWinAmpVersion(Global.WinAmpWnd) == 0) {
    Global.WinAmpMissing = 1;
    return 0;
  }
  Global.WinAmpMissing = 0;
  return 1;
}

int EnsureWinAmp(WindowHandle window) {
  if (QueryWinAmpVersion(window) == 1) return 1;
  return ConnectWinAmp();
}
