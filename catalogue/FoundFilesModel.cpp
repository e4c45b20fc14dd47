/*
 * Turns a finished search's files into table cells and orders them for reading. The model holds
 * the rows and cuts name and folder out of the stored path whenever a cell is asked for. The
 * sorter asks the model for the same cells under the sort role and compares what comes back.
 */
#include "catalogue/FoundFilesModel.h"

namespace {

const char* const kCaptions[FoundFilesModel::kColumns] = {"Название", "Папка", "Лента", "Размер",
                                                          "Описание"};

}  // namespace

// Without a backslash lastIndexOf gives -1, so mid(0) returns the whole text.
QString FileNameOf(const QString& tapePath) { return tapePath.mid(tapePath.lastIndexOf('\\') + 1); }

QString FolderOf(const QString& tapePath) {
  const qsizetype cut = tapePath.lastIndexOf('\\');
  // "\song.mp3" has its cut at 0 and gives "\", as does a path with no backslash (-1).
  return cut <= 0 ? QStringLiteral("\\") : tapePath.left(cut);
}

void FoundFilesModel::SetFiles(std::vector<FoundFile> files) {
  beginResetModel();
  files_ = std::move(files);
  endResetModel();
}

int FoundFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

int FoundFilesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant FoundFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != kSortRole)) return {};
  const FoundFile& file = FileAt(index.row());
  switch (index.column()) {
    case kName: return FileNameOf(file.Path);
    case kFolder: return FolderOf(file.Path);
    case kTape: return file.Tape;
    // The sort role must keep the unsigned type: lessThan recognises sizes by it.
    case kSize: return role == kSortRole ? QVariant(file.Size) : QVariant(QString::number(file.Size));
    case kDescription: return file.Description;
    default: return {};
  }
}

QVariant FoundFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers and other roles keep Qt's defaults; the range check guards kCaptions.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromUtf8(kCaptions[section]);
}

FoundFilesSorter::FoundFilesSorter(QObject* parent)
    : QSortFilterProxyModel(parent), collator_(ReadersCollator()) {
  setSortRole(FoundFilesModel::kSortRole);
}

bool FoundFilesSorter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(sortRole()), b = right.data(sortRole());
  // Only two sizes meet here; text goes to the collator.
  if (a.typeId() == QMetaType::UInt && b.typeId() == QMetaType::UInt) return a.toUInt() < b.toUInt();
  return collator_.compare(a.toString(), b.toString()) < 0;
}
