#pragma once

// Asks the user, while no player path is set, whether to give one now, and opens the parameters
// dialog for it. True once a path is set; false when the user declines.
bool AskForPlayerPath();
