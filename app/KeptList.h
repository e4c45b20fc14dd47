#pragma once
// The list as it stands when Lumbra ends (Off, closing the window, a signal) comes back at the
// next start, as a player's list does: it is kept in the user's state folder,
// $XDG_STATE_HOME/lumbra/ (~/.local/state/lumbra/ when that is not set), written as list files
// are saved, so that a crash while it is written leaves the one kept before. Whether the list
// held changes not saved to its file is kept with it, so the question before another list
// replaces it is still asked after a restart.
#include <string>

class PlaylistModel;

// The folder the list is kept in.
std::string KeptListFolder();

// Keeps the list for the next start; false when it could not be written.
bool KeepListForNextStart(const PlaylistModel& list);

// The list kept at the last end replaces the list's entries; tape and VVS rows come back not
// ready, as their copies went with the program that made them. False when none was kept (or it
// cannot be read), and the list stays as it is.
bool BringBackKeptList(PlaylistModel& list);
