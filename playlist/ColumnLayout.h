#pragma once
// The automatic column widths of the play list grid.
#include <array>
#include <vector>

#include "playlist/PlaylistRow.h"

class QFont;
class PlaylistModel;

using ColumnWidths = std::array<int, kGridColumns>;
using ShownColumns = std::array<bool, kGridColumns>;

// The columns the settings show: each its own setting, or all the stored ones with ShowAll.
ShownColumns ShownColumnsFromSettings();

// A cell draws its text this far from its left edge and clips it at its right one.
constexpr int kCellTextLeft = 2;
// The room a column gives its widest text beyond the text's own width.
constexpr int kTextMargin = 6;

// A shown column starts as wide as its header needs (given, as the header's font and style ask)
// and is widened by the entries from row 1 down: each text, in the cells' font, that
// would not show whole in the column so far makes it that text's width and kTextMargin more. A
// hidden one is 0 wide.
ColumnWidths MeasureColumns(const PlaylistModel& list, const QFont& font,
                            const ColumnWidths& headers, const ShownColumns& shown);

// Of each column's entries, the width of the widest text and how many rows hold one that wide:
// rows that go take a column's width down only when they take every one of them.
struct WidestText {
  int Width = 0;
  int Rows = 0;
};
using WidestTexts = std::array<WidestText, kGridColumns>;

// Each row's texts' widths in the shown columns, by row (row 0, the header, is not measured).
using TextWidths = std::array<int, kGridColumns>;

// The same, telling the widest texts it met and each row's widths as well.
ColumnWidths MeasureColumns(const PlaylistModel& list, const QFont& font,
                            const ColumnWidths& headers, const ShownColumns& shown,
                            WidestTexts& widest, std::vector<TextWidths>& rowWidths);

// Column 0 takes whatever the cells' width has to spare beyond the others, so the columns fill
// the grid without a horizontal scroll bar; it never gets narrower than it is.
ColumnWidths FillCellsWidth(ColumnWidths widths, int cellsWidth);
