#pragma once
// A fresh registry hive and fresh process-wide state for every test.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "state/GlobalState.h"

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

// While it lives, no file of this process can grow past zero bytes, so every save fails as on a
// full disk; permissions would not stop a test run as root.
class NoRoomForWrites {
 public:
  NoRoomForWrites() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the test
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoomForWrites() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  NoRoomForWrites(const NoRoomForWrites&) = delete;
  NoRoomForWrites& operator=(const NoRoomForWrites&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};
