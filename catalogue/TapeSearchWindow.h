#pragma once
// One search over every tape: the files of all catalogues whose tape path or tape description
// holds every word typed, found as the user types, and added to the play list as the tape
// browser adds its files. Not modal: the main window stays live beside it.
#include <QDialog>
#include <QModelIndexList>

#include <functional>
#include <memory>
#include <vector>

#include "catalogue/CatalogueIndex.h"
#include "state/TapeSelectionEntry.h"

namespace Ui { class TapeSearchWindow; }
class FoundFilesModel;
class QSortFilterProxyModel;
class QTimer;

class TapeSearchWindow : public QDialog {
  Q_OBJECT

 public:
  // A search waits for this pause in typing, so a word typed fast is searched once.
  static constexpr int kTypingPauseMs = 250;

  // The index lives in cacheFolder; an empty one keeps it in memory.
  explicit TapeSearchWindow(QWidget* parent = nullptr,
                  const QString& cacheFolder = CatalogueIndex::DefaultCacheFolder());
  ~TapeSearchWindow() override;

  // Whether the catalogues may be read now. Opening one while a play run mounts its tape would
  // give the run another tape's positioning table, so during a run the search keeps to the index
  // as it was last brought up to date.
  void SetCataloguesFree(std::function<bool()> free) { cataloguesFree_ = std::move(free); }

 public slots:
  // Brings the index up to date and shows what the query finds.
  void SearchNow();
  void AddButtonClick();

 signals:
  // The results to add, one group per run of rows of one tape, in the table's order.
  void FilesChosen(const std::vector<ChosenTapeFiles>& groups);

 private:
  void QueryEdited();
  void AddRows(QModelIndexList rows);
  void UpdateIndex();
  void ShowOutcome(const SearchOutcome& outcome, bool upToDate);

  Ui::TapeSearchWindow* ui;
  QString cacheFolder_;
  std::unique_ptr<CatalogueIndex> index_;  // opened at the first search
  bool indexUpdated_ = false;
  FoundFilesModel* found_;
  QSortFilterProxyModel* sorted_;
  QTimer* typingPause_;
  std::function<bool()> cataloguesFree_ = [] { return true; };
};

extern TapeSearchWindow* TheTapeSearch;
