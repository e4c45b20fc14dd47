#pragma once
#include <cstddef>

// The stack the disk copy thread is asked for; the platform raises it to what the C library needs.
constexpr std::size_t kDiskCopyStackBytes = 4096;

// Copies DiskSlot.Source to its target in the temporary folder, overwriting, with the source's
// permission bits; then writes SlotDone or SlotFailed into DiskSlot.State as its last shared act.
void DiskCopyWorker();
