#pragma once
// The Arvid software's own configuration, read once from its registry key (never written).
#include <array>
#include <cstdint>

#include "arvid/ArvidApi.h"

inline constexpr const char* kArvidKey = "SOFTWARE\\KSI\\Arvid for Windows";

// 0 when the Arvid key exists (whatever became of the single values), 1 when it does not.
int ReadArvidConfig();

// The 16-byte drive parameter record handed to the driver, built from the configuration.
std::array<uint8_t, kDriveParamsSize> DriveParamsFromConfig();
