#pragma once
// The parameters dialog: edits the user's settings and saves them when confirmed.
#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

namespace Ui { class TForm5; }
class QButtonGroup;
class QLineEdit;
struct SettingsValues;

class TForm5 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);
  ~TForm5() override;

 public slots:
  void BitBtn1Click();
  void BitBtn2Click();
  void ColsShowRGClick();
  void OkClick();
  void CancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The texts of the dialog once each has been checked; the settings are touched only after all pass.
  struct CheckedTexts {
    std::string winAmpPath;
    std::string tempDir;
    int32_t readAhead = 0;
  };

  void FormActivate();
  std::optional<CheckedTexts> CheckTexts();
  SettingsValues EditedSettings(const CheckedTexts& texts) const;
  void RefuseEdit(const std::string& text, QLineEdit* culprit);

  Ui::TForm5* ui;
  QButtonGroup* colsShowChoice_;
  QButtonGroup* skipFileChoice_;
};

extern TForm5* Form5;
