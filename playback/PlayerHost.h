#pragma once
#include <functional>

#include "player/PlayerDiscovery.h"

// What Lumbra lends the player link when it may start a player: the play state's closing test,
// the question for the player's path, the path as set and the settings store that keeps a path
// found without asking.
const PlayerLaunchHost& PlayerHost();

// The question for the player's path belongs to the window, which puts it here at start; until
// then no path is asked for.
void SetPlayerPathQuestion(std::function<bool()> question);

// Keeps what a search for the player found as the program's player; true when it is connected.
bool KeepPlayerConnection(const PlayerConnection& connection);
