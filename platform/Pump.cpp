#include "platform/Pump.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

void PumpPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PumpMessages(int maxWaitMs) {
  PumpPendingMessages();
  // The timer bounds the wait: the dispatcher returns at the next event or when it fires.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxWaitMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace platform
