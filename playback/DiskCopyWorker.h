#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/Files.h"

// The stack the disk copy thread is asked for; the platform raises it to what the C library needs.
constexpr std::size_t kDiskCopyStackBytes = 4096;

// Copies DiskSlot.Source to a new file of ours under its target name in the temporary folder,
// with the source's permission bits; then writes SlotDone or SlotFailed into DiskSlot.State as
// its last shared act. A name held by another user's file fails the row, and the user is told.
void DiskCopyWorker();

// How the worker copies: platform::CopyFileInto, unless a test has put in a copy it can hold
// for as long as it watches what happens meanwhile. Set only while no copy runs.
using DiskCopy = std::function<platform::CopyResult(const std::string& source,
                                                    const std::string& folder,
                                                    const std::string& name)>;
void SetDiskCopy(DiskCopy copy);  // empty: the real copy
