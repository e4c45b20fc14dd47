#include "playlist/StringGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kCellTextLeft = 2;

// Cells draw their text 2 pixels from the left edge and clip it at the right one, so a column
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

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new GridModel(this)) {
  setModel(model_);
  setItemDelegate(new CellDelegate(this));
  ConfigureHeaders();
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &StringGrid::Click);
  selectionModel()->setCurrentIndex(model_->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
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
}

int StringGrid::Row() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? GridModel::GridRow(current.row()) : 1;
}

void StringGrid::SetRow(int row) {
  if (row < 1 || row >= RowCount()) return;
  const QModelIndex target = model_->index(GridModel::ModelRow(row), std::max(currentIndex().column(), 0));
  selectionModel()->setCurrentIndex(
      target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StringGrid::ReplaceEntries(std::vector<PlaylistRow> rows) {
  model_->ReplaceEntries(std::move(rows));
  SetRow(1);
}

StringGrid::Range StringGrid::Selection() const {
  const QItemSelection selected = selectionModel()->selection();
  if (selected.isEmpty()) return Range{Row(), Row()};
  int top = selected.first().top();
  int bottom = selected.first().bottom();
  for (const QItemSelectionRange& range : selected) {
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
  }
  return Range{GridModel::GridRow(top), GridModel::GridRow(bottom)};
}

void StringGrid::SetColWidth(int column, int width) {
  horizontalHeader()->resizeSection(column, width);
}

// Worked out from the rows rather than read from the viewport, whose width follows the scroll
// bar only once the view has laid itself out again.
int StringGrid::CellsWidth() const {
  const QSize room = maximumViewportSize();
  const bool barShows = verticalHeader()->length() > room.height() &&
                        !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
  return barShows ? room.width() - verticalScrollBar()->sizeHint().width() : room.width();
}

int StringGrid::RowAt(const QPoint& viewportPoint) const {
  const QModelIndex cell = indexAt(viewportPoint);
  return cell.isValid() ? GridModel::GridRow(cell.row()) : -1;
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

// A press outside the cells leaves the selection alone: the delete command acts on the rows the
// user sees selected, and clearing them would leave it acting on an unmarked current row.
QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  const bool mouseButton = event != nullptr && (event->type() == QEvent::MouseButtonPress ||
                                                event->type() == QEvent::MouseButtonRelease);
  if (mouseButton && !index.isValid()) return QItemSelectionModel::NoUpdate;
  return QTableView::selectionCommand(index, event);
}
