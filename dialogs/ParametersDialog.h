#pragma once
// The parameters dialog: edits the user's settings and saves them when confirmed.
#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

namespace Ui { class ParametersDialog; }
class QButtonGroup;
class QLineEdit;
struct SettingsValues;

class ParametersDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ParametersDialog(QWidget* parent = nullptr);
  ~ParametersDialog() override;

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
    int32_t copyRoomMB = 0;
  };

  void FormActivate();
  std::optional<CheckedTexts> CheckTexts();
  SettingsValues EditedSettings(const CheckedTexts& texts) const;
  void RefuseEdit(const std::string& text, QLineEdit* culprit);

  Ui::ParametersDialog* ui;
  QButtonGroup* colsShowChoice_;
  QButtonGroup* skipFileChoice_;
};

extern ParametersDialog* TheParameters;
