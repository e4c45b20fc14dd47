#pragma once
// The automatic column widths of the play list grid.
#include <array>

#include "playlist/PlaylistRow.h"

class QFont;
class PlaylistModel;

using ColumnWidths = std::array<int, kShownFields>;
using ShownColumns = std::array<bool, kShownFields>;

// The columns the settings show: each its own setting, or all of them with ShowAll.
ShownColumns ShownColumnsFromSettings();

// A shown column is as wide as its widest text in the font (header included) and at most 6
// pixels wider: from the header down, each text wider than the column so far makes it that
// text's width and 6 more. A hidden one is 0 wide. Column 0 takes whatever the cells' width has
// to spare beyond the others, so the columns fill the grid without a horizontal scroll bar.
ColumnWidths LayOutColumns(const PlaylistModel& list, const QFont& font, const ShownColumns& shown,
                           int cellsWidth);
