#include "catalogue/TapeSearchWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>

#include "catalogue/FoundFilesModel.h"
#include "platform/CenterOnScreen.h"
#include "state/GlobalState.h"
#include "ui_TapeSearchWindow.h"

TapeSearchWindow* TheTapeSearch = nullptr;

namespace {

constexpr int kColumnWidths[FoundFilesModel::kColumns] = {220, 200, 90, 80, 200};

CatalogueSources SourcesFromSettings() {
  const std::size_t count = std::min<std::size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size());
  return {{Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + static_cast<std::ptrdiff_t>(count)},
          Global.Arvid.AvtDir};
}

bool ArvidInstalled() { return Global.ArvidMissing == 0 && Global.Libraries.Api.AvdOpenTape != nullptr; }

QString StatusOf(const SearchOutcome& outcome) {
  QString status = QStringLiteral("Найдено файлов: %1").arg(outcome.Found);
  if (outcome.Found > outcome.Files.size())
    status += QStringLiteral(" (показаны первые %1)").arg(outcome.Files.size());
  status += QStringLiteral(". Просмотрено лент: %1.").arg(outcome.TapesSearched);
  if (!outcome.SkippedCatalogues.isEmpty())
    status += QStringLiteral(" Не прочитаны повреждённые оглавления (%1): %2.")
                  .arg(outcome.SkippedCatalogues.size())
                  .arg(outcome.SkippedCatalogues.join(QStringLiteral(", ")));
  return status;
}

}  // namespace

TapeSearchWindow::TapeSearchWindow(QWidget* parent, const QString& cacheFolder)
    : QDialog(parent),
      ui(new Ui::TapeSearchWindow),
      cacheFolder_(cacheFolder),
      found_(new FoundFilesModel(this)),
      sorted_(new QSortFilterProxyModel(this)),
      typingPause_(new QTimer(this)) {
  ui->setupUi(this);
  sorted_->setSourceModel(found_);
  sorted_->setSortRole(FoundFilesModel::kSortRole);
  sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
  ui->Results->setModel(sorted_);
  for (int column = 0; column < FoundFilesModel::kColumns; ++column)
    ui->Results->setColumnWidth(column, kColumnWidths[column]);
  // Unsorted until the user picks a column: the tapes' own order.
  ui->Results->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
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

// Words of one or two letters cannot use the index: every file is looked at, which takes too
// long to do at each keystroke, so such a query waits for Enter.
void TapeSearchWindow::QueryEdited() {
  if (HasIndexableWord(ui->SearchText->text())) {
    typingPause_->start();
    return;
  }
  typingPause_->stop();
  found_->SetFiles({});
  ui->StatusText->setText(ui->SearchText->text().trimmed().isEmpty()
                              ? QString()
                              : QStringLiteral("Слова короче трёх букв ищутся по Enter."));
}

void TapeSearchWindow::SearchNow() {
  typingPause_->stop();
  if (!ArvidInstalled()) {
    found_->SetFiles({});
    ui->StatusText->setText(QStringLiteral("Arvid не установлен!"));
    return;
  }
  if (!index_) index_ = std::make_unique<CatalogueIndex>(Global.Libraries.Api, cacheFolder_);
  const bool upToDate = cataloguesFree_();
  if (upToDate) UpdateIndex();
  ShowOutcome(index_->Search(ui->SearchText->text()), upToDate);
}

// The first update of a session may read every catalogue, which takes seconds on a large shelf:
// the window says so while it waits, as the calls block it.
void TapeSearchWindow::UpdateIndex() {
  if (!indexUpdated_) {
    ui->StatusText->setText(QStringLiteral("Читаются оглавления всех лент..."));
    ui->StatusText->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  index_->Update(SourcesFromSettings());
  if (!indexUpdated_) QApplication::restoreOverrideCursor();
  indexUpdated_ = true;
}

void TapeSearchWindow::ShowOutcome(const SearchOutcome& outcome, bool upToDate) {
  found_->SetFiles(outcome.Files);
  if (ui->SearchText->text().trimmed().isEmpty()) {
    ui->StatusText->clear();
    return;
  }
  QString status = StatusOf(outcome);
  if (!upToDate)
    status += QStringLiteral(" Пока идёт воспроизведение, оглавления не перечитываются.");
  ui->StatusText->setText(status);
}

void TapeSearchWindow::AddButtonClick() { AddRows(ui->Results->selectionModel()->selectedRows()); }

void TapeSearchWindow::AddRows(QModelIndexList rows) {
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<ChosenTapeFiles> groups;
  for (const QModelIndex& row : rows) {
    const FoundFile& file = found_->FileAt(sorted_->mapToSource(row).row());
    if (groups.empty() || groups.back().Tape != file.Tape) groups.push_back({file.Tape, {}});
    groups.back().Files.push_back({file.Path, QString::number(file.Size)});
  }
  if (!groups.empty()) emit FilesChosen(groups);
}
