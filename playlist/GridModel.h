#pragma once
// The rows of the play list grid. Row 0 is the header row and counts in RowCount, as the grid's
// users expect; the view shows it as its horizontal header and rows 1.. as its model rows 0...
// Rows are plain values in one vector, so a list of 100,000 rows costs no widget items.
#include <QAbstractTableModel>

#include <vector>

#include "playlist/PlaylistRow.h"

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kMinRows = 2;  // the header row and one entry, empty or not

  explicit GridModel(QObject* parent = nullptr);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Grows with empty rows or drops rows from the end; never below two rows.
  void SetRowCount(int count);

  // Reads outside the grid give an empty text; writes outside it are ignored.
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  const PlaylistRow& RowFields(int row) const;
  void SetRowFields(int row, const PlaylistRow& fields);
  // Appends rows with one change notice for all of them.
  void AppendRows(std::vector<PlaylistRow> rows);
  // The entries (rows 1..) become these rows; the header row stays. At least one entry.
  void ReplaceEntries(std::vector<PlaylistRow> rows);
  // Removes count rows from row first on; the rows below move up.
  void RemoveRows(int first, int count);
  // Takes row from out and puts it at row to; the rows between shift by one.
  void MoveRow(int from, int to);

  // Grid row <-> model row of the view.
  static int GridRow(int modelRow) { return modelRow + 1; }
  static int ModelRow(int gridRow) { return gridRow - 1; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
  void NotifyRowChanged(int row);

  std::vector<PlaylistRow> rows_;
};
