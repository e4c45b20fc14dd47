#include "catalogue/TapeBrowser.h"

#include <QMetaObject>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

#include "arvid/CatalogueFile.h"
#include "catalogue/TapeListDialog.h"
#include "platform/CenterOnScreen.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "state/GlobalState.h"
#include "ui_TapeBrowser.h"

TapeBrowser* TheTapeBrowser = nullptr;

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kTreeHeight = 137;

const QString kRootPath = QStringLiteral("\\");

QString JoinTapePath(const QString& folder, const QString& name) {
  return folder.endsWith('\\') ? folder + name : folder + '\\' + name;
}

// A menu caption shows a name as it is: "&" would otherwise mark the next letter as a mnemonic.
QString CaptionOf(const QString& name) { return QString(name).replace('&', QStringLiteral("&&")); }

void SetMenuItemName(QAction* item, const QString& name) {
  item->setText(CaptionOf(name));
  item->setData(name);
}

std::string CataloguePathOf(const QString& tape) {
  const std::size_t count = std::min<std::size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size());
  const std::vector<std::string> folders(Global.Arvid.AvtDirs.begin(),
                                         Global.Arvid.AvtDirs.begin() + static_cast<std::ptrdiff_t>(count));
  return CataloguePathIn(folders, tape.toStdString());
}

}  // namespace

TapeBrowser::TapeBrowser(QWidget* parent) : QDialog(parent), ui(new Ui::TapeBrowser), tape_(Global.Libraries.Api) {
  ui->setupUi(this);
  ui->SpeedButton1->setIcon(GlyphIcon(Glyph::Tapes));
  ui->SpeedButton2->setIcon(GlyphIcon(Glyph::Off));
  ui->Splitter1->setSizes({kTreeHeight, height() - kTreeHeight});
  ui->Splitter1->setStretchFactor(1, 1);
  ui->StringGridT->hideColumn(1);  // the size travels with its row but is not shown
  ui->StringGridT->header()->setSectionsMovable(true);
  ui->StringGridT->addAction(ui->DelIt);
  ui->Popup1->setDefaultAction(ui->Copy);
  ui->TreeView->viewport()->installEventFilter(this);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TapeBrowser::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TapeBrowser::SpeedButton2Click);
  connect(ui->Popup1, &QMenu::triggered, this, &TapeBrowser::ExecMenu);
  connect(ui->DelIt, &QAction::triggered, this, &TapeBrowser::DelItClick);
  connect(ui->TreeView, &QWidget::customContextMenuRequested, this, &TapeBrowser::ShowTreePopup);
  connect(ui->StringGridT, &QWidget::customContextMenuRequested, this, &TapeBrowser::ShowListPopup);
  ResetLowerList();
  CenterOnScreen(this);
}

TapeBrowser::~TapeBrowser() { delete ui; }

std::vector<TapeSelectionEntry> TapeBrowser::LowerList() const {
  std::vector<TapeSelectionEntry> entries;
  if (!FirstRowUsed) return entries;
  for (int row = 0; row < ui->StringGridT->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = ui->StringGridT->topLevelItem(row);
    entries.push_back({item->text(0), item->text(1)});
  }
  return entries;
}

// Every showing starts with the choice of a tape, once the window's own event loop runs, so a
// choice that is cancelled can close it.
void TapeBrowser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QMetaObject::invokeMethod(this, &TapeBrowser::FormActivate, Qt::QueuedConnection);
}

void TapeBrowser::FormActivate() {
  if (Global.ArvidMissing == 1 || Global.Libraries.Api.AvdOpenTape == nullptr) {
    platform::ShowMessageBox("Arvid не установлен!", "Ошибка!");
    done(kCancel);
    return;
  }
  SpeedButton1Click();
}

// Leaving by any way closes the tape the browser opened; the lower list and the tape's name stay
// for the caller.
void TapeBrowser::done(int result) {
  tape_.Close();
  QDialog::done(result);
}

void TapeBrowser::reject() { done(kCancel); }

void TapeBrowser::SpeedButton1Click() {
  ResetLowerList();
  ClickedNode = nullptr;
  ui->TreeView->clear();
  if (TheTapeList->exec() != kOk) {
    done(kCancel);
    return;
  }
  const QString tape = TheTapeList->ChosenTape();
  if (tape.isEmpty() || !OpenChosenTape(tape)) return;
  setWindowTitle(QStringLiteral("Лента ") + tape);
  browsedTape_ = tape;
  ShowTapeRoot();
}

bool TapeBrowser::OpenChosenTape(const QString& tape) {
  if (Global.Arvid.AvtDirCount == 0) return false;
  return tape_.Open(CataloguePathOf(tape)) == 0;
}

void TapeBrowser::ShowTapeRoot() {
  auto* root = new QTreeWidgetItem(ui->TreeView, {browsedTape_});
  ui->TreeView->setCurrentItem(root);
  ui->StatusPanel2->setText(browsedTape_);
  ShowOneDir(root);
  root->setExpanded(true);
}

void TapeBrowser::SpeedButton2Click() { done(kOk); }

QString TapeBrowser::GetFullPath(const QTreeWidgetItem* node) const {
  QString path;
  for (; node->parent() != nullptr; node = node->parent()) path = '\\' + node->text(0) + path;
  return path.isEmpty() ? kRootPath : path;
}

void TapeBrowser::ShowOneDir(QTreeWidgetItem* node) {
  const std::optional<std::vector<TapeFileEntry>> entries = tape_.Folder(GetFullPath(node));
  if (!entries) return;
  qDeleteAll(node->takeChildren());
  for (const TapeFileEntry& entry : *entries) {
    auto* child = new QTreeWidgetItem(node, {QString::fromStdString(entry.Name)});
    if (entry.IsDirectory) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

bool TapeBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->TreeView->viewport()) {
    if (event->type() == QEvent::MouseButtonPress)
      TreeViewMouseDown(*static_cast<QMouseEvent*>(event));
    else if (event->type() == QEvent::MouseButtonDblClick)
      TreeViewDblClick();
  }
  return QDialog::eventFilter(watched, event);
}

// The tree expands and collapses a node only here, on a press on its expand button; the view
// itself lets no key, click or double click do it.
void TapeBrowser::TreeViewMouseDown(const QMouseEvent& press) {
  const QPoint point = press.position().toPoint();
  ClickedNode = ui->TreeView->itemAt(point);
  lastPressOnExpandButton_ = ClickedNode != nullptr && OnExpandButton(ClickedNode, point);
  if (ClickedNode == nullptr) return;
  ui->TreeView->setCurrentItem(ClickedNode);
  if (press.button() == Qt::RightButton) RebuildTreePopup();
  if (lastPressOnExpandButton_) ExpandOrCollapse(ClickedNode);
}

// The button sits in the indentation just left of the node's own text.
bool TapeBrowser::OnExpandButton(const QTreeWidgetItem* node, QPoint point) const {
  const bool hasButton = node->childCount() > 0 ||
                         node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
  const QRect text = ui->TreeView->visualItemRect(node);
  return hasButton && point.x() < text.left() &&
         point.x() >= text.left() - ui->TreeView->indentation();
}

// A folder is read afresh at every expansion, so the tree shows the tape as it is now.
void TapeBrowser::ExpandOrCollapse(QTreeWidgetItem* node) {
  if (node->isExpanded()) {
    node->setExpanded(false);
    return;
  }
  ShowOneDir(node);
  node->setExpanded(true);
}

// The menu offers the node, each folder above it up to the root's, innermost first, and the
// whole tape.
void TapeBrowser::RebuildTreePopup() {
  const QList<QAction*> items = ui->Popup1->actions();
  for (qsizetype item = items.size() - 1; item > 0; --item) {
    ui->Popup1->removeAction(items[item]);
    delete items[item];
  }
  if (ClickedNode->parent() == nullptr) {
    SetMenuItemName(ui->Copy, QStringLiteral("Все"));
    return;
  }
  SetMenuItemName(ui->Copy, ClickedNode->text(0));
  QString path = GetFullPath(ClickedNode);
  for (qsizetype cut = path.lastIndexOf('\\'); cut > 0; cut = path.lastIndexOf('\\')) {
    path.truncate(cut);
    AddTreePopupItem(path.mid(path.lastIndexOf('\\') + 1));
  }
  AddTreePopupItem(QStringLiteral("Все"));
}

void TapeBrowser::AddTreePopupItem(const QString& name) {
  auto* item = new QAction(ui->Popup1);
  SetMenuItemName(item, name);
  ui->Popup1->addAction(item);
}

void TapeBrowser::ShowTreePopup(const QPoint& point) {
  if (ClickedNode != nullptr) ui->Popup1->popup(ui->TreeView->viewport()->mapToGlobal(point));
}

void TapeBrowser::ShowListPopup(const QPoint& point) {
  ui->Popup2->popup(ui->StringGridT->viewport()->mapToGlobal(point));
}

// Items below the clicked one name the folders above it, so the path runs from the last folder
// item up to the clicked item's name; "Все" and a menu never rebuilt give the root.
void TapeBrowser::ExecMenu(QAction* item) {
  const QList<QAction*> items = ui->Popup1->actions();
  const qsizetype clicked = items.indexOf(item);
  QString path;
  for (qsizetype n = items.size() - 2; clicked <= n; --n) path += '\\' + items[n]->data().toString();
  RecursiveAdd(path.isEmpty() ? kRootPath : path);
}

void TapeBrowser::TreeViewDblClick() {
  if (lastPressOnExpandButton_) return;
  const QTreeWidgetItem* node = ui->TreeView->currentItem();
  if (node == nullptr) return;
  const QString path = GetFullPath(node);
  const std::optional<TapeFileEntry> entry = tape_.Search(path);
  if (!entry) return;
  if (entry->IsDirectory)
    RecursiveAdd(path);
  else
    AppendRow(path, entry->Size);
}

void TapeBrowser::RecursiveAdd(const QString& path) {
  addingStopped_ = false;
  AddBelow(path, 0);
}

void TapeBrowser::AddBelow(const QString& path, int depth) {
  std::optional<TapeFileEntry> found;
  if (path != kRootPath) {
    found = tape_.Search(path);
    if (!found) return;
  }
  const std::optional<std::vector<TapeFileEntry>> entries = tape_.Folder(path);
  if (!entries) {
    if (found) AppendRow(path, found->Size);
    return;
  }
  if (depth == kMaxFolderDepth) {
    addingStopped_ = true;
    platform::ShowMessageBox(
        QStringLiteral("Папки вложены глубже %1 уровней, их файлы не добавлены:\n%2")
            .arg(kMaxFolderDepth)
            .arg(path)
            .toStdString(),
        "Внимание!");
    return;
  }
  for (const TapeFileEntry& entry : *entries) {
    if (addingStopped_) return;
    const QString child = JoinTapePath(path, QString::fromStdString(entry.Name));
    if (entry.IsDirectory)
      AddBelow(child, depth + 1);
    else
      AppendRow(child, entry.Size);
  }
}

void TapeBrowser::ResetLowerList() {
  ui->StringGridT->clear();
  ui->StringGridT->addTopLevelItem(new QTreeWidgetItem);
  FirstRowUsed = false;
}

// Rows can be dragged between others but never onto one, which would nest them.
void TapeBrowser::AppendRow(const QString& path, uint32_t size) {
  if (!IsTapePathAllowed(path)) return;
  QTreeWidgetItem* row = FirstRowUsed ? new QTreeWidgetItem(ui->StringGridT)
                                      : ui->StringGridT->topLevelItem(0);
  FirstRowUsed = true;
  row->setText(0, path);
  row->setText(1, QString::number(size));
  row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                Qt::ItemNeverHasChildren);
}

// Only the current row goes, also when a range is selected; the only entry leaves an empty row.
void TapeBrowser::DelItClick() {
  QTreeWidgetItem* current = ui->StringGridT->currentItem();
  if (current == nullptr || !FirstRowUsed) return;
  if (ui->StringGridT->topLevelItemCount() > 1) {
    delete current;
    return;
  }
  current->setText(0, QString());
  current->setText(1, QString());
  FirstRowUsed = false;
}
