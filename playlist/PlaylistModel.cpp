/*
 * Keeps the play list as one vector of owned rows, where row 0 holds the column captions and
 * entries start at 1, and shows it to Qt views with row 0 taken out as the header. Changes to the
 * set of rows go through Qt's begin and end calls, then put the cursor on a row that exists and
 * tell listeners. Rows that name a file are queued for tag reading, which starts from the event
 * loop; the answers come back by copy tag, so rows may move meanwhile. A snapshot of the rows
 * taken at the last save tells whether anything has changed since.
 */
#include "playlist/PlaylistModel.h"

#include <QHash>

#include <algorithm>
#include <utility>

#include "playlist/TagReading.h"

namespace {

// Marks the model busy for the length of a change of rows, in which views report cursors of
// their own that the model is about to replace.
class RowChange {
 public:
  // The flag is a plain bool, not a counter: a second RowChange inside the first would clear it
  // too early.
  explicit RowChange(bool& flag) : flag_(flag) { flag_ = true; }
  ~RowChange() { flag_ = false; }
  RowChange(const RowChange&) = delete;
  RowChange& operator=(const RowChange&) = delete;

 private:
  bool& flag_;
};

// Empty rows at the end until there are count of them.
void GrowTo(PlaylistRows& rows, std::size_t count) {
  while (rows.size() < count) rows.push_back(std::make_unique<PlaylistRow>());
}

}  // namespace

PlaylistModel::PlaylistModel(QObject* parent)
    : QAbstractTableModel(parent),
      tagReading_(std::make_unique<TagReading>(
          this, [this](std::vector<TagAnswer> answers) { TakeTags(std::move(answers)); })) {
  GrowTo(rows_, kMinRows);
  TagNewRows(rows_.begin(), rows_.end());
  MarkSaved();  // an empty list holds nothing to lose
}

// Ready is blanked here and again in HoldsUnsavedChanges, so a row whose Ready alone changed does
// not make the list count as unsaved.
std::vector<PlaylistRow> PlaylistModel::WithoutReadyMarks(const PlaylistRows& rows) {
  std::vector<PlaylistRow> marked = RowValues(rows);
  for (PlaylistRow& row : marked) row.Ready.clear();
  return marked;
}

void PlaylistModel::MarkSaved() { saved_ = WithoutReadyMarks(rows_); }

// Compares contents instead of keeping a changed flag, so a cell edited and then typed back counts
// as saved again. Row order and the captions in row 0 count too.
bool PlaylistModel::HoldsUnsavedChanges() const {
  if (saved_.size() != rows_.size()) return true;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    PlaylistRow now = *rows_[row];
    now.Ready.clear();
    if (!(now == saved_[row])) return true;
  }
  return false;
}

// A unique_ptr can delete tagReading_ only where TagReading is a complete type, which the include
// above provides.
PlaylistModel::~PlaylistModel() = default;

void PlaylistModel::TagNewRows(PlaylistRows::iterator first, PlaylistRows::iterator last) {
  for (; first != last; ++first) (*first)->CopyTag = NewCopyTag();
}

// The count includes the caption row and is raised to kMinRows when lower. Shrinking from 10 to 7
// removes rows 7 to 9; a cursor on 8 first goes to 7 and is then held to the new last row, 6.
void PlaylistModel::SetRowCount(int count) {
  count = std::max(count, kMinRows);
  const int old = RowCount();
  if (count > old) {
    beginInsertRows(QModelIndex(), ModelRow(old), ModelRow(count - 1));
    GrowTo(rows_, count);
    TagNewRows(rows_.begin() + old, rows_.end());
    endInsertRows();
  } else if (count < old) {
    {
      RowChange change(changingRows_);
      beginRemoveRows(QModelIndex(), ModelRow(count), ModelRow(old - 1));
      rows_.resize(count);
      endRemoveRows();
    }
    KeepCursorClearOf(count, old - count);
  }
  if (count != old) emit EntriesChanged();
}

QString PlaylistModel::Cells(int column, int row) const {
  if (!HasRow(row) || column < 0 || column >= kRowFields) return QString();
  return rows_[row]->Field(column);
}

// Fields from kShownFields on are stored without a signal, as no view shows them directly.
// EntriesChanged is not emitted here, unlike in SetRowFields.
void PlaylistModel::SetCells(int column, int row, const QString& text) {
  if (!HasRow(row) || column < 0 || column >= kRowFields) return;
  rows_[row]->Field(column) = text;
  if (column >= kShownFields) return;
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, column, column);
  } else {
    const QModelIndex cell = index(ModelRow(row), column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
  }
}

// The reference lasts only as long as the row does; a row out of range yields a shared empty one,
// so callers need no check of their own.
const PlaylistRow& PlaylistModel::RowFields(int row) const {
  static const PlaylistRow kNoRow;
  return HasRow(row) ? *rows_[row] : kNoRow;
}

void PlaylistModel::SetRowFields(int row, const PlaylistRow& fields) {
  if (!HasRow(row)) return;
  PlaylistRow& own = *rows_[row];
  // The row keeps its own tag. Taking the one in fields could leave two rows with the same tag,
  // and TakeTags would find only the later of them.
  const uint64_t tag = own.CopyTag;
  own = fields;
  own.CopyTag = tag;
  NotifyRowChanged(row);
  emit EntriesChanged();
}

void PlaylistModel::SwapRows(int a, int b) {
  if (!IsEntry(a) || !IsEntry(b) || a == b) return;
  // Only the pointers change places, so each copy tag travels with its row and tag answers still
  // under way find it.
  std::swap(rows_[a], rows_[b]);
  NotifyRowChanged(a);
  NotifyRowChanged(b);
}

void PlaylistModel::AppendRows(std::vector<PlaylistRow> rows) {
  if (rows.empty()) return;
  PlaylistRows held = HeldRows(std::move(rows));
  const int old = RowCount();
  // Qt wants the first and last new row, inclusive and without the caption row: 3 rows added to a
  // RowCount of 5 become model rows 4 to 6.
  beginInsertRows(QModelIndex(), ModelRow(old), ModelRow(old + static_cast<int>(held.size()) - 1));
  rows_.insert(rows_.end(), std::make_move_iterator(held.begin()),
               std::make_move_iterator(held.end()));
  TagNewRows(rows_.begin() + old, rows_.end());
  endInsertRows();
  ReadTagsFrom(old);
  emit EntriesChanged();
}

// The new rows are all in place before the views hear of the change: a list too large for the
// memory left fails here and leaves the old one whole.
void PlaylistModel::AddEntries(std::vector<PlaylistRow> rows) {
  if (rows.empty()) return;
  // A list of nothing but its one empty row takes the first new entry into that row, so no blank
  // line stays above the added ones. AppendRows does nothing if that was the only entry.
  if (RowCount() == kMinRows && !NamesAFile(RowFields(1))) {
    SetRowFields(1, rows.front());
    ReadTagsFrom(1);
    rows.erase(rows.begin());
  }
  AppendRows(std::move(rows));
}

void PlaylistModel::ReplaceEntries(std::vector<PlaylistRow> rows) {
  TakeEntries(HeldRows(std::move(rows)));
}

// The old rows stay in rows_ until the swap, so running out of memory while the captions are
// inserted or the rows padded leaves the list as it was. Only rows from 1 on get new tags.
void PlaylistModel::TakeEntries(PlaylistRows rows) {
  // The header row is put before the rows where they are.
  rows.insert(rows.begin(), std::make_unique<PlaylistRow>(*rows_.front()));
  GrowTo(rows, kMinRows);
  TagNewRows(rows.begin() + 1, rows.end());
  {
    RowChange change(changingRows_);
    beginResetModel();
    rows_.swap(rows);
    endResetModel();
  }
  PlaceCursor(1, Range{1, 1});
  // Reading under way and requests still waiting concern the replaced rows, so both are dropped
  // before the new rows are asked for.
  tagReading_->Forget();
  tagsAsked_.clear();
  ReadTagsFrom(1);
  emit EntriesChanged();
}

// A range that doesn't fit, or that would leave fewer than kMinRows, is refused whole and not
// trimmed. EntriesGoing is sent while the rows are still there to be looked at.
void PlaylistModel::RemoveRows(int first, int count) {
  if (first < 1 || count < 1 || first + count > RowCount() || RowCount() - count < kMinRows) return;
  {
    RowChange change(changingRows_);
    emit EntriesGoing(first, count);
    beginRemoveRows(QModelIndex(), ModelRow(first), ModelRow(first + count - 1));
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
  }
  KeepCursorClearOf(first, count);
  emit EntriesChanged();
}

// The rows between shift by one to close the gap: moving 2 to 5 brings rows 3, 4 and 5 up to 2, 3
// and 4. The cursor keeps its index, so a caller that wants to follow the row must set it.
void PlaylistModel::MoveRow(int from, int to) {
  if (!IsEntry(from) || !IsEntry(to) || from == to) return;
  if (from < to) {
    std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
  } else {
    std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
  }
  const int top = std::min(from, to), bottom = std::max(from, to);
  emit dataChanged(index(ModelRow(top), 0), index(ModelRow(bottom), kGridColumns - 1),
                   {Qt::DisplayRole});
}

void PlaylistModel::SetRow(int row) {
  if (IsEntry(row)) PlaceCursor(row, Range{row, row});
}

void PlaylistModel::SetCursor(int row, Range selection) {
  if (changingRows_ || !IsEntry(row)) return;
  const int last = RowCount() - 1;
  // Top is settled first because it is the lower bound for Bottom: with last row 9, a selection of
  // 12 to 3 becomes 9 to 9.
  selection.Top = std::clamp(selection.Top, 1, last);
  selection.Bottom = std::clamp(selection.Bottom, selection.Top, last);
  PlaceCursor(row, selection);
}

// The views follow the signal even when nothing changed: one of them may have moved its own
// cursor while rows were being changed.
void PlaylistModel::PlaceCursor(int row, Range selection) {
  current_ = row;
  selection_ = selection;
  emit CursorChanged();
}

// Called after the rows are gone, with the range they had. For first 3 and count 4, a cursor on 8
// becomes 4, one on 5 becomes 3, and one on 2 stays. The selection shrinks to the cursor's row.
void PlaylistModel::KeepCursorClearOf(int first, int count) {
  int row = current_;
  if (row >= first + count)
    row -= count;
  else if (row >= first)
    row = first;
  row = std::min(row, RowCount() - 1);
  PlaceCursor(row, Range{row, row});
}

// The requests go straight where they wait, sharing the rows' texts: a long list is asked for
// without a second list of requests beside the first.
void PlaylistModel::ReadTagsFrom(int first) {
  const bool noneAsked = tagsAsked_.empty();
  const std::size_t most = tagsAsked_.size() + static_cast<std::size_t>(RowCount() - std::max(first, 1));
  // Reserving at least double keeps many small additions from copying the whole queue each time:
  // 100 waiting in a full capacity of 100, plus one more, reserves 200.
  if (most > tagsAsked_.capacity()) tagsAsked_.reserve(std::max(most, 2 * tagsAsked_.capacity()));
  for (int row = std::max(first, 1); row < RowCount(); ++row) {
    const PlaylistRow& fields = *rows_[row];
    if (!NamesAFile(fields) || (!IsDiskRow(fields) && !IsTapeRow(fields))) continue;
    tagsAsked_.push_back({fields.CopyTag, IsTapeRow(fields), fields.Path, fields.Name, fields.Type,
                          fields.TapeName, fields.Size.toLongLong()});
  }
  // A queue that already held requests has a start call on its way, so another is posted only when
  // it was empty.
  if (noneAsked && !tagsAsked_.empty())
    QMetaObject::invokeMethod(this, &PlaylistModel::StartReadingTags, Qt::QueuedConnection);
}

// The readers start once the change in hand is over: the window lays the new rows out first,
// with the whole machine to measure them.
void PlaylistModel::StartReadingTags() { tagReading_->Read(std::exchange(tagsAsked_, {})); }

int PlaylistModel::TagsPending() const {
  return static_cast<int>(tagsAsked_.size()) + tagReading_->Pending();
}

// The rows may have moved or gone while their tags were read: each is found by its copy tag.
void PlaylistModel::TakeTags(std::vector<TagAnswer> answers) {
  if (answers.empty()) return;
  QHash<uint64_t, int> rowOfTag;
  rowOfTag.reserve(RowCount());
  for (int row = 1; row < RowCount(); ++row) rowOfTag.insert(rows_[row]->CopyTag, row);
  bool learnt = false;
  for (const TagAnswer& answer : answers) {
    const auto row = rowOfTag.constFind(answer.CopyTag);
    // The |= merges every answer; a short-circuiting || would stop merging after the first row
    // that learnt something.
    if (row != rowOfTag.constEnd()) learnt |= MergeTags(*row, answer.Tags);
  }
  if (learnt) emit TagsLearnt();
}

void PlaylistModel::LearnTags(int row, const platform::AudioTags& tags) {
  if (IsEntry(row) && MergeTags(row, tags)) emit TagsLearnt();
}

// Empty texts and zero numbers in the answer never erase what the row has, so a title taken from
// an m3u list survives a file without one. Returns true only when something changed, which keeps
// repeated answers from redrawing the row.
bool PlaylistModel::MergeTags(int row, const platform::AudioTags& tags) {
  platform::AudioTags& own = rows_[row]->Tags;
  const platform::AudioTags before = own;
  for (auto text : {&platform::AudioTags::Title, &platform::AudioTags::Artist, &platform::AudioTags::Album})
    if (!(tags.*text).isEmpty()) own.*text = tags.*text;
  if (tags.Track > 0) own.Track = tags.Track;
  if (tags.LengthMs > 0) own.LengthMs = tags.LengthMs;
  if (own == before) return false;
  emit dataChanged(index(ModelRow(row), ColumnArtist), index(ModelRow(row), kGridColumns - 1),
                   {Qt::DisplayRole});
  return true;
}

void PlaylistModel::NotifyRowChanged(int row) {
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumns - 1);
  } else {
    emit dataChanged(index(ModelRow(row), 0), index(ModelRow(row), kGridColumns - 1),
                     {Qt::DisplayRole});
  }
}

// One less than RowCount() because row 0 is the header. A valid parent is a cell, and cells in a
// table have no children.
int PlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount() - 1;
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kGridColumns;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
  return GridText(RowFields(GridRow(index.row())), index.column());
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal ||
      (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
    return QVariant();
  // Captions of the shown fields are the texts in row 0, which SetCells can change; the tag
  // columns after them have captions of their own.
  if (section >= kShownFields) return TagColumnCaption(section);
  return Cells(section, 0);
}
