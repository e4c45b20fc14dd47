#pragma once
// The thread that mounts the tape a play run needs, over TapeMount. Its job is
// PlayState.MountTapeName; its last shared write is PlayState.MountResult.
#include <cstddef>
#include <string>

#include "arvid/TapeMount.h"

// The stack the mount thread is asked for; the platform raises it to what the C library needs.
constexpr std::size_t kTapeMountStackBytes = 4096;

// The mount of tapeName with the Arvid configuration's folders, recorder and drive parameters.
MountRequest MountRequestFor(const std::string& tapeName);

void TapeMountWorker();

// Hands tapeName to a new mount thread. False when the thread could not be started; no mount
// then counts as running.
bool StartTapeMount(const std::string& tapeName);
// Once PlayState.MountResult has left MountRunning, waits for the mount thread's last step, so
// the driver, the tape handle and the table it left are the caller's. Before that it does nothing.
void JoinFinishedTapeMount();
