#pragma once
// The About box: the program's name and version and the versions of the Arvid software and of the
// player found on this machine. It is shown beside the main window, not modally.
#include <QDialog>

#include <QStringList>

namespace Ui { class AboutBox; }

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
  ~AboutBox() override;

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

  Ui::AboutBox* ui;
};

extern AboutBox* TheAboutBox;
