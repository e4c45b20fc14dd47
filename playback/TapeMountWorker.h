#pragma once
// The thread that mounts the tape a play run needs, over TapeMount. Its job is
// PlayState.MountTapeName; its last shared write is PlayState.MountResult.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arvid/TapeMount.h"

// The stack the mount thread is asked for; the platform raises it to what the C library needs.
constexpr std::size_t kTapeMountStackBytes = 4096;

// The mount of tapeName with the Arvid configuration's folders, recorder and drive parameters.
MountRequest MountRequestFor(const std::string& tapeName);

void TapeMountWorker();

// Where the files at these paths begin on the mounted tape (0: not found), in order: the run copies
// them in the order they lie. Only while no worker uses the driver.
std::vector<uint32_t> FirstSectorsOf(const std::vector<std::string>& paths);
// Where the recorder's head stands now (1 when the driver does not say). The same proviso.
uint32_t HeadSectorNow();

// Hands tapeName to a new mount thread, with the paths on it whose first sectors the run wants.
// False when the thread could not be started; no mount then counts as running.
bool StartTapeMount(const std::string& tapeName, std::vector<std::string> paths = {});
// Once PlayState.MountResult has left MountRunning, waits for the mount thread's last step, so
// the driver, the tape handle and the table it left are the caller's. Before that it does nothing.
void JoinFinishedTapeMount();
