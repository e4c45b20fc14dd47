#pragma once
#include "winamp/WinAmpLink.h"

// What Lumbra lends the player link when it may start a player: the play state's closing test,
// the question for the player's path and the settings store that keeps a path found without it.
const PlayerLaunchHost& PlayerHost();
