/*
 * Serves the tapes to a table view and replaces them as a whole inside a model reset, so the view
 * drops its old indexes. The row count never falls below one, so readers check a row against
 * tapes_ itself.
 */
#include "catalogue/TapeListModel.h"

void TapeListModel::SetTapes(std::vector<TapeListEntry> tapes) {
  beginResetModel();
  tapes_ = std::move(tapes);
  endResetModel();
}

QString TapeListModel::NameAt(int row) const {
  return row >= 0 && row < static_cast<int>(tapes_.size()) ? tapes_[row].Name : QString();
}

int TapeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(tapes_.size()));
}

int TapeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TapeListModel::data(const QModelIndex& index, int role) const {
  // With no tapes the view still asks for row 0; 0 >= 0 returns an empty value before tapes_[0] is
  // touched.
  if (role != Qt::DisplayRole || index.row() >= static_cast<int>(tapes_.size())) return {};
  const TapeListEntry& tape = tapes_[index.row()];
  return index.column() == 0 ? tape.Name : tape.Description;
}

QVariant TapeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Лента") : QStringLiteral("Описание");
}
