#include "dialogs/PlayerPathQuestion.h"

#include <QDialog>

#include "dialogs/ParametersDialog.h"
#include "platform/MessageBox.h"
#include "state/GlobalState.h"

bool AskForPlayerPath() {
  while (Global.Settings.PlayerPath.empty()) {
    const int answer = platform::ShowMessageBox("Не задан путь к проигрывателю!\nЗадать?",
                                                "Ошибка!", platform::Buttons::YesNo);
    if (answer != platform::AnswerYes) return false;
    // The dialog saves what the user entered into Global when it closes with OK.
    if (TheParameters == nullptr || TheParameters->exec() != QDialog::Accepted) return false;
  }
  return true;
}
