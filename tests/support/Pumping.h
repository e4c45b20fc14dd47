#pragma once
// Waiting in a test while the program's own events go on being handled.
#include <cstdint>
#include <functional>

// Pumps until the condition holds; false when it never did within the bound (by default a
// generous one, for a loaded machine).
bool PumpUntil(const std::function<bool()>& condition, uint32_t boundMs = 30000);
void PumpFor(uint32_t ms);
