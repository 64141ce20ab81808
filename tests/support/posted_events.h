#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTest>

namespace kadrion {

// Waits until everything already queued for the interface thread (queued calls, zero-time timers)
// has been delivered: a call queued after them comes through only then. Lets a test assert that
// queued work did not do something without sleeping for a guessed time.
inline bool QueuedWorkDone(int timeout_ms = 5000) {
  bool reached = false;
  QObject marker;
  QMetaObject::invokeMethod(
      &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&reached] { return reached; }, timeout_ms);
}

}  // namespace kadrion
