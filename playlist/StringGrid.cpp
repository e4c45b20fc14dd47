#include "playlist/StringGrid.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace {

// How often the tags' columns may widen while a long list's tags come in.
constexpr int kTagsWideningMs = 300;

// A file manager drags file:// addresses; a drag of text or of web addresses has nothing the
// list could add, and the user sees it refused before letting go.
bool CarriesLocalFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void AcceptLocalFiles(QDropEvent* event) {
  if (!CarriesLocalFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Cells draw their text a little way from the left edge and clip it at the right one, so a column
// laid out to its widest text shows that text whole instead of eliding it.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();
    const QWidget* view = option.widget;
    view->style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(kCellTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      text);
    painter->restore();
  }
};

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new CellDelegate(this));
  tagsWidening_.setSingleShot(true);
  tagsWidening_.setInterval(kTagsWideningMs);
  connect(&tagsWidening_, &QTimer::timeout, this, &StringGrid::WidenTagColumns);
}

void StringGrid::SetList(PlaylistModel* list) {
  list_ = list;
  setModel(list);
  ConfigureHeaders();
  // The tags' columns take no room before the first layout says what they need.
  for (int column = kShownFields; column < kGridColumns; ++column) SetColWidth(column, 0);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    ReportCursor();
    emit Click();
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &StringGrid::ReportCursor);
  connect(list, &PlaylistModel::CursorChanged, this, &StringGrid::ShowCursor);
  connect(list, &PlaylistModel::EntriesGoing, this, &StringGrid::NoteEntriesGoing);
  connect(list, &PlaylistModel::EntriesChanged, this, &StringGrid::LayOutSoon);
  connect(list, &PlaylistModel::TagsLearnt, this, &StringGrid::WidenTagColumnsSoon);
  ShowCursor();
}

// Fixed row heights keep the view from measuring 100,000 rows; the header row is not a
// sorting or column-selecting control here.
void StringGrid::ConfigureHeaders() {
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(false);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) { NoteUserWidth(column, width); });
}

void StringGrid::ReportCursor() {
  const QModelIndex current = currentIndex();
  if (reporting_ || !current.isValid()) return;
  reporting_ = true;
  list_->SetCursor(PlaylistModel::GridRow(current.row()), ViewSelection());
  reporting_ = false;
}

// A cursor the user made here is already shown; one the model placed is shown as the current
// cell's row with the selected range of whole rows.
void StringGrid::ShowCursor() {
  if (reporting_) return;
  const PlaylistModel::Range range = list_->Selection();
  const QModelIndex target = list_->index(PlaylistModel::ModelRow(list_->Row()),
                                          std::max(currentIndex().column(), 0));
  const QItemSelection selected(list_->index(PlaylistModel::ModelRow(range.Top), 0),
                                list_->index(PlaylistModel::ModelRow(range.Bottom), 0));
  if (currentIndex() == target && ViewSelection() == range) return;
  reporting_ = true;
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
  selectionModel()->select(selected,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  reporting_ = false;
}

PlaylistModel::Range StringGrid::ViewSelection() const {
  const int row = PlaylistModel::GridRow(currentIndex().row());
  const QItemSelection selected = selectionModel()->selection();
  if (selected.isEmpty()) return PlaylistModel::Range{row, row};
  int top = selected.first().top();
  int bottom = selected.first().bottom();
  for (const QItemSelectionRange& range : selected) {
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
  }
  return PlaylistModel::Range{PlaylistModel::GridRow(top), PlaylistModel::GridRow(bottom)};
}

void StringGrid::SetColWidth(int column, int width) {
  const bool wasLayingOut = std::exchange(layingOut_, true);
  horizontalHeader()->resizeSection(column, width);
  layingOut_ = wasLayingOut;
}

void StringGrid::SetUserWidths(const ColumnWidths& widths) {
  userWidths_ = widths;
  userWidths_[FieldName] = 0;
  LayOutColumns();
}

// Only a widening counts: a column narrowed below its texts gets their width again at the next
// layout, as it always has.
void StringGrid::NoteUserWidth(int column, int width) {
  if (layingOut_ || column <= FieldName || column >= kGridColumns || !measured_) return;
  userWidths_[column] = width > (*measured_)[column] ? width : 0;
  FitNameColumn();
}

// Worked out from the rows rather than read from the viewport, whose width follows the scroll
// bar only once the view has laid itself out again.
int StringGrid::CellsWidth() const {
  const QSize room = maximumViewportSize();
  const bool barShows = verticalHeader()->length() > room.height() &&
                        !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
  return barShows ? room.width() - verticalScrollBar()->sizeHint().width() : room.width();
}

// Rows often come one change after another (a list opened, then its first row taken), and a
// layout measures every text: the changes in hand are laid out once, after them all. Rows that
// go change no width the texts asked for unless they take the last of a column's widest texts:
// the widths measured last are laid out again, column 0 given what is to spare.
void StringGrid::LayOutSoon() {
  const bool keeps = entriesGoing_ && !widestGoing_;
  entriesGoing_ = widestGoing_ = false;
  widthsKept_ = (layoutDue_ ? widthsKept_ : true) && keeps;
  if (layoutDue_) return;
  layoutDue_ = true;
  QMetaObject::invokeMethod(this, &StringGrid::LayOutIfDue, Qt::QueuedConnection);
}

void StringGrid::LayOutIfDue() {
  if (!layoutDue_) return;
  if (!widthsKept_) {
    LayOutColumns();
    return;
  }
  layoutDue_ = widthsKept_ = false;
  ApplyWidths(FillCellsWidth(*measured_, CellsWidth()));
}

void StringGrid::NoteEntriesGoing(int first, int count) {
  entriesGoing_ = true;
  widestGoing_ = widestGoing_ || layoutDue_ || !measured_ || TakesAWidestText(first, count);
}

// Counts the going rows' texts as wide as their column's widest, and takes them off the count
// when none is the last; the rows' widths go with them.
bool StringGrid::TakesAWidestText(int first, int count) {
  if (rowWidths_.size() != static_cast<std::size_t>(list_->RowCount())) return true;
  const auto begin = rowWidths_.begin() + first, end = begin + count;
  std::array<int, kGridColumns> going{};
  for (int column = 0; column < kGridColumns; ++column) {
    going[column] = static_cast<int>(std::count_if(begin, end, [&](const TextWidths& widths) {
      return widths[column] >= widest_[column].Width;
    }));
    if (widest_[column].Rows > 0 && going[column] >= widest_[column].Rows) return true;
  }
  for (int column = 0; column < kGridColumns; ++column)
    if (widest_[column].Rows > 0) widest_[column].Rows -= going[column];
  rowWidths_.erase(begin, end);
  return false;
}

void StringGrid::LayOutColumns() {
  layoutDue_ = widthsKept_ = false;
  measured_ = MeasureColumns(*list_, font(), HeaderWidths(), ShownColumnsFromSettings(), widest_, rowWidths_);
  ApplyWidths(FillCellsWidth(*measured_, CellsWidth()));
}

// The layout's widths, a column the user widened keeping its own.
void StringGrid::ApplyWidths(const ColumnWidths& widths) {
  bool anyWidened = false;
  for (int column = 0; column < kGridColumns; ++column) {
    // A hidden column stays hidden, however wide the user once made it.
    const bool widened = widths[column] > 0 && userWidths_[column] > widths[column];
    anyWidened = anyWidened || widened;
    SetColWidth(column, widened ? userWidths_[column] : widths[column]);
  }
  if (anyWidened) FitNameColumn();
  viewport()->update();
}

// The header draws its captions in a font of its own, inside margins its style sets: what the
// style asks for a section is what its caption needs, and never less than a cell would take.
ColumnWidths StringGrid::HeaderWidths() const {
  const QHeaderView* header = horizontalHeader();
  const QFontMetrics metrics(header->font());
  ColumnWidths widths{};
  for (int column = 0; column < kGridColumns; ++column) {
    const QString text = list_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const int caption = metrics.horizontalAdvance(text) + kTextMargin;
    widths[column] = std::max(caption, header->sectionSizeHint(column));
  }
  return widths;
}

// Tags come in batches for a long while after a long list was opened: the tags' columns only
// widen, a few times a second at most, and the others are not measured again for them.
void StringGrid::WidenTagColumnsSoon() {
  if (!tagsWidening_.isActive()) tagsWidening_.start();
}

void StringGrid::WidenTagColumns() {
  if (!measured_) return;
  const ShownColumns shown = ShownColumnsFromSettings();
  ShownColumns tagsOnly{};
  bool any = false;
  for (int column = kShownFields; column < kGridColumns; ++column) any |= tagsOnly[column] = shown[column];
  if (!any) return;
  const ColumnWidths widths = MeasureColumns(*list_, font(), HeaderWidths(), tagsOnly);
  bool widened = false;
  for (int column = kShownFields; column < kGridColumns; ++column) {
    if (widths[column] <= (*measured_)[column]) continue;
    (*measured_)[column] = widths[column];
    SetColWidth(column, widths[column]);
    widened = true;
  }
  if (!widened) return;
  // The widths kept for deletes are those of the texts before the tags came: a delete lays out anew.
  rowWidths_.clear();
  FitNameColumn();
}

// Only column 0 follows the new size: the others keep what the texts or the user gave them, and
// column 0 never gets narrower than its own texts.
void StringGrid::FitNameColumn() {
  if (!measured_) return;
  int others = 0;
  for (int column = 1; column < kGridColumns; ++column) others += ColWidth(column);
  SetColWidth(FieldName, std::max((*measured_)[FieldName], CellsWidth() - others));
}

void StringGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitNameColumn();
}

int StringGrid::RowAt(const QPoint& viewportPoint) const {
  const QModelIndex cell = indexAt(viewportPoint);
  return cell.isValid() ? PlaylistModel::GridRow(cell.row()) : -1;
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  pressedOnCell_ = indexAt(event->position().toPoint()).isValid();
  QTableView::mousePressEvent(event);
  emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

// Only a click that began on a cell is a click into the list; one below the rows lights nothing.
void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (pressedOnCell_) emit Click();
  pressedOnCell_ = false;
}

// Told whether or not the view took the press before it for the same cell: the row under the
// pointer has already been made current by the press.
void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
    emit DoubleClick();
}

// A press outside the cells leaves the selection alone: the delete command acts on the rows the
// user sees selected, and clearing them would leave it acting on an unmarked current row.
QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  const bool mouseButton = event != nullptr && (event->type() == QEvent::MouseButtonPress ||
                                                event->type() == QEvent::MouseButtonRelease);
  if (mouseButton && !index.isValid()) return QItemSelectionModel::NoUpdate;
  return QTableView::selectionCommand(index, event);
}

void StringGrid::dragEnterEvent(QDragEnterEvent* event) { AcceptLocalFiles(event); }

void StringGrid::dragMoveEvent(QDragMoveEvent* event) { AcceptLocalFiles(event); }

void StringGrid::dropEvent(QDropEvent* event) {
  AcceptLocalFiles(event);
  if (event->isAccepted()) emit FilesDropped(event->mimeData()->urls());
}
