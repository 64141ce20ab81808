#pragma once

#include <QRunnable>
#include <QSemaphore>

#include "picture/decode_service.h"

namespace kadrion {

// Holds the service's single thread busy until opened, so that everything asked for meanwhile is
// queued and the order the pool picks is the only thing that decides what runs next.
class PoolGate {
 public:
  explicit PoolGate(DecodeService& service) {
    service.SetMaxThreads(1);
    service.Pool().start(QRunnable::create([this] {
      started_.release();
      open_.acquire();
    }));
    started_.acquire();
  }
  ~PoolGate() { Open(); }
  PoolGate(const PoolGate&) = delete;
  PoolGate& operator=(const PoolGate&) = delete;

  void Open() {
    if (!opened_) open_.release();
    opened_ = true;
  }

 private:
  QSemaphore started_;
  QSemaphore open_;
  bool opened_ = false;
};

}  // namespace kadrion
