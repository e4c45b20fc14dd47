#include "winamp/WinAmpLink.h"

#include <QCoreApplication>

#include <map>
#include <optional>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "winamp/PlayerLink.h"
#include "winamp/PlayerProgram.h"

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

// mpv is the player Lumbra is made for: where it is installed, a first start needs no question.
bool TakeMpvFromPath(const PlayerLaunchHost& host) {
  const std::string mpv = InstalledMpv();
  if (mpv.empty()) return false;
  Global.WinAmpPath = mpv;
  if (host.StorePlayerPath) host.StorePlayerPath();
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
  // The shell's texts, in the Russian of every other message.
  static const std::map<int, std::string> texts = {
      {0, "Системе не хватает памяти или ресурсов."},
      {2, "Файл WINAMP.EXE ненайден в указанной директории."},
      {3, "Указанный путь не найден."},
      {5, "Система запретила доступ к указанному файлу."},
      {8, "Недостаточно памяти для выполнения операции."},
      {11, "Файл WINAMP.EXE не является программой или повреждён."},
      {26, "Нарушение совместного доступа к файлу."},
      {27, "Сопоставление для этого имени файла неполно или неверно."},
      {28, "Время ожидания DDE-транзакции истекло."},
      {29, "DDE-транзакция не удалась."},
      {30, "DDE-транзакция не выполнена: выполняются другие DDE-транзакции."},
      {31, "С этим расширением имени файла не сопоставлено ни одно приложение."},
      {32, "Указанная библиотека DLL не найдена."},
  };
  auto found = texts.find(code);
  if (found != texts.end()) return found->second;
  return "Не удалось запустить проигрыватель (код ошибки " + std::to_string(code) + ").";
}

int LaunchWinAmp(const PlayerLaunchHost& host) {
  if (host.ProgramClosing()) return 0;
  if (Global.WinAmpPath.empty() && !TakeMpvFromPath(host) && !host.AskForPlayerPath()) return 0;
  const std::string workingDir = WinAmpWorkingDir(Global.WinAmpPath);
  Global.LaunchOwnerWnd = reinterpret_cast<WindowHandle>(QCoreApplication::instance());
  const int code = Player().Launch(Global.WinAmpPath, workingDir);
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
