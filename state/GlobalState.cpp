#include "state/GlobalState.h"

#include <memory>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "player/PlayerDiscovery.h"

GlobalState Global;

std::string PlayerShownName() {
  return Global.PlayerVersion == kPlayerNotFound ? "проигрыватель не найден" : Global.PlayerVersion;
}

std::string ArvidShownName() {
  if (Global.ArvidMissing != 0) return {};
  return Global.Arvid.ArvidVersion.empty() ? "Arvid" : "Arvid " + Global.Arvid.ArvidVersion;
}

namespace {

// A hive that cannot be read is the user's data: say once what is wrong with it and what becomes
// of it, instead of carrying on silently with defaults.
void ReportUnreadableHive(const std::string& description) {
  platform::ShowMessageBox("Настройки не прочитаны.\n" + description, "Ошибка!");
}

std::unique_ptr<platform::Registry>& Hive() {
  static std::unique_ptr<platform::Registry> hive;
  return hive;
}

}  // namespace

void UseRegistryHive(const std::string& path) {
  Hive() = std::make_unique<platform::Registry>(path);
  Hive()->SetProblemHandler(ReportUnreadableHive);
}

platform::Registry& RegistryRoot() {
  if (!Hive()) UseRegistryHive(platform::Registry::DefaultHivePath());
  return *Hive();
}
