#pragma once
// A fresh registry hive and fresh process-wide state for every test.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

#include <string>
#include <vector>

#include "app/GlobalState.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

class HiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    hivePath = folder.filePath("registry.reg").toStdString();
    UseRegistryHive(hivePath);
    // A player the user runs is none of the test's business.
    setenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit().constData(), 1);
    Global = GlobalState{};
    boxes.clear();
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box.caption + "|" + box.text);
      return platform::DefaultAnswer(box.buttons);
    });
  }
  void TearDown() override { platform::SetMessageBoxHandler({}); }

  platform::Registry& hive() { return RegistryRoot(); }

  void SetByte(const std::string& key, const char* name, uint8_t value) {
    hive().SetValue(key, name, platform::RegType::Binary, &value, 1);
  }

  QTemporaryDir folder;
  std::string hivePath;
  std::vector<std::string> boxes;
};
