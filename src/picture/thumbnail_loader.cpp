#include "picture/thumbnail_loader.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <utility>

#include "picture/picture_decoder.h"

namespace kadrion {

// Shared by the user-interface thread and the worker that runs one decode.
struct ThumbnailLoader::JobControl {
  std::atomic<bool> started{false};
  std::atomic<bool> cancelled{false};
};

// One decode. It holds no pointer to the loader that the loader's death could leave dangling: the
// result goes back through a QPointer, and the loader waits for its workers before it dies.
class ThumbnailLoader::DecodeJob : public QRunnable {
 public:
  DecodeJob(QPointer<ThumbnailLoader> loader, std::shared_ptr<Shared> shared,
            std::shared_ptr<JobControl> control, uint64_t generation, uint64_t job_id, int cell, QString path,
            QSize target)
      : loader_(std::move(loader)),
        shared_(std::move(shared)),
        control_(std::move(control)),
        generation_(generation),
        job_id_(job_id),
        cell_(cell),
        path_(std::move(path)),
        target_(target) {}

  // Changed only while the job is out of the pool (taken back before it started).
  void set_target(QSize target) { target_ = target; }

  void run() override {
    control_->started.store(true);
    if (control_->cancelled.load()) return;
    shared_->decodes.fetch_add(1);
    Thumbnail result;
    const DecodeResult decoded = DecodePicture(path_, target_);
    if (decoded.ok()) {
      result.image = StretchSmooth(decoded.image, target_);
      result.natural_size = decoded.natural_size;
    }
    if (result.image.isNull()) result = Thumbnail{QImage(), QSize(), true};
    if (control_->cancelled.load()) return;
    ThumbnailLoader* receiver = loader_.data();
    if (receiver == nullptr) return;
    QMetaObject::invokeMethod(
        receiver,
        [loader = loader_, generation = generation_, cell = cell_, job_id = job_id_,
         result = std::move(result)] {
          if (loader) loader->Deliver(generation, cell, job_id, result);
        },
        Qt::QueuedConnection);
  }

 private:
  const QPointer<ThumbnailLoader> loader_;
  const std::shared_ptr<Shared> shared_;
  const std::shared_ptr<JobControl> control_;
  const uint64_t generation_;
  const uint64_t job_id_;
  const int cell_;
  const QString path_;
  QSize target_;
};

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

ThumbnailLoader::~ThumbnailLoader() {
  for (const CellState& state : std::as_const(cells_)) {
    if (state.control) state.control->cancelled.store(true);
  }
  pool_.clear();
  pool_.waitForDone();
}

bool ThumbnailLoader::NeedsRedecode(QSize have, QSize target) {
  if (target.isEmpty()) return false;
  return have.isEmpty() || target.width() > have.width() || target.height() > have.height();
}

void ThumbnailLoader::Request(int cell, const QString& path, QSize target, int priority) {
  if (target.isEmpty() || path.isEmpty()) return;
  CellState& state = cells_[cell];
  if (state.path != path) {
    DropJob(state);
    state = CellState{};
    state.path = path;
    state.epoch = ++next_job_id_;
  }

  if (state.job != nullptr) {
    if (!NeedsRedecode(state.in_flight, target)) {
      // The decode under way is large enough; a smaller size asked for meanwhile cancels a larger one.
      state.wanted = QSize();
      if (priority > state.priority) {
        state.priority = priority;
        Requeue(cell, state);
      }
      return;
    }
    state.priority = std::max(priority, state.priority);
    if (TryTakeBack(state)) {
      state.job->set_target(target);
      state.in_flight = target;
      pool_.start(state.job, EffectivePriority(cell, state.priority));
    } else {
      state.wanted = target;  // decoded again when the running decode comes back
    }
    return;
  }

  if (std::optional<Thumbnail> cached = Touch({cell, path})) {
    if (cached->failed || !NeedsRedecode(cached->image.size(), target)) {
      PostCached(cell, *cached);
      return;
    }
  }
  state.priority = priority;
  StartJob(cell, state, target);
}

void ThumbnailLoader::SetVisibleCells(int first, int last) {
  const int old_first = visible_first_;
  const int old_last = visible_last_;
  visible_first_ = first;
  visible_last_ = last;
  // Taken back first and queued again in the order they were asked for, so that cells of equal
  // priority keep their order (the pool keeps first-in first-out within one priority).
  QList<QPair<uint64_t, int>> moved;
  for (auto it = cells_.begin(); it != cells_.end(); ++it) {
    if (it->job == nullptr) continue;
    const bool was_visible = it.key() >= old_first && it.key() <= old_last;
    if (was_visible != IsVisible(it.key()) && TryTakeBack(*it)) moved.append({it->job_id, it.key()});
  }
  std::sort(moved.begin(), moved.end());
  for (const auto& [job_id, cell] : moved) {
    CellState& state = cells_[cell];
    pool_.start(state.job, EffectivePriority(cell, state.priority));
  }
}

void ThumbnailLoader::Cancel(int cell) {
  auto it = cells_.find(cell);
  if (it == cells_.end()) return;
  DropJob(*it);
  it->epoch = ++next_job_id_;
}

void ThumbnailLoader::CancelAll() {
  ++generation_;
  for (CellState& state : cells_) DropJob(state);
  cells_.clear();
  // A file that could not be read is tried again when an album is shown anew: it may have been mended.
  for (auto it = lru_.begin(); it != lru_.end();) {
    if (it->thumbnail.failed) {
      cache_index_.remove(it->key);
      it = lru_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<Thumbnail> ThumbnailLoader::Cached(int cell) {
  auto it = cells_.constFind(cell);
  if (it == cells_.constEnd()) return std::nullopt;
  return Touch({cell, it->path});
}

std::optional<Thumbnail> ThumbnailLoader::Cached(int cell, const QString& path) {
  return Touch({cell, path});
}

void ThumbnailLoader::SetCacheBudget(int64_t bytes) {
  cache_budget_ = std::max<int64_t>(0, bytes);
  Evict();
}

void ThumbnailLoader::SetMaxThreads(int count) { pool_.setMaxThreadCount(std::max(1, count)); }

int ThumbnailLoader::EffectivePriority(int cell, int priority) const {
  // Clamped so that the boost for cells in view always wins and never overflows.
  const int clamped = std::clamp(priority, -(kVisibleBoost - 1), kVisibleBoost - 1);
  return IsVisible(cell) ? clamped + kVisibleBoost : clamped;
}

void ThumbnailLoader::StartJob(int cell, CellState& state, QSize target) {
  state.control = std::make_shared<JobControl>();
  state.job_id = ++next_job_id_;
  state.in_flight = target;
  state.wanted = QSize();
  state.job = new DecodeJob(QPointer<ThumbnailLoader>(this), shared_, state.control, generation_,
                            state.job_id, cell, state.path, target);
  state.job->setAutoDelete(true);
  pool_.start(state.job, EffectivePriority(cell, state.priority));
}

bool ThumbnailLoader::TryTakeBack(CellState& state) {
  // Until `started` is set the runnable has not run, so it has not been deleted either; and no other
  // runnable can have taken its address, since only this thread creates them.
  if (state.job == nullptr || state.control->started.load()) return false;
  return pool_.tryTake(state.job);
}

void ThumbnailLoader::DropJob(CellState& state) {
  if (state.job == nullptr) return;
  state.control->cancelled.store(true);
  if (TryTakeBack(state)) delete state.job;  // taken back from the pool, so it is ours to delete
  state.job = nullptr;
  state.control.reset();
  state.job_id = 0;
  state.in_flight = QSize();
  state.wanted = QSize();
}

void ThumbnailLoader::Requeue(int cell, CellState& state) {
  if (TryTakeBack(state)) pool_.start(state.job, EffectivePriority(cell, state.priority));
}

void ThumbnailLoader::Deliver(uint64_t generation, int cell, uint64_t job_id, const Thumbnail& result) {
  if (generation != generation_) return;
  auto it = cells_.find(cell);
  if (it == cells_.end() || it->job_id != job_id) return;
  CellState& state = *it;
  const QSize wanted = state.wanted;
  state.job = nullptr;
  state.control.reset();
  state.job_id = 0;
  state.in_flight = QSize();
  state.wanted = QSize();
  Store({cell, state.path}, result);
  // The cell grew while this decode ran: the image would be blurred at the new size.
  if (!result.failed && NeedsRedecode(result.image.size(), wanted)) StartJob(cell, state, wanted);
  // Nothing after the signal: a receiver may request or cancel, and `state` may be gone.
  emit ThumbnailReady(cell, result.image, result.natural_size, result.failed);
}

void ThumbnailLoader::PostCached(int cell, const Thumbnail& thumbnail) {
  // Queued like a decode's result, so that a receiver never sees the signal inside its own Request.
  const uint64_t generation = generation_;
  const uint64_t epoch = cells_.value(cell).epoch;
  const QString path = cells_.value(cell).path;
  QMetaObject::invokeMethod(
      this,
      [this, generation, epoch, cell, path, thumbnail] {
        if (generation != generation_) return;
        auto it = cells_.constFind(cell);
        if (it == cells_.constEnd() || it->epoch != epoch || it->path != path) return;
        emit ThumbnailReady(cell, thumbnail.image, thumbnail.natural_size, thumbnail.failed);
      },
      Qt::QueuedConnection);
}

std::optional<Thumbnail> ThumbnailLoader::Touch(const CacheKey& key) {
  auto found = cache_index_.constFind(key);
  if (found == cache_index_.constEnd()) return std::nullopt;
  const auto entry = found.value();
  lru_.splice(lru_.begin(), lru_, entry);
  return entry->thumbnail;
}

void ThumbnailLoader::Store(const CacheKey& key, const Thumbnail& thumbnail) {
  auto found = cache_index_.find(key);
  if (found != cache_index_.end()) {
    cache_bytes_ -= found.value()->bytes;
    lru_.erase(found.value());
    cache_index_.erase(found);
  }
  lru_.push_front(CacheEntry{key, thumbnail, static_cast<int64_t>(thumbnail.image.sizeInBytes())});
  cache_index_.insert(key, lru_.begin());
  cache_bytes_ += lru_.front().bytes;
  Evict();
}

void ThumbnailLoader::Evict() {
  while (cache_bytes_ > cache_budget_ && lru_.size() > 1) {
    const CacheEntry& oldest = lru_.back();
    cache_bytes_ -= oldest.bytes;
    cache_index_.remove(oldest.key);
    lru_.pop_back();
  }
}

}  // namespace kadrion
