#include "playlist/ColumnLayout.h"

#include <QFontMetrics>
#include <QHash>

#include <numeric>

#include "app/GlobalState.h"
#include "playlist/StringGrid.h"

namespace {

constexpr int kTextMargin = 6;

// Measuring a text costs far more than looking it up, and most columns repeat their texts
// ("Disk", "+", a folder for a whole album), so each distinct text is measured once.
int ColumnWidth(const StringGrid& grid, const QFontMetrics& metrics, int column) {
  QHash<QString, int> measured;
  int width = 0;
  for (int row = 0; row < grid.RowCount(); ++row) {
    const QString& text = grid.RowFields(row).Field(column);
    auto known = measured.constFind(text);
    if (known == measured.constEnd()) known = measured.insert(text, metrics.horizontalAdvance(text));
    if (*known > width) width = *known + kTextMargin;
  }
  return width;
}

}  // namespace

ShownColumns ShownColumnsFromSettings() {
  const std::array<int32_t, kShownFields> own = {Global.ShowName,  Global.ShowType,
                                                 Global.ShowPath,  Global.ShowCarry,
                                                 Global.ShowSize,  Global.ShowReady};
  ShownColumns shown{};
  for (int column = 0; column < kShownFields; ++column)
    shown[column] = own[column] != 0 || Global.ShowAll != 0;
  return shown;
}

ColumnWidths LayOutColumns(const StringGrid& grid, const QFontMetrics& metrics,
                           const ShownColumns& shown, int cellsWidth) {
  ColumnWidths widths{};
  for (int column = 0; column < kShownFields; ++column)
    widths[column] = shown[column] ? ColumnWidth(grid, metrics, column) : 0;
  const int total = std::accumulate(widths.begin(), widths.end(), 0);
  if (cellsWidth > total) widths[FieldName] += cellsWidth - total;
  return widths;
}
