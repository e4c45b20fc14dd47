#pragma once
// The About box: the program's name and version and the versions of the Arvid software and of the
// player found on this machine. It is shown beside the main window, not modally.
#include <QDialog>

#include <QStringList>

namespace Ui { class TForm4; }

class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);
  ~TForm4() override;

  // The twelve lines the box shows, built from the current version values.
  static QStringList AboutLines();

 public slots:
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormActivate();
  void ApplyLook();

  Ui::TForm4* ui;
};

extern TForm4* Form4;
