// The tape side of a play run: the one-tape check, the mount and the tape slot. Tape rows are
// not played yet: each step lets the run go on without touching the tape.
#include "playback/PlayEngine.h"

bool PlayEngine::CheckOneTape() { return true; }

bool PlayEngine::MountTapeIfNeeded() { return true; }

bool PlayEngine::TapeFetchStep(const PlaylistRow&) { return true; }
