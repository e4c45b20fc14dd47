#include "app/Forms.h"

#include "app/Unit1.h"
#include "catalogue/Unit2.h"
#include "catalogue/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "dialogs/Unit6.h"

void CreateForms() {
  Form1 = new TForm1;
  Form4 = new TForm4(Form1);
  Form2 = new TForm2(Form1);
  Form3 = new TForm3(Form1);
  Form5 = new TForm5(Form1);
  Form6 = new TForm6(Form1);
}
