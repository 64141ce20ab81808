#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace kadrion {

// The longest time the thread that made it (the interface thread) did not answer a timer firing
// every 5 ms: how long the window could not answer, for tests and benchmarks.
class Heartbeat {
 public:
  Heartbeat() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    timer_.start(5);
  }
  qint64 LongestMs() {
    Beat();
    return longest_;
  }

 private:
  void Beat() {
    longest_ = std::max(longest_, clock_.elapsed() - last_);
    last_ = clock_.elapsed();
  }
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace kadrion
