/*
 * Runs the program's event pump in short turns until a condition holds or time is up.
 */
#include "tests/support/Pumping.h"

#include "platform/Pump.h"
#include "platform/Tick.h"

bool PumpUntil(const std::function<bool()>& condition, uint32_t boundMs) {
  const uint32_t start = platform::TickCount();
  while (platform::TickCount() - start < boundMs) {
    if (condition()) return true;
    platform::PumpMessages(20);
  }
  // A last look, since the final turn may have fulfilled the condition.
  return condition();
}

void PumpFor(uint32_t ms) {
  const uint32_t start = platform::TickCount();
  while (platform::TickCount() - start < ms) platform::PumpMessages(20);
}
