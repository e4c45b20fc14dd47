#pragma once
// When a process started, which tells a process from an earlier one that had the same id: ids
// are given out again once their process has ended.
#include <cstdint>
#include <optional>

namespace platform {

// The system's own mark of the process's start (clock ticks since boot): equal for one process,
// different for a later one under the same id. nullopt when no process has the id.
std::optional<uint64_t> ProcessStartMark(int pid);

}  // namespace platform
