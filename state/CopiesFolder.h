#pragma once
// Where this run's copies and the pipes that feed them go. In a temporary folder other users can
// write to (a shared /tmp), another user could put a file under a copy's name ahead of it, and
// the row would never play: there they go into a folder of this run's own, made inside it, which
// only this user can enter. A temporary folder only this user can write to is used as it is.
#include <string>

// For the temporary folder set now; the folder of its own is made the first time it is asked for
// and kept (written down, so a start after a kill removes it) until the run's end removes it.
std::string CopiesFolder();
