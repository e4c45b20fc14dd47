#include "catalogue/Unit3.h"

#include <QHeaderView>

#include <algorithm>

#include "catalogue/TapeList.h"
#include "catalogue/TapeListModel.h"
#include "platform/CenterOnScreen.h"
#include "state/GlobalState.h"
#include "ui_Unit3.h"

TForm3* Form3 = nullptr;

namespace {

constexpr int kNameColumnWidth = 93;
constexpr int kDescriptionColumnWidth = 602;
constexpr int kOk = 1;
constexpr int kCancel = 2;

std::vector<std::string> CatalogueFolders() {
  const std::size_t count = std::min<std::size_t>(Global.Arvid.AvtDirCount, Global.Arvid.AvtDirs.size());
  return {Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent), ui(new Ui::TForm3), tapes_(new TapeListModel(this)) {
  ui->setupUi(this);
  // No system menu and no close box: the dialog ends by Ok or Cancel only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ui->TapeList->setModel(tapes_);
  ui->TapeList->setColumnWidth(0, kNameColumnWidth);
  ui->TapeList->setColumnWidth(1, kDescriptionColumnWidth);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(ui->TapeList, &QTableView::doubleClicked, this, &TForm3::Button1Click);
  CenterOnScreen(this);
}

TForm3::~TForm3() { delete ui; }

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Tapes come and go between two showings, so the list is read afresh each time.
void TForm3::FormActivate() {
  tapes_->SetTapes(ListTapes(CatalogueFolders(), Global.Arvid.AvtDir));
  ui->TapeList->setCurrentIndex(tapes_->index(0, 0));
  ui->Button1->setFocus();
}

void TForm3::Button1Click() {
  chosenTape_ = tapes_->NameAt(ui->TapeList->currentIndex().row());
  done(kOk);
}

void TForm3::Button2Click() {
  chosenTape_.clear();
  done(kCancel);
}

void TForm3::reject() { Button2Click(); }
