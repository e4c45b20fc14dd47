#pragma once
// The play list: its rows, its current row and its selected range. Everything that plays, edits,
// opens or saves the list works on this model; the grid on the window is only a view of it, so
// the tape browser, the desktop's media controls and the tests can work on a list without one.
//
// Rows are addressed like the string grid the users know: row 0 is the header row and counts in
// RowCount; the views show it as their horizontal header and rows 1.. as their model rows 0...
// Rows are plain values, each in memory of its own, so a list of 100,000 rows costs no widget
// items, and a row deleted, inserted or moved among them shifts pointers, not rows.
#include <QAbstractTableModel>

#include <memory>
#include <vector>

#include "playlist/PlaylistRow.h"

class TagReading;
struct TagAnswer;
struct TagRequest;

class PlaylistModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kMinRows = 2;  // the header row and one entry, empty or not

  // A range of whole rows, top to bottom.
  struct Range {
    int Top = 1;
    int Bottom = 1;
    bool operator==(const Range&) const = default;
  };

  explicit PlaylistModel(QObject* parent = nullptr);
  ~PlaylistModel() override;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Grows with empty rows or drops rows from the end; never below two rows.
  void SetRowCount(int count);

  // Reads outside the list give an empty text; writes outside it are ignored.
  QString Cells(int column, int row) const;
  void SetCells(int column, int row, const QString& text);
  const PlaylistRow& RowFields(int row) const;
  // The row's texts become these; it stays the same row, with the same copy tag.
  void SetRowFields(int row, const PlaylistRow& fields);
  // Two rows trade places with everything they carry, the tape's name and copy tag included.
  void SwapRows(int a, int b);
  // Appends rows with one change notice for all of them.
  void AppendRows(std::vector<PlaylistRow> rows);
  // Adds rows as the add commands do: an empty list (its one row without name and type) takes the
  // first of them in that row, the rest are appended.
  void AddEntries(std::vector<PlaylistRow> rows);
  // The entries (rows 1..) become these rows, at least one; the header row stays; row 1 is current.
  void ReplaceEntries(std::vector<PlaylistRow> rows);
  // The same of rows held as the list holds them, which become the list where they lie: a long
  // list read from a file is never held twice, when the rows come with room for one more.
  void TakeEntries(PlaylistRows rows);
  // Removes count rows from row first on; the rows below move up.
  void RemoveRows(int first, int count);
  // Takes row from out and puts it at row to; the rows between shift by one. The current row
  // stays the same number.
  void MoveRow(int from, int to);

  // What the list holds now is what its file holds: after it was opened or saved. A copy made
  // or deleted (a row's ready mark) changes nothing the user would save.
  void MarkSaved();
  bool HoldsUnsavedChanges() const;

  // The current row, 1 .. RowCount-1.
  int Row() const { return current_; }
  // Makes a row 1 .. RowCount-1 current and the selection that row alone; others are ignored.
  void SetRow(int row);
  // The selected range; the current row alone unless a wider range was selected.
  Range Selection() const { return selection_; }
  // Selects rows top .. bottom (clamped to the entries); the current row stays.
  void SetSelection(Range range) { SetCursor(current_, range); }
  // Both at once, as a view reports what the user did. Ignored while rows are being changed:
  // the model places its cursor itself then, and tells the views.
  void SetCursor(int row, Range selection);

  // The row's tags become these where they tell something (a text not empty, a length above 0).
  void LearnTags(int row, const platform::AudioTags& tags);
  // Rows whose tags are still being read: the rows entering the list have theirs read on threads,
  // and learn them once the window's events are handled.
  int TagsPending() const;

  // Grid row <-> model row of the views.
  static int GridRow(int modelRow) { return modelRow + 1; }
  static int ModelRow(int gridRow) { return gridRow - 1; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The current row or the selection changed, by a program or through a view.
  void CursorChanged();
  // Rows came or went, or a row's texts were replaced as a whole (an empty list taking its first
  // file, the last row cleared): what the columns' widths follow. Moves and single cells are not.
  void EntriesChanged();
  // Rows learnt their tags: what the tag columns' widths and the track's title follow.
  void TagsLearnt();
  // Entries are about to be removed, before they go (EntriesChanged follows).
  void EntriesGoing(int first, int count);

 private:
  bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
  bool IsEntry(int row) const { return row >= 1 && row < RowCount(); }
  void NotifyRowChanged(int row);
  void PlaceCursor(int row, Range selection);
  // Every row that enters the list gets a copy tag of its own.
  static void TagNewRows(PlaylistRows::iterator first, PlaylistRows::iterator last);
  // The current row and selection after rows first .. first+count-1 have gone.
  void KeepCursorClearOf(int first, int count);
  // Rows first .. RowCount-1 have just entered: their tags are asked for.
  void ReadTagsFrom(int first);
  void StartReadingTags();
  void TakeTags(std::vector<TagAnswer> answers);
  bool MergeTags(int row, const platform::AudioTags& tags);

  static std::vector<PlaylistRow> WithoutReadyMarks(const PlaylistRows& rows);

  PlaylistRows rows_;
  std::vector<PlaylistRow> saved_;  // the rows as last opened or saved, without ready marks
  int current_ = 1;
  Range selection_;
  bool changingRows_ = false;
  std::unique_ptr<TagReading> tagReading_;
  std::vector<TagRequest> tagsAsked_;  // to be read once the change in hand is over
};
