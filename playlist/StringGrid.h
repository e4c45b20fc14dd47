#pragma once
// The play list grid: a table view over GridModel, addressed like a string grid. Row 0 is the
// header row inside RowCount; Cells(column, row) reach every field, the hidden seventh (the
// tape's name) included; Row is the current row; Selection the selected range of whole rows.
#include <QTableView>

#include <vector>

#include "playlist/GridModel.h"

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  struct Range {
    int Top = 1;
    int Bottom = 1;
  };

  explicit StringGrid(QWidget* parent = nullptr);

  int ColCount() const { return kShownFields; }
  int RowCount() const { return model_->RowCount(); }
  void SetRowCount(int count) { model_->SetRowCount(count); }

  QString Cells(int column, int row) const { return model_->Cell(column, row); }
  void SetCells(int column, int row, const QString& text) { model_->SetCell(column, row, text); }
  const PlaylistRow& RowFields(int row) const { return model_->RowFields(row); }
  void SetRowFields(int row, const PlaylistRow& fields) { model_->SetRowFields(row, fields); }
  // Copies every field of one row, the hidden one included, over another.
  void CopyRow(int from, int to) { model_->SetRowFields(to, model_->RowFields(from)); }
  void AppendRows(std::vector<PlaylistRow> rows) { model_->AppendRows(std::move(rows)); }
  // The list becomes these rows (at least the one empty row) and row 1 is current.
  void ReplaceEntries(std::vector<PlaylistRow> rows);
  void RemoveRows(int first, int count) { model_->RemoveRows(first, count); }
  void MoveRow(int from, int to) { model_->MoveRow(from, to); }

  // The current row; 1 when the view has none yet.
  int Row() const;
  // Makes a row 1 .. RowCount-1 current and the selection that row alone; raises Click.
  void SetRow(int row);
  Range Selection() const;

  int ColWidth(int column) const { return columnWidth(column); }
  void SetColWidth(int column, int width);
  // The width the cells get with the present rows: the viewport's, less the vertical scroll bar
  // when the rows are taller than the viewport and the bar will show.
  int CellsWidth() const;

  // The grid row of the cell under a point of the viewport, -1 outside the cells.
  int RowAt(const QPoint& viewportPoint) const;

  GridModel* Model() const { return model_; }

 signals:
  // A click on a cell, or a change of the current row by mouse, keyboard or program.
  void Click();
  // Any mouse button pressed in the rows area, after the grid's own selection handling.
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  void ConfigureHeaders();

  GridModel* model_;
  bool pressedOnCell_ = false;
};
