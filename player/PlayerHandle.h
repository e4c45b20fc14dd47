#pragma once
#include <cstdint>

// The player's "window": whatever the player link uses to reach one running player; 0 = none.
using PlayerHandle = std::intptr_t;
