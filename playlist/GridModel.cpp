/*
 * Keeps the play list's rows in one vector and reports each change in the view's numbering, which
 * is one below the grid's because row 0 serves as the header. Changes to the row count happen
 * between a begin and an end call, while changed texts are announced after they are stored. The
 * header and one entry always remain, so the view has at least one row.
 */
#include "playlist/GridModel.h"

#include <algorithm>

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), rows_(kMinRows) {}

void GridModel::SetRowCount(int count) {
  count = std::max(count, kMinRows);
  const int old = RowCount();
  if (count > old) {
    // Both ends are inclusive: growing from 2 to 5 grid rows inserts model rows 1 to 3.
    beginInsertRows(QModelIndex(), ModelRow(old), ModelRow(count - 1));
    rows_.resize(count);
    endInsertRows();
  } else if (count < old) {
    beginRemoveRows(QModelIndex(), ModelRow(count), ModelRow(old - 1));
    rows_.resize(count);
    endRemoveRows();
  }
}

QString GridModel::Cell(int column, int row) const {
  if (!HasRow(row) || column < 0 || column >= kRowFields) return QString();
  return rows_[row].Field(column);
}

void GridModel::SetCell(int column, int row, const QString& text) {
  if (!HasRow(row) || column < 0 || column >= kRowFields) return;
  rows_[row].Field(column) = text;
  // Fields from kShownFields on are stored, but the view has no column for them, so there is
  // nothing to announce.
  if (column >= kShownFields) return;
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, column, column);
  } else {
    const QModelIndex cell = index(ModelRow(row), column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
  }
}

const PlaylistRow& GridModel::RowFields(int row) const {
  // The result is a reference, so a row outside the grid needs an empty one that outlives the
  // call.
  static const PlaylistRow kNoRow;
  return HasRow(row) ? rows_[row] : kNoRow;
}

void GridModel::SetRowFields(int row, const PlaylistRow& fields) {
  if (!HasRow(row)) return;
  rows_[row] = fields;
  NotifyRowChanged(row);
}

void GridModel::AppendRows(std::vector<PlaylistRow> rows) {
  // With no rows the inclusive range below would end before it starts.
  if (rows.empty()) return;
  const int old = RowCount();
  beginInsertRows(QModelIndex(), ModelRow(old), ModelRow(old + static_cast<int>(rows.size()) - 1));
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  endInsertRows();
}

void GridModel::ReplaceEntries(std::vector<PlaylistRow> rows) {
  // A reset makes the view drop its selection and current cell along with the old rows.
  beginResetModel();
  rows_.resize(1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  if (rows_.size() < kMinRows) rows_.resize(kMinRows);
  endResetModel();
}

void GridModel::RemoveRows(int first, int count) {
  // A range that does not fit is ignored whole, not clipped. Of 5 rows, removing 3 from row 1
  // works; removing 4 would leave only the header and does nothing.
  if (first < 1 || count < 1 || first + count > RowCount() || RowCount() - count < kMinRows) return;
  beginRemoveRows(QModelIndex(), ModelRow(first), ModelRow(first + count - 1));
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
  endRemoveRows();
}

void GridModel::MoveRow(int from, int to) {
  if (from < 1 || to < 1 || !HasRow(from) || !HasRow(to) || from == to) return;
  // With entries A B C, moving row 1 to 3 gives B C A, and moving row 3 to 1 gives C A B.
  if (from < to) {
    std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
  } else {
    std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
  }
  const int top = std::min(from, to), bottom = std::max(from, to);
  // Announced as changed texts, not as a row move, so a selection in the view stays at its
  // position and does not follow the moved row.
  emit dataChanged(index(ModelRow(top), 0), index(ModelRow(bottom), kShownFields - 1),
                   {Qt::DisplayRole});
}

void GridModel::NotifyRowChanged(int row) {
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, 0, kShownFields - 1);
  } else {
    emit dataChanged(index(ModelRow(row), 0), index(ModelRow(row), kShownFields - 1),
                     {Qt::DisplayRole});
  }
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kShownFields;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  return Cell(index.column(), GridRow(index.row()));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal ||
      (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
    return QVariant();
  return Cell(section, 0);
}
