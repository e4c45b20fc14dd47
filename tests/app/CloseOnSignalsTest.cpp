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

// Logout sends TERM and then HUP; a user presses Ctrl+C twice. The second comes while the
// close pumps (as a close under a run does) with a window of the close's own open: it is left
// to the close, which would otherwise lose the answer it waits for.
class ClosingWindow : public CountedWindow {
 public:
  bool boxLeftOpen = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    QDialog box;
    box.show();
    ::raise(SIGHUP);
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    boxLeftOpen = box.isVisible();
    CountedWindow::closeEvent(event);
  }
};

TEST(CloseOnSignals, ASecondSignalDuringTheCloseStartsNoSecondClose) {
  ClosingWindow window;
  window.show();
  CloseOnTerminationSignals(window);
  raise(SIGTERM);
  PumpUntilClosed(window);
  EXPECT_EQ(window.closes, 1);
  EXPECT_TRUE(window.boxLeftOpen) << "the second signal closed the close's own window";
}

}  // namespace
