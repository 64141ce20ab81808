#pragma once

#include <QRunnable>
#include <QSemaphore>
#include <memory>

#include "picture/decode_service.h"

namespace kadrion {

// Holds the service's single reading thread and single decoding thread busy until opened, so that
// everything asked for meanwhile is queued and the order the pools pick is the only thing that
// decides what runs next. The reading thread may be let go first, so that the decodes queue.
class PoolGate {
 public:
  explicit PoolGate(DecodeService& service) : semaphores_(std::make_shared<Semaphores>()) {
    service.SetMaxThreads(1);
    service.SetReadingThreads(1);
    service.ReadingPool().start(QRunnable::create([semaphores = semaphores_] {
      semaphores->started.release();
      semaphores->open_reading.acquire();
    }));
    service.Pool().start(QRunnable::create([semaphores = semaphores_] {
      semaphores->started.release();
      semaphores->open.acquire();
    }));
    semaphores_->started.acquire(2);
  }
  ~PoolGate() { Open(); }
  PoolGate(const PoolGate&) = delete;
  PoolGate& operator=(const PoolGate&) = delete;

  void OpenReading() {
    if (!reading_opened_) semaphores_->open_reading.release();
    reading_opened_ = true;
  }
  void Open() {
    OpenReading();
    if (!opened_) semaphores_->open.release();
    opened_ = true;
  }

 private:
  // Shared with the job: its thread may still be inside acquire() after the gate is gone, so the
  // semaphores live as long as the job does.
  struct Semaphores {
    QSemaphore started;
    QSemaphore open;
    QSemaphore open_reading;
  };
  std::shared_ptr<Semaphores> semaphores_;
  bool opened_ = false;
  bool reading_opened_ = false;
};

}  // namespace kadrion
