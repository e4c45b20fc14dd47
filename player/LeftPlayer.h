#pragma once
// A player Lumbra started outlives a Lumbra that was killed or crashed. The one that started it
// notes so in its private folder (beside the player's socket, for mpv); the next Lumbra that
// finds that very player, with the one that started it gone, takes it over as started by itself,
// so that Off and the program's end close it. A player the user started was never noted and
// stays the user's.
#include <string>

class StartedPlayers;

// Notes that this process started playerPid for the socket at socketPath (or for another place of
// the private folder).
void NotePlayerStartedHere(const std::string& socketPath, int playerPid);

// Takes playerPid into started when it is the very process (not a later one under its id) noted
// for socketPath by a Lumbra that has ended since, and notes it as this process's own. True when
// it was taken.
bool TakeOverLeftPlayer(const std::string& socketPath, int playerPid, StartedPlayers& started);

// The same for the player noted for place, whichever process it is: a player on the bus is known
// by its process alone.
bool TakeOverNotedPlayer(const std::string& place, StartedPlayers& started);
