#pragma once
// What both player backends need alike: the configured player program and the files handed to it.
#include <string>
#include <vector>

// True for a program whose file name is "mpv": Lumbra drives it over its own control socket.
// Any other player is driven over the desktop's media-player bus protocol.
bool IsMpvProgram(const std::string& program);

// A bare program name ("mpv") is looked up on PATH, as a desktop user expects; a name with a
// folder is used as it is.
std::string ResolveProgram(const std::string& program);

// The mpv on PATH, empty when none is installed there.
std::string InstalledMpv();

// A relative name would be taken relative to the player's folder, and a name with a "scheme:"
// prefix as a stream address; from the root it is always this file. The name is not tidied:
// ".." after a linked folder means what the file system says, not what the text suggests.
std::string PlayerFilePath(const std::string& path);

// The words of $LUMBRA_PLAYER_ARGS, added after the backend's own when a player is started.
std::vector<std::string> ExtraPlayerArguments();
