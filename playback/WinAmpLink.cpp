#include "playback/WinAmpLink.h"

#include <QCoreApplication>

#include <map>
#include <optional>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "winamp/PlayerLink.h"

const char* const kWinAmpNotFound = "not found.";

namespace {

const char* const kErrorCaption = "Ошибка!";

// A player that is there but no longer answers (frozen, or hung on a broken file) would cost every
// later request its whole time-out and play nothing. One we started is ours to end; one the user
// started is theirs, and stays.
bool EndSilentPlayer(const PlayerLaunchHost& host) {
  if (!Player().EndIfStartedHere(Global.WinAmpWnd)) return false;
  Global.WinAmpWnd = 0;
  if (host.PlayerReplaced) host.PlayerReplaced();
  return true;
}

}  // namespace

WindowHandle FindWinAmpWindow(const PlayerLaunchHost& host) {
  const uint32_t start = platform::TickCount();
  do {
    platform::PumpMessages();
    // The window may have been closed in a handler just pumped: the program ends now, not when
    // the search would have.
    if (host.ProgramClosing()) return 0;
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
  Global.WinAmpVersion = platform::CutUtf8(*version, kWinAmpVersionSize);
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

int LaunchWinAmp(const PlayerLaunchHost& host) {
  if (host.ProgramClosing()) return 0;
  if (Global.Settings.WinAmpPath.empty() && !host.AskForPlayerPath()) return 0;
  const std::string workingDir = WinAmpWorkingDir(Global.Settings.WinAmpPath);
  Global.LaunchOwnerWnd = reinterpret_cast<WindowHandle>(QCoreApplication::instance());
  const int code = Player().Launch(Global.Settings.WinAmpPath, workingDir);
  if (code > 32) return 1;
  platform::ShowMessageBox(LaunchFailureText(code), kErrorCaption, platform::Buttons::OkCancel);
  return 0;
}

int ConnectWinAmp(const PlayerLaunchHost& host) {
  // With no player there to be found the window shows at once; only after a launch is a player
  // worth waiting for.
  Global.WinAmpWnd = Player().MayBeFound() ? FindWinAmpWindow(host) : 0;
  if (Global.WinAmpWnd != 0 &&
      (QueryWinAmpVersion(Global.WinAmpWnd) == 1 || !EndSilentPlayer(host))) {
    Global.WinAmpMissing = 0;
    return 1;
  }
  if (LaunchWinAmp(host) == 0) {
    Global.WinAmpMissing = 1;
    return 0;
  }
  Global.WinAmpWnd = FindWinAmpWindow(host);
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

int EnsureWinAmp(WindowHandle window, const PlayerLaunchHost& host) {
  if (QueryWinAmpVersion(window) == 1) return 1;
  return ConnectWinAmp(host);
}
