#include "playlist/ColumnLayout.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/SharedRuns.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"

namespace {

// A list is measured in runs of rows, shared out among threads. Qt's text shaping shares state
// between threads, so more and shorter runs than this gain nothing.
constexpr int kRowsPerRun = 2048;

struct RowRun {
  int first;
  int end;
};

// A column widens only at a text too wide for its running width, which already holds every text
// above. So of a run of rows only the widths wider than every one before them in the run
// can widen the column, whatever the rows above the run held.
using RisingWidths = std::array<std::vector<int>, kGridColumns>;

struct RunMeasure {
  RisingWidths Rising;
  WidestTexts Widest;
};

// Measuring a text costs far more than looking it up, and most columns repeat their texts
// ("Disk", "+", a folder for a whole album), so each distinct text is measured once; a text
// equal to the one above cannot rise and is not even looked up.
std::vector<int> RisingWidthsOfColumn(const PlaylistModel& list, const QFontMetrics& metrics,
                                      int column, RowRun run, WidestText& widest,
                                      std::vector<TextWidths>& rowWidths) {
  QHash<QString, int> measured;
  std::vector<int> rising;
  int width = 0;
  for (int row = run.first; row < run.end; ++row) {
    const QString text = GridText(list.RowFields(row), column);
    if (row == run.first || text != GridText(list.RowFields(row - 1), column)) {
      auto known = measured.constFind(text);
      if (known == measured.constEnd()) known = measured.insert(text, metrics.horizontalAdvance(text));
      width = *known;
    }
    rowWidths[static_cast<std::size_t>(row)][column] = width;
    if (width > widest.Width || rising.empty()) {
      widest = {width, 1};
      rising.push_back(width);
    } else if (width == widest.Width) {
      ++widest.Rows;
    }
  }
  return rising;
}

RunMeasure MeasureRun(const PlaylistModel& list, const QFontMetrics& metrics,
                      const ShownColumns& shown, RowRun run, std::vector<TextWidths>& rowWidths) {
  RunMeasure measure;
  for (int column = 0; column < kGridColumns; ++column)
    if (shown[column])
      measure.Rising[column] =
          RisingWidthsOfColumn(list, metrics, column, run, measure.Widest[column], rowWidths);
  return measure;
}

// Qt keeps the engines of a font for one thread at a time: threads measuring with one shared
// font take them from each other under Qt's font lock. Changing a property and setting it back
// gives an equal font of the thread's own.
QFont FontOfItsOwn(const QFont& font) {
  QFont own = font;
  own.setKerning(!font.kerning());
  own.setKerning(font.kerning());
  return own;
}

// The entries, row 1 on; the header is measured by the header itself.
std::vector<RowRun> EntryRuns(int rowCount) {
  std::vector<RowRun> runs;
  for (int first = 1; first < rowCount; first += kRowsPerRun)
    runs.push_back({first, std::min(first + kRowsPerRun, rowCount)});
  return runs;
}

// The helpers get their fonts before they start; the calling thread measures with the font itself.
std::vector<RunMeasure> MeasureRows(const PlaylistModel& list, const QFont& font,
                                    const ShownColumns& shown, std::vector<TextWidths>& rowWidths) {
  rowWidths.assign(static_cast<std::size_t>(list.RowCount()), TextWidths{});
  const std::vector<RowRun> runs = EntryRuns(list.RowCount());
  std::vector<QFont> fonts(platform::ThreadsForRuns(runs.size()), font);
  for (std::size_t helper = 1; helper < fonts.size(); ++helper) fonts[helper] = FontOfItsOwn(font);
  std::vector<RunMeasure> measured(runs.size());
  platform::ShareRuns(runs.size(), [&](const auto& nextRun, std::size_t thread) {
    const QFontMetrics metrics(fonts[thread]);
    for (std::size_t run = nextRun(); run < runs.size(); run = nextRun())
      measured[run] = MeasureRun(list, metrics, shown, runs[run], rowWidths);
  });
  return measured;
}

int ColumnWidth(const std::vector<RunMeasure>& runs, int column, int header) {
  int width = header;
  for (const RunMeasure& run : runs)
    for (const int text : run.Rising[column])
      if (text + kCellTextLeft > width) width = text + kTextMargin;
  return width;
}

WidestText WidestOfRuns(const std::vector<RunMeasure>& runs, int column) {
  WidestText widest;
  for (const RunMeasure& run : runs) {
    const WidestText& own = run.Widest[column];
    if (own.Rows == 0) continue;
    if (own.Width > widest.Width || widest.Rows == 0)
      widest = own;
    else if (own.Width == widest.Width)
      widest.Rows += own.Rows;
  }
  return widest;
}

}  // namespace

ShownColumns ShownColumnsFromSettings() {
  const std::array<int32_t, kGridColumns> own = {
      Global.Settings.ShowName,     Global.Settings.ShowType,   Global.Settings.ShowPath,
      Global.Settings.ShowMedium,   Global.Settings.ShowSize,   Global.Settings.ShowReady,
      Global.Settings.ShowTapeName, Global.Settings.ShowArtist, Global.Settings.ShowTagTitle,
      Global.Settings.ShowLength};
  ShownColumns shown{};
  // "All" is all the columns a list file holds; the tags' columns follow their own settings.
  for (int column = 0; column < kGridColumns; ++column)
    shown[column] = own[column] != 0 || (Global.Settings.ShowAll != 0 && column < kShownFields);
  return shown;
}

ColumnWidths MeasureColumns(const PlaylistModel& list, const QFont& font,
                            const ColumnWidths& headers, const ShownColumns& shown) {
  WidestTexts widest;
  std::vector<TextWidths> rowWidths;
  return MeasureColumns(list, font, headers, shown, widest, rowWidths);
}

ColumnWidths MeasureColumns(const PlaylistModel& list, const QFont& font,
                            const ColumnWidths& headers, const ShownColumns& shown,
                            WidestTexts& widest, std::vector<TextWidths>& rowWidths) {
  const std::vector<RunMeasure> measured = MeasureRows(list, font, shown, rowWidths);
  ColumnWidths widths{};
  for (int column = 0; column < kGridColumns; ++column) {
    widths[column] = shown[column] ? ColumnWidth(measured, column, headers[column]) : 0;
    widest[column] = shown[column] ? WidestOfRuns(measured, column) : WidestText{};
  }
  return widths;
}

ColumnWidths FillCellsWidth(ColumnWidths widths, int cellsWidth) {
  const int total = std::accumulate(widths.begin(), widths.end(), 0);
  if (cellsWidth > total) widths[FieldName] += cellsWidth - total;
  return widths;
}
