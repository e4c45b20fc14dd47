#pragma once
// The parameters dialog and the folder chooser as the program holds them, over a fresh hive whose
// settings were loaded the way start-up loads them.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "dialogs/ParametersDialog.h"
#include "dialogs/TempFolderDialog.h"
#include "platform/Paths.h"
#include "state/Settings.h"
#include "tests/app/HiveFixture.h"

class DialogsTest : public HiveTest {
 protected:
  void SetUp() override {
    HiveTest::SetUp();
    Global.Settings.TempDir = platform::TempPath();
    ASSERT_EQ(LoadSettings(), SettingsLoad::Read);
    TheParameters = new ParametersDialog;
    TheTempFolderDialog = new TempFolderDialog;
  }
  void TearDown() override {
    delete TheParameters;
    delete TheTempFolderDialog;
    TheParameters = nullptr;
    TheTempFolderDialog = nullptr;
    HiveTest::TearDown();
  }

  template <typename Widget>
  static Widget* Control(QWidget* form, const char* name) {
    auto* widget = form->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static QLineEdit* Edit(const char* name) { return Control<QLineEdit>(TheParameters, name); }
  static QCheckBox* Box(const char* name) { return Control<QCheckBox>(TheParameters, name); }
  static QRadioButton* Radio(const char* name) { return Control<QRadioButton>(TheParameters, name); }
  static QPushButton* Button(QWidget* form, const char* name) {
    return Control<QPushButton>(form, name);
  }

  std::string HiveText() const {
    std::ifstream file(hivePath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The dialog is shown as the program shows it; the test then acts on it while it is open.
  static void OpenParameters() { TheParameters->show(); }

  // The chooser runs modally; it is answered from inside its own event loop.
  static void AnswerChooserWith(const char* button) {
    QTimer::singleShot(0, TheTempFolderDialog, [button] { Button(TheTempFolderDialog, button)->click(); });
  }
};
