#pragma once
// Moving within the track a run plays, and the player's volume: what the window's sliders and the
// desktop's media controls do alike. A copy heard while it grows reaches the player through a
// pipe, which cannot be moved in; nor can a track the player itself says it cannot.
#include <QString>

enum class SeekState { NothingPlays, GrowingCopy, PlayerCannot, Open };

// Asks the player only when a run's track is heard from a file.
SeekState TrackSeekState();
// Why the track cannot be moved in, worded for the user; empty when it can.
QString SeekRefusal(SeekState state);

// False, and nothing is sent to the player, when the track cannot be moved in.
bool SeekTrackTo(int positionMs);
bool SeekTrackBy(int offsetMs);

// The player's volume in percent; -1 without a player that tells.
int PlayerVolume();
void SetPlayerVolume(int percent);
