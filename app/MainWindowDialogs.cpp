// The main window's handlers that open the dialogs.
#include "app/Unit1.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"

// "Параметры": whatever the answer, the grid's columns follow the settings as they now are.
void TForm1::N5Click() {
  Form5->exec();
  GridSetup();
}

// The About box stays open beside the main window; a second call only brings it forward.
void TForm1::AboutClick() {
  Form4->show();
  Form4->raise();
  Form4->activateWindow();
}
