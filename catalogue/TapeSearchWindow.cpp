/*
 * Turns typed text into a background search of the tape catalogues and lists the files found in a
 * sortable table. An edit starts a pause timer; its timeout or Enter runs SearchNow, which starts
 * a catalogue update unless one is running and asks the query at once. Progress reports and the
 * end of the update ask the query again, so the results follow the catalogues as they are read.
 * Rows the user adds leave through FilesChosen, grouped by tape.
 */
#include "catalogue/TapeSearchWindow.h"

#include <QHeaderView>
#include <QTimer>

#include <algorithm>

#include "catalogue/BackgroundSearch.h"
#include "catalogue/FoundFilesModel.h"
#include "catalogue/TapeBrowser.h"
#include "platform/CenterOnScreen.h"
#include "state/GlobalState.h"
#include "ui_TapeSearchWindow.h"

TapeSearchWindow* TheTapeSearch = nullptr;

namespace {

// One width for each model column; a column added to the model without a width here would get 0
// and not be seen.
constexpr int kColumnWidths[FoundFilesModel::kColumns] = {220, 200, 90, 80, 200};

CatalogueSources SourcesFromSettings() {
  const std::size_t count = std::min<std::size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size());
  return {{Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + static_cast<std::ptrdiff_t>(count)},
          Global.Arvid.AvtDir};
}

bool ArvidInstalled() { return Global.ArvidMissing == 0 && Global.Libraries.Api.AvdOpenTape != nullptr; }

// The names go in by the last arg call, so a "%1" inside a folder's name is not taken for a
// placeholder.
QString DeepFoldersStatus(const QStringList& folders) {
  return QStringLiteral(" Папки вложены глубже %1 уровней, их файлы не просмотрены (%2): %3.")
      .arg(TapeBrowser::kMaxFolderDepth)
      .arg(folders.size())
      .arg(folders.join(QStringLiteral(", ")));
}

QString StatusOf(const SearchOutcome& outcome) {
  QString status = QStringLiteral("Найдено файлов: %1").arg(outcome.Found);
  // Found can exceed the files handed over: with 2500 found and 1000 in Files, the text gives 2500
  // and says the first 1000 are shown.
  if (outcome.Found > outcome.Files.size())
    status += QStringLiteral(" (показаны первые %1)").arg(outcome.Files.size());
  status += QStringLiteral(". Просмотрено лент: %1.").arg(outcome.TapesSearched);
  if (!outcome.SkippedCatalogues.isEmpty())
    status += QStringLiteral(" Не прочитаны повреждённые оглавления (%1): %2.")
                  .arg(outcome.SkippedCatalogues.size())
                  .arg(outcome.SkippedCatalogues.join(QStringLiteral(", ")));
  if (!outcome.DeepFolders.isEmpty()) status += DeepFoldersStatus(outcome.DeepFolders);
  return status;
}

}  // namespace

TapeSearchWindow::TapeSearchWindow(QWidget* parent, const QString& cacheFolder)
    : QDialog(parent),
      ui(new Ui::TapeSearchWindow),
      cacheFolder_(cacheFolder),
      found_(new FoundFilesModel(this)),
      sorted_(new FoundFilesSorter(this)),
      typingPause_(new QTimer(this)) {
  ui->setupUi(this);
  sorted_->setSourceModel(found_);
  ui->Results->setModel(sorted_);
  for (int column = 0; column < FoundFilesModel::kColumns; ++column)
    ui->Results->setColumnWidth(column, kColumnWidths[column]);
  // Unsorted until the user picks a column: the tapes' own order.
  ui->Results->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Turning sorting on sorts at once by the header's indicator, so the indicator has to be cleared
  // before this.
  ui->Results->setSortingEnabled(true);
  typingPause_->setSingleShot(true);
  typingPause_->setInterval(kTypingPauseMs);
  connect(typingPause_, &QTimer::timeout, this, &TapeSearchWindow::SearchNow);
  connect(ui->SearchText, &QLineEdit::textChanged, this, &TapeSearchWindow::QueryEdited);
  connect(ui->SearchText, &QLineEdit::returnPressed, this, &TapeSearchWindow::SearchNow);
  connect(ui->AddButton, &QPushButton::clicked, this, &TapeSearchWindow::AddButtonClick);
  connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::close);
  connect(ui->Results, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { AddRows({index}); });
  CenterOnScreen(this);
}

TapeSearchWindow::~TapeSearchWindow() { delete ui; }

void TapeSearchWindow::QueryEdited() {
  if (!ui->SearchText->text().trimmed().isEmpty()) {
    // Starting a running timer restarts it, so a burst of keystrokes leads to one search, after
    // the last of them.
    typingPause_->start();
    return;
  }
  // Without this, a pause begun by the previous edit would still end in SearchNow.
  typingPause_->stop();
  found_->SetFiles({});
  ui->StatusText->clear();
}

bool TapeSearchWindow::Busy() const { return search_ != nullptr && (search_->Updating() || search_->Searching()); }

void TapeSearchWindow::HoldCatalogues() {
  if (search_ != nullptr) search_->StopUpdate();
}

void TapeSearchWindow::hideEvent(QHideEvent* event) {
  HoldCatalogues();
  QDialog::hideEvent(event);
}

void TapeSearchWindow::SearchNow() {
  typingPause_->stop();
  if (!ArvidInstalled()) {
    found_->SetFiles({});
    ui->StatusText->setText(QStringLiteral("Arvid не установлен!"));
    return;
  }
  // Made at the first search that finds Arvid installed, so other methods must allow for a null
  // search_ until then. The window owns it as its parent.
  if (search_ == nullptr) {
    search_ = new BackgroundSearch(Global.Libraries.Api, cacheFolder_, this);
    connect(search_, &BackgroundSearch::Progress, this, &TapeSearchWindow::ShowProgress);
    connect(search_, &BackgroundSearch::Updated, this, &TapeSearchWindow::UpdateOver);
    connect(search_, &BackgroundSearch::Found, this, &TapeSearchWindow::ShowOutcome);
  }
  // A running update is left to finish, and upToDate_ goes on describing that one; a new query
  // only has to be asked again.
  if (!search_->Updating()) {
    upToDate_ = cataloguesFree_();
    search_->Update(SourcesFromSettings(), upToDate_);
  }
  AskQuery();
}

void TapeSearchWindow::AskQuery() {
  if (ui->SearchText->text().trimmed().isEmpty()) {
    found_->SetFiles({});
    ui->StatusText->clear();
    return;
  }
  search_->Search(ui->SearchText->text());
}

// More tapes are in: the query is asked again over them. A run that began meanwhile has held
// the catalogues already; this only keeps the next update from reading them.
void TapeSearchWindow::ShowProgress(const UpdateProgress& progress) {
  progress_ = progress;
  // A total of 0 would give the bar an empty range, which Qt draws as a busy indicator; the bar is
  // hidden two lines on in that case, as 0 < 0 is false.
  ui->BuildProgress->setMaximum(std::max(progress.TapesTotal, 1));
  ui->BuildProgress->setValue(progress.TapesDone);
  ui->BuildProgress->setVisible(progress.TapesDone < progress.TapesTotal);
  if (!cataloguesFree_()) {
    upToDate_ = false;
    search_->StopUpdate();
  }
  AskQuery();
}

void TapeSearchWindow::UpdateOver() {
  // Dropped before the query is asked again, so that the status of the final outcome carries no
  // reading count.
  progress_.reset();
  ui->BuildProgress->hide();
  AskQuery();
}

void TapeSearchWindow::ShowOutcome(const SearchOutcome& outcome) {
  found_->SetFiles(outcome.Files);
  if (ui->SearchText->text().trimmed().isEmpty()) {
    ui->StatusText->clear();
    return;
  }
  QString status = StatusOf(outcome);
  // progress_ is empty until an update's first report, and Updating() keeps the last report from
  // being shown once the update has stopped.
  if (progress_ && search_->Updating())
    status += QStringLiteral(" Читаются оглавления лент: %1 из %2.")
                  .arg(progress_->TapesDone)
                  .arg(progress_->TapesTotal);
  if (!upToDate_)
    status += QStringLiteral(" Пока идёт воспроизведение, оглавления не перечитываются.");
  ui->StatusText->setText(status);
}

void TapeSearchWindow::AddButtonClick() { AddRows(ui->Results->selectionModel()->selectedRows()); }

void TapeSearchWindow::AddRows(QModelIndexList rows) {
  // A selection lists its rows in no promised order; sorting puts the files in the order seen on
  // screen.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<ChosenTapeFiles> groups;
  for (const QModelIndex& row : rows) {
    // The row is a place in the sorted view, while FileAt counts in the unsorted model, so it has
    // to be mapped first.
    const FoundFile& file = found_->FileAt(sorted_->mapToSource(row).row());
    // Only neighbouring rows share a group, which keeps the screen order: rows of tapes A, A, B, A
    // give three groups, of 2, 1 and 1 files.
    if (groups.empty() || groups.back().Tape != file.Tape) groups.push_back({file.Tape, {}});
    groups.back().Files.push_back({file.Path, QString::number(file.Size)});
  }
  if (!groups.empty()) emit FilesChosen(groups);
}
