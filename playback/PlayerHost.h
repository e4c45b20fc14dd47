#pragma once
#include <functional>

#include "playback/WinAmpLink.h"

// What Lumbra lends the player link when it may start a player: the play state's closing test
// and the question for the player's path.
const PlayerLaunchHost& PlayerHost();

// The question for the player's path belongs to the window, which puts it here at start; until
// then no path is asked for.
void SetPlayerPathQuestion(std::function<bool()> question);
