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

// The margin a cell's text gets beyond its own width.
constexpr int kTextMargin = 6;

// A shown column starts as wide as its header needs (measured by the header in its own font and
// style) and is widened by the entries from row 1 down: each text, in the cells' font, wider than
// the column so far makes it that text's width and kTextMargin more. A hidden one is 0 wide.
ColumnWidths MeasureColumns(const PlaylistModel& list, const QFont& font,
                            const ColumnWidths& headers, const ShownColumns& shown);

// Column 0 takes whatever the cells' width has to spare beyond the others, so the columns fill
// the grid without a horizontal scroll bar; it never gets narrower than it is.
ColumnWidths FillCellsWidth(ColumnWidths widths, int cellsWidth);
