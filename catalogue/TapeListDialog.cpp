/*
 * Shows the tapes of the configured catalogue folders in a grid and keeps the name of the one
 * picked. Each showing runs FormActivate, which hands a fresh ListTapes result to the model behind
 * the grid. Ok and a double click store the current row's name, while Cancel and Esc clear it; the
 * caller reads it once exec has returned.
 */
#include "catalogue/TapeListDialog.h"

#include <QHeaderView>

#include <algorithm>

#include "catalogue/TapeList.h"
#include "catalogue/TapeListModel.h"
#include "platform/CenterOnScreen.h"
#include "state/GlobalState.h"
#include "ui_TapeListDialog.h"

TapeListDialog* TheTapeList = nullptr;

namespace {

constexpr int kNameColumnWidth = 93;
constexpr int kDescriptionColumnWidth = 602;
constexpr int kOk = 1;
constexpr int kCancel = 2;

std::vector<std::string> CatalogueFolders() {
  // The count is capped at the array's size, so the end iterator below cannot pass the last slot.
  const std::size_t count = std::min<std::size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size());
  return {Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

TapeListDialog::TapeListDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TapeListDialog), tapes_(new TapeListModel(this)) {
  ui->setupUi(this);
  // No system menu and no close box: the dialog ends by Ok or Cancel only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ui->TapeList->setModel(tapes_);
  ui->TapeList->setColumnWidth(0, kNameColumnWidth);
  ui->TapeList->setColumnWidth(1, kDescriptionColumnWidth);
  connect(ui->Button1, &QPushButton::clicked, this, &TapeListDialog::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TapeListDialog::Button2Click);
  connect(ui->TapeList, &QTableView::doubleClicked, this, &TapeListDialog::Button1Click);
  CenterOnScreen(this);
}

TapeListDialog::~TapeListDialog() { delete ui; }

void TapeListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Tapes come and go between two showings, so the list is read afresh each time.
void TapeListDialog::FormActivate() {
  tapes_->SetTapes(ListTapes(CatalogueFolders(), Global.Arvid.AvtDir));
  // With no tapes this picks the model's one empty row, so Ok then gives an empty name.
  ui->TapeList->setCurrentIndex(tapes_->index(0, 0));
  ui->Button1->setFocus();
}

void TapeListDialog::Button1Click() {
  chosenTape_ = tapes_->NameAt(ui->TapeList->currentIndex().row());
  done(kOk);
}

void TapeListDialog::Button2Click() {
  chosenTape_.clear();
  done(kCancel);
}

// Going through Button2Click drops a name kept from an earlier showing, which QDialog::reject
// alone would leave in place.
void TapeListDialog::reject() { Button2Click(); }
