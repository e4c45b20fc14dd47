#pragma once
// The automatic column widths of the play list grid.
#include <array>

#include "playlist/PlaylistRow.h"

class QFontMetrics;
class StringGrid;

using ColumnWidths = std::array<int, kShownFields>;
using ShownColumns = std::array<bool, kShownFields>;

// The columns the settings show: each its own setting, or all of them with ShowAll.
ShownColumns ShownColumnsFromSettings();

// A shown column is as wide as its widest text (header included) and at most 6 pixels wider; a
// hidden one is 0 wide. Column 0 takes whatever the cells' width has to spare beyond the others,
// so the columns fill the grid without a horizontal scroll bar.
ColumnWidths LayOutColumns(const StringGrid& grid, const QFontMetrics& metrics,
                           const ShownColumns& shown, int cellsWidth);
