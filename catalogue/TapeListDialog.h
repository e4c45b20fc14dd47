#pragma once
// The tape list: every tape the Arvid software's catalogue folders hold, with its description,
// to pick the one to browse. Ok (or a double click on a row) ends with 1, Cancel or Esc with 2.
#include <QDialog>

namespace Ui { class TapeListDialog; }
class TapeListModel;

class TapeListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TapeListDialog(QWidget* parent = nullptr);
  ~TapeListDialog() override;

  // The tape picked by Ok; empty after Cancel, or when the list held no tape.
  const QString& ChosenTape() const { return chosenTape_; }

 public slots:
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;  // FormActivate
  void reject() override;                      // Esc and the window manager's close

 private:
  void FormActivate();

  Ui::TapeListDialog* ui;
  TapeListModel* tapes_;
  QString chosenTape_;
};

extern TapeListDialog* TheTapeList;
