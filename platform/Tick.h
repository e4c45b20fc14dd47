#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a steady clock; wraps like a 32-bit tick count, so callers compare with an
// unsigned difference.
uint32_t TickCount();

}  // namespace platform
