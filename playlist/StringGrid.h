#pragma once
// The play list grid: a table view of a PlaylistModel. The model owns the rows, the current row
// and the selection; the grid shows them and reports what the user does to them.
#include <QList>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <optional>

#include "playlist/ColumnLayout.h"
#include "playlist/PlaylistModel.h"

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  explicit StringGrid(QWidget* parent = nullptr);

  // The list this grid shows; it must outlive the grid's use of it.
  void SetList(PlaylistModel* list);
  PlaylistModel& List() const { return *list_; }

  int ColCount() const { return kGridColumns; }
  int ColWidth(int column) const { return columnWidth(column); }
  void SetColWidth(int column, int width);
  // The width the cells get with the present rows: the viewport's, less the vertical scroll bar
  // when the rows are taller than the viewport and the bar will show.
  int CellsWidth() const;
  // Lays the columns out from the settings and the texts, in the cells' and the header's own
  // fonts, at once. The grid does it by itself, once the events in hand are handled, whenever
  // the list's entries change; a change of its size only gives column 0 the width to spare.
  void LayOutColumns();

  // The columns the user has made wider than their texts ask, by dragging a header's edge: each
  // keeps its width at every layout. 0 for a column as the layout makes it; the name column,
  // which takes the rest, is never one.
  const ColumnWidths& UserWidths() const { return userWidths_; }
  void SetUserWidths(const ColumnWidths& widths);

  // The grid row of the cell under a point of the viewport, -1 outside the cells.
  int RowAt(const QPoint& viewportPoint) const;

 signals:
  // A click on a cell, or a change of the current row by mouse, keyboard or program.
  void Click();
  // A double click of the left button on a cell.
  void DoubleClick();
  // Any mouse button pressed in the rows area, after the grid's own selection handling.
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);
  // Files or folders from a file manager were dropped on the grid.
  void FilesDropped(const QList<QUrl>& urls);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  // Only drags that carry local files are taken; rows are not dragged within the grid.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ConfigureHeaders();
  // The view's cursor -> the model, and back.
  void ReportCursor();
  void ShowCursor();
  PlaylistModel::Range ViewSelection() const;
  void NoteEntriesGoing(int first, int count);
  bool TakesAWidestText(int first, int count);
  void LayOutSoon();
  void LayOutIfDue();
  ColumnWidths HeaderWidths() const;
  void FitNameColumn();
  void WidenTagColumnsSoon();
  void WidenTagColumns();
  void NoteUserWidth(int column, int width);
  void ApplyWidths(const ColumnWidths& widths);

  PlaylistModel* list_ = nullptr;
  bool pressedOnCell_ = false;
  bool reporting_ = false;
  bool layoutDue_ = false;
  // The layout due only fits column 0: rows went that held no column's last widest text.
  bool widthsKept_ = false;
  // Rows are going: whether they take a column's last widest text (EntriesChanged follows).
  bool entriesGoing_ = false, widestGoing_ = false;
  // The widths the texts asked for at the last layout, none before the first.
  std::optional<ColumnWidths> measured_;
  QTimer tagsWidening_;
  // The widest texts of the columns now, and each row's widths, as the last layout measured
  // them and rows left them.
  WidestTexts widest_;
  std::vector<TextWidths> rowWidths_;
  ColumnWidths userWidths_{};
  bool layingOut_ = false;  // the widths change by the layout's hand, not the user's
};
