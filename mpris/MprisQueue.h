#pragma once
// A call from the bus runs later, from the window's event loop: Play and Quit return only when a
// whole run or the program has ended, and the caller must have its reply long before that.
#include <QMetaObject>

#include <utility>

#include "mpris/MprisControls.h"

template <typename Step>
void QueueOnWindowThread(MprisControls& controls, Step step) {
  QMetaObject::invokeMethod(
      &controls, [&controls, step = std::move(step)] { step(controls); }, Qt::QueuedConnection);
}
