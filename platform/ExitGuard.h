#pragma once
// A library may end the program by calling exit() from inside the event loop: Qt's X11 plugin
// does so when the connection to the display breaks (the X server gone, a compositor that ran it
// crashed). No destructor on the stack runs then, so whatever a close would have cleaned up is
// left behind. A guard runs a clean-up of its own in that case.
#include <functional>

namespace platform {

class ExitGuard {
 public:
  // From now on, an exit() the program did not plan runs atUnplannedExit, then ends the process at
  // once with status 1, the one such an exit gives, without the destructors of static objects
  // that running threads still use. One guard at a time, made on the main thread.
  explicit ExitGuard(std::function<void()> atUnplannedExit);
  // The program ends as planned from here on.
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;
};

}  // namespace platform
