#include "app/GlobalState.h"

#include <memory>

#include "platform/MessageBox.h"
#include "platform/Registry.h"

GlobalState Global;

namespace {

// A damaged hive is the user's data: say once what is wrong with it instead of losing it silently.
void ReportDamagedHive(const std::string& description) {
  platform::ShowMessageBox("Файл реестра повреждён и будет сохранён в стороне:\n" + description,
                           "Ошибка!");
}

std::unique_ptr<platform::Registry>& Hive() {
  static std::unique_ptr<platform::Registry> hive;
  return hive;
}

}  // namespace

void UseRegistryHive(const std::string& path) {
  Hive() = std::make_unique<platform::Registry>(path);
  Hive()->SetProblemHandler(ReportDamagedHive);
}

platform::Registry& RegistryRoot() {
  if (!Hive()) UseRegistryHive(platform::Registry::DefaultHivePath());
  return *Hive();
}
