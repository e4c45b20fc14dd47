#include "platform/ExitGuard.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

std::function<void()>& Armed() {
  static std::function<void()> cleanUp;
  return cleanUp;
}

// Handlers run in the reverse order of their registration: this one is registered when the
// first guard is made, after the statics the clean-up uses, so it runs before they are gone.
void OnExit() {
  std::function<void()> cleanUp = std::exchange(Armed(), nullptr);
  if (!cleanUp) return;
  cleanUp();
  std::fflush(nullptr);
  _exit(EXIT_FAILURE);
}

}  // namespace

ExitGuard::ExitGuard(std::function<void()> atUnplannedExit) {
  static const bool registered = std::atexit(OnExit) == 0;
  (void)registered;
  Armed() = std::move(atUnplannedExit);
}

ExitGuard::~ExitGuard() { Armed() = nullptr; }

}  // namespace platform
