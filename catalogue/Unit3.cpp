/*
 * Fills the dialog from its generated form, then centres it; the destructor frees the form.
 */
#include "catalogue/Unit3.h"

#include "app/CenterOnScreen.h"
#include "ui_Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent), ui(new Ui::TForm3) {
  ui->setupUi(this);
  CenterOnScreen(this);
}

TForm3::~TForm3() { delete ui; }
