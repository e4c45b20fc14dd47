#pragma once
// The files a search over every tape found, as the search window's table shows them: name with
// type, folder, tape, size, the tape's description. The size also sorts as a number.
#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>

#include <vector>

#include "catalogue/CatalogueIndex.h"

class FoundFilesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kFolder, kTape, kSize, kDescription, kColumns };
  // What a column sorts by: the size's number, the others' text.
  static constexpr int kSortRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  void SetFiles(std::vector<FoundFile> files);
  const FoundFile& FileAt(int row) const { return files_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<FoundFile> files_;
};

// A column sorted as people read it: letters of any case alike, numbers in names as numbers
// ("2" before "10"), sizes by their number.
class FoundFilesSorter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit FoundFilesSorter(QObject* parent = nullptr);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QCollator collator_;
};

// "\A\B\song.mp3" is "song.mp3" in the folder "\A\B"; a file of the root is in "\".
QString FileNameOf(const QString& tapePath);
QString FolderOf(const QString& tapePath);
