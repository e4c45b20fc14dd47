#pragma once
// The tape list's two columns, tape and description, under the dialog's grid. With no tape the
// grid still shows one empty row below its header, as an empty list always has.
#include <QAbstractTableModel>

#include <vector>

#include "catalogue/TapeList.h"

class TapeListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetTapes(std::vector<TapeListEntry> tapes);
  // The tape's name in a row of the view; empty for the empty row.
  QString NameAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TapeListEntry> tapes_;
};
