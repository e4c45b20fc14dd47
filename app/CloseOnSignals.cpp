/*
 * Ties termination requests to the closing of the main window: a watcher parented to that window
 * emits the request, and the handler closes the other visible top-level windows before the main
 * one.
 */
#include "app/CloseOnSignals.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/TerminationSignals.h"

namespace {

// A dialog is cancelled, as its Escape key would; its caller sees the program is closing.
void CloseOtherWindows(const QWidget& mainWindow) {
  // Guarded pointers, because closing one window can delete another that is still in the list.
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &mainWindow && window->isVisible()) windows.append(window);
  for (const QPointer<QWidget>& window : windows) {
    if (window.isNull() || !window->isVisible()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(window.data()))
      dialog->reject();
    else
      window->close();
  }
}

}  // namespace

void CloseOnTerminationSignals(QWidget& mainWindow) {
  auto* watch = new platform::TerminationSignals(&mainWindow);
  QObject::connect(watch, &platform::TerminationSignals::Requested, &mainWindow,
                   [&mainWindow, closing = false](int) mutable {
                     if (closing) return;
                     // Set before any window is closed, so a request arriving during those calls
                     // is ignored.
                     closing = true;
                     CloseOtherWindows(mainWindow);
                     mainWindow.close();
                   });
}
