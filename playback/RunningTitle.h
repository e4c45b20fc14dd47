#pragma once
// The texts of the status line while a track plays, and the running title's movement.
#include <QString>

// Where the running title begins: each track's title starts at this left edge.
constexpr int kTitleLeft = 2;
// The title is clipped this far before the status bar's right edge (the size grip lives there).
constexpr int kTitleRightMargin = 12;

#include "playlist/PlaylistRow.h"  // TimeText

// One tick of the title timer: a title wider than the room it has moves two pixels to the left,
// and once the whole text has left on the left, it comes in again at the right edge; one that
// fits stays at kTitleLeft. Marks the title for the next redraw.
void AdvanceRunningTitle(int statusBarWidth);
