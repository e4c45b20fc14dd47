#include "player/PlayerDiscovery.h"

#include <map>
#include <optional>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "player/PlayerLink.h"
#include "player/PlayerProgram.h"

const char* const kPlayerNotFound = "not found.";

namespace {

const char* const kErrorCaption = "Ошибка!";

// A player that is there but no longer answers (frozen, or hung on a broken file) would cost every
// later request its whole time-out and play nothing. One we started is ours to end; one the user
// started is theirs, and stays.
bool EndSilentPlayer(PlayerHandle window, const PlayerLaunchHost& host) {
  if (!Player().EndIfStartedHere(window)) return false;
  if (host.PlayerReplaced) host.PlayerReplaced();
  return true;
}

// What a version query leaves to be shown: the text, or "not found." when it got no answer.
std::string Shown(const std::optional<std::string>& version) { return version.value_or(kPlayerNotFound); }

// mpv is the player Lumbra is made for: where it is installed, a first start needs no question.
bool TakeMpvFromPath(const PlayerLaunchHost& host) {
  const std::string mpv = InstalledMpv();
  if (mpv.empty() || !host.StorePlayerPath) return false;
  host.StorePlayerPath(mpv);
  return true;
}

}  // namespace

PlayerHandle FindPlayerInUse(const PlayerLaunchHost& host) {
  const uint32_t start = platform::TickCount();
  do {
    platform::PumpMessages();
    // The window may have been closed in a handler just pumped: the program ends now, not when
    // the search would have.
    if (host.ProgramClosing()) return 0;
    if (const PlayerHandle window = PlayerForSearch().FindWindow()) return window;
  } while (platform::TickCount() - start <= kPlayerSearchTimeoutMs);
  return 0;
}

std::optional<std::string> QueryPlayerVersion(PlayerHandle window) {
  std::optional<std::string> version;
  for (uint16_t counter = 0; counter < kPlayerVersionQueries; ++counter) {
    platform::PumpPendingMessages();
    version = Player().Version(window);
    // Asking again is worth it only while someone is there to answer.
    if (version || Player().IsGone(window)) break;
  }
  if (!version) return std::nullopt;
  return platform::CutUtf8(*version, kPlayerVersionSize);
}

std::string PlayerWorkingDir(const std::string& programPath) {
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

LaunchResult LaunchPlayer(const PlayerLaunchHost& host) {
  if (host.ProgramClosing()) return LaunchResult::NotStarted;
  if (host.PlayerPath().empty() && !TakeMpvFromPath(host) && !host.AskForPlayerPath())
    return LaunchResult::NotStarted;
  const std::string program = host.PlayerPath();
  const int code = PlayerForSearch().Launch(program, PlayerWorkingDir(program));
  if (code > 32) return LaunchResult::Started;
  platform::ShowMessageBox(LaunchFailureText(code), kErrorCaption, platform::Buttons::OkCancel);
  return LaunchResult::NotStarted;
}

PlayerConnection ConnectPlayer(const PlayerLaunchHost& host) {
  // With no player there to be found the window shows at once; only after a launch is a player
  // worth waiting for.
  const PlayerHandle found = PlayerForSearch().MayBeFound() ? FindPlayerInUse(host) : 0;
  std::optional<std::string> shown;
  if (found != 0) {
    const std::optional<std::string> version = QueryPlayerVersion(found);
    shown = Shown(version);
    if (version || !EndSilentPlayer(found, host)) return {PlayerOutcome::Connected, found, shown};
  }
  if (LaunchPlayer(host) == LaunchResult::NotStarted) return {PlayerOutcome::Missing, 0, shown};
  const PlayerHandle started = FindPlayerInUse(host);
  // Started but not yet to be found: the next EnsurePlayer looks again.
  if (started == 0) return {PlayerOutcome::Connected, 0, shown};
  const std::optional<std::string> version = QueryPlayerVersion(started);
  return {version ? PlayerOutcome::Connected : PlayerOutcome::Missing, started, Shown(version)};
}

PlayerConnection EnsurePlayer(PlayerHandle window, const PlayerLaunchHost& host) {
  const std::optional<std::string> version = QueryPlayerVersion(window);
  if (version) return {PlayerOutcome::Connected, window, *version};
  PlayerConnection connection = ConnectPlayer(host);
  // The failed query has already said "not found.", whatever the search did not ask since.
  if (!connection.version) connection.version = kPlayerNotFound;
  return connection;
}
