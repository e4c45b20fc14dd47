#pragma once
#include "winamp/WinAmpLink.h"

// What Lumbra lends the player link when it may start a player: the play state's closing test
// and the question for the player's path.
const PlayerLaunchHost& PlayerHost();
