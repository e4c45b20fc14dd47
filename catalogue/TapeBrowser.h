#pragma once
// The tape browser: pick a tape in the tape list, walk its folders as a tree and gather files,
// whole folders or the whole tape into the lower list, then leave by "Выход" (result 1) to hand
// the list over. Any other way out, or no tape chosen, is result 2.
#include <QDialog>

#include <vector>

#include "catalogue/TapeCatalogue.h"
#include "state/TapeSelectionEntry.h"

namespace Ui { class TapeBrowser; }
class QAction;
class QMouseEvent;
class QTreeWidgetItem;

class TapeBrowser : public QDialog {
  Q_OBJECT

 public:
  // Folders nested deeper than this below a folder being added are not walked.
  static constexpr int kMaxFolderDepth = 64;

  explicit TapeBrowser(QWidget* parent = nullptr);
  ~TapeBrowser() override;

  // The tape whose tree is shown, as chosen in the tape list.
  const QString& BrowsedTape() const { return browsedTape_; }
  // The lower list's files in the order shown; none when the list is empty.
  std::vector<TapeSelectionEntry> LowerList() const;

  // Reads the folder a node stands for afresh; a folder that cannot be listed keeps its children.
  void ShowOneDir(QTreeWidgetItem* node);
  // "\" for the root, else "\" + the names from below the root down to the node, joined by "\".
  QString GetFullPath(const QTreeWidgetItem* node) const;
  // Adds the file at a path, or every file below the folder at it, depth first.
  void RecursiveAdd(const QString& path);

 public slots:
  void SpeedButton1Click();
  void SpeedButton2Click();
  void TreeViewDblClick();
  void ExecMenu(QAction* item);
  void DelItClick();
  // Every way out closes the tape the browser opened; the close box and Esc end with 2.
  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivate();
  void TreeViewMouseDown(const QMouseEvent& press);
  bool OnExpandButton(const QTreeWidgetItem* node, QPoint point) const;
  void RebuildTreePopup();
  void AddTreePopupItem(const QString& name);
  void ExpandOrCollapse(QTreeWidgetItem* node);
  void ShowTreePopup(const QPoint& point);
  void ShowListPopup(const QPoint& point);
  void ResetLowerList();
  void AppendRow(const QString& path, uint32_t size);
  bool OpenChosenTape(const QString& tape);
  void ShowTapeRoot();
  void AddBelow(const QString& path, int depth);

  Ui::TapeBrowser* ui;
  TapeCatalogue tape_;
  QString browsedTape_;
  bool FirstRowUsed = false;
  bool lastPressOnExpandButton_ = false;  // the last press in the tree
  QTreeWidgetItem* ClickedNode = nullptr;
  bool addingStopped_ = false;
};

extern TapeBrowser* TheTapeBrowser;
