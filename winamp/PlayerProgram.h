#pragma once
// What both player backends need to know of the configured player program.
#include <string>
#include <vector>

// True for a program whose file name is "mpv": Lumbra drives it over its own control socket.
// Any other player is driven over the desktop's media-player bus protocol.
bool IsMpvProgram(const std::string& program);

// A bare program name ("mpv") is looked up on PATH, as a desktop user expects; a name with a
// folder is used as it is.
std::string ResolveProgram(const std::string& program);

// The words of $LUMBRA_PLAYER_ARGS, added after the backend's own when a player is started.
std::vector<std::string> ExtraPlayerArguments();
