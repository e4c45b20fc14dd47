#pragma once
// Start-up initialisation before the first event is handled, and the shutdown after the event loop.

// 0 when the initialisation ran, 1 when the folder list could not be allocated.
int StartupInit();
// Unloads the Arvid libraries (only when they were bound completely) and frees the folder list.
void Shutdown();
