/*
 * Builds the dialog from its generated form, centres it and frees the form.
 */
#include "catalogue/Unit2.h"

#include "app/CenterOnScreen.h"
#include "ui_Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui(new Ui::TForm2) {
  ui->setupUi(this);
  CenterOnScreen(this);
}

TForm2::~TForm2() { delete ui; }
