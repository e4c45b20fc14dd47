// The main window's handlers that open the dialogs.
#include "app/MainWindow.h"
#include "dialogs/AboutBox.h"
#include "dialogs/ParametersDialog.h"

// "Параметры": whatever the answer, the grid's columns follow the settings as they now are.
void MainWindow::N5Click() {
  TheParameters->exec();
  GridSetup();
}

// The About box stays open beside the main window; a second call only brings it forward.
void MainWindow::AboutClick() {
  TheAboutBox->show();
  TheAboutBox->raise();
  TheAboutBox->activateWindow();
}
