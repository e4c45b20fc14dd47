#pragma once
// Start-up initialisation before the first event is handled, and the shutdown after the event loop.

// True when the initialisation ran, false when the folder list could not be allocated.
bool StartupInit();
// Unloads the Arvid libraries (only when they were bound completely) and frees the folder list.
void Shutdown();
