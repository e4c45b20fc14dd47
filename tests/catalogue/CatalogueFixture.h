#pragma once
// A simulated Arvid installation with two catalogue folders, read by Lumbra's own configuration
// reader and bound as start-up binds it, and the tape list and browser windows over it. Modal
// windows are answered from inside their own event loops, as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "catalogue/TapeBrowser.h"
#include "catalogue/TapeListDialog.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"

class CatalogueTest : public ::testing::Test {
 public:
  static arvidsim::testing::ArvidInstallation::Options TwoFolders() {
    arvidsim::testing::ArvidInstallation::Options options;
    options.avtFolders = 2;
    return options;
  }

  void SetUp() override {
    UseRegistryHive(arvid.HivePath());
    Global.Arvid.AvtDirCount = 1;
    Global.Arvid.AvtDirs.assign(1, std::string());
    ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));
    // The libraries keep one state per process: bound once, as the program binds them.
    if (Global.Libraries.hlModule == nullptr) {
      ASSERT_TRUE(BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries));
    }
    Global.ArvidMissing = 0;
    Global.TapeHandle = 0;
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box.caption + "|" + box.text);
      return platform::DefaultAnswer(box.buttons);
    });
    TheTapeList = new TapeListDialog;
    TheTapeBrowser = new TapeBrowser;
  }

  void TearDown() override {
    delete TheTapeBrowser;
    delete TheTapeList;
    TheTapeBrowser = nullptr;
    TheTapeList = nullptr;
    platform::SetMessageBoxHandler({});
  }

  // An entry of a catalogue folder the tape list sees; its content does not matter to it.
  void Touch(size_t folder, const std::string& name) {
    std::ofstream(arvid.AvtDir(folder) + name) << "";
  }
  // "descript.ion" with these UTF-8 lines, written in the OEM page with CR LF ends.
  void WriteDescriptions(const std::vector<std::string>& lines) {
    std::ofstream file(arvid.AvtDir() + "descript.ion", std::ios::binary);
    for (const std::string& line : lines) file << platform::Utf8ToOem(line) << "\r\n";
  }

  // Runs act once the window is shown and its event loop runs; polls, so a window that is opened
  // from inside another one's handler is met as well.
  static void WhenShown(QWidget* window, std::function<void()> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, window, act] {
      if (!window->isVisible() || QApplication::activeModalWidget() != window) return;
      timer->stop();
      timer->deleteLater();
      act();
    });
    timer->start();
  }

  // As the user's hand does it: the first click of the two lands before the double click.
  static void DoubleClick(QAbstractItemView* view, QPoint point) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
  }

  arvidsim::testing::ArvidInstallation arvid{TwoFolders()};
  std::vector<std::string> boxes;
};
