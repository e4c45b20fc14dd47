// A termination signal closes the program's windows as a user closing them would, once.
#include "app/CloseOnSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <signal.h>

#include "platform/TerminationSignals.h"

namespace {

class CountedWindow : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    event->accept();
  }
};

void PumpUntilClosed(const CountedWindow& window) {
  while (window.isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
}

// A dialog open when the signal comes is cancelled: accepting it would store what the user had
// only begun to edit.
TEST(CloseOnSignals, AnOpenDialogIsCancelledAndTheWindowCloses) {
  CountedWindow window;
  window.show();
  CloseOnTerminationSignals(window);
  QDialog dialog;
  QTimer::singleShot(0, [] { raise(SIGTERM); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  PumpUntilClosed(window);
  EXPECT_EQ(window.closes, 1);
}

// Logout sends TERM and then HUP; a user pressing Ctrl+C twice sends two: one close.
TEST(CloseOnSignals, ASecondSignalStartsNoSecondClose) {
  CountedWindow window;
  window.show();
  CloseOnTerminationSignals(window);
  raise(SIGTERM);
  raise(SIGHUP);
  PumpUntilClosed(window);
  QTimer::singleShot(50, [] {});
  QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(window.closes, 1);
}

}  // namespace
