#pragma once
// A player Lumbra started at its private socket outlives a Lumbra that was killed or crashed.
// The one that started it notes so beside the socket; the next Lumbra that finds that very
// player there, with the one that started it gone, takes it over as started by itself, so that
// Off and the program's end close it. A player the user started at the socket was never noted
// and stays the user's.
#include <string>

class StartedPlayers;

// Notes that this process started playerPid for the socket at socketPath.
void NotePlayerStartedHere(const std::string& socketPath, int playerPid);

// Takes playerPid into started when it is the very process (not a later one under its id) noted
// for socketPath by a Lumbra that has ended since, and notes it as this process's own. True when
// it was taken.
bool TakeOverLeftPlayer(const std::string& socketPath, int playerPid, StartedPlayers& started);
