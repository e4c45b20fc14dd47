#pragma once
// One search over every tape: the files of all catalogues whose tape path, tape name or tape
// description holds every word typed, found as the user types, and added to the play list as
// the tape browser adds its files. Not modal: the main window stays live beside it. The index is
// brought up to date and searched beside the window: while catalogues are read, the window
// shows how far it is and the files found on the tapes read so far.
#include <QDialog>
#include <QModelIndexList>

#include <functional>
#include <optional>
#include <vector>

#include "catalogue/CatalogueIndex.h"
#include "state/TapeSelectionEntry.h"

namespace Ui { class TapeSearchWindow; }
class BackgroundSearch;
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
  // A run is about to mount a tape: the reading of catalogues ends before this returns.
  void HoldCatalogues();

  // An update or a search is under way.
  bool Busy() const;

 public slots:
  // Brings the index up to date and shows what the query finds, now and as more is read.
  void SearchNow();
  void AddButtonClick();

 signals:
  // The results to add, one group per run of rows of one tape, in the table's order.
  void FilesChosen(const std::vector<ChosenTapeFiles>& groups);

 protected:
  // Closing the window ends the reading of catalogues; the tapes read so far stay in the index.
  void hideEvent(QHideEvent* event) override;

 private:
  void QueryEdited();
  void AskQuery();
  void ShowProgress(const UpdateProgress& progress);
  void UpdateOver();
  void AddRows(QModelIndexList rows);
  void ShowOutcome(const SearchOutcome& outcome);

  Ui::TapeSearchWindow* ui;
  QString cacheFolder_;
  BackgroundSearch* search_ = nullptr;  // made at the first search
  bool upToDate_ = true;
  std::optional<UpdateProgress> progress_;  // while an update runs
  FoundFilesModel* found_;
  QSortFilterProxyModel* sorted_;
  QTimer* typingPause_;
  std::function<bool()> cataloguesFree_ = [] { return true; };
};

extern TapeSearchWindow* TheTapeSearch;
