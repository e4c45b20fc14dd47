#pragma once

// Creates the six windows in the order the program relies on: the main window first, so it
// becomes the main window, then About, the tape browser, the tape list, parameters, temporary folder.
void CreateWindows();
