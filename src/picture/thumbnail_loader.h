#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>

namespace kadrion {

// What the loader knows of a cell's picture: the picture decoded at the size the cell shows it, or the
// mark that the file could not be decoded (the cell then shows the fallback picture).
struct Thumbnail {
  QImage image;        // exactly the size it was asked for; null when failed
  QSize natural_size;  // the picture's real size; invalid when failed
  bool failed = false;
};

// Decodes the pictures of the cell sheet off the user-interface thread, visible cells first, at the size
// each cell shows, and keeps the results in a cache with a memory budget.
//
// Each Request is answered by a ThumbnailReady for that cell, delivered on the loader's thread after
// Request returns, with an image at least as large as asked for (a later, larger request for the same
// cell may answer both), unless the cell's work is cancelled first. Nothing here waits for a decode.
// The loader is used from one thread only (the thread it lives in).
class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  // Priority added to the cells SetVisibleCells names, above any priority a caller passes.
  static constexpr int kVisibleBoost = 1 << 24;
  static constexpr int64_t kDefaultCacheBudget = 256LL * 1024 * 1024;

  explicit ThumbnailLoader(QObject* parent = nullptr);
  // Drops queued work and waits for the decodes already running, so that none outlives the loader.
  ~ThumbnailLoader() override;

  ThumbnailLoader(const ThumbnailLoader&) = delete;
  ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

  // Asks for the picture at `path` decoded and stretched smoothly to exactly `target` (the cell's
  // picture rectangle, already fitted to the picture's proportions). A higher `priority` runs first.
  // No decode is repeated for a target that is not larger than one already cached or in flight for the
  // same cell and path; an empty target asks for nothing.
  void Request(int cell, const QString& path, QSize target, int priority = 0);

  // The cells now in view (inclusive; last < first means none): their queued work goes first.
  void SetVisibleCells(int first, int last);

  // Drops the cell's queued or running work; a result already under way is discarded on arrival.
  void Cancel(int cell);
  // Drops all work and forgets which file each cell shows (the album has changed). The cache stays:
  // it is keyed by cell and path, so a picture shown again at the same place is not decoded again.
  // Only the files that failed are forgotten, to be tried again.
  void CancelAll();

  // The cached picture of the cell's file (the path last requested for it), marked as recently used.
  std::optional<Thumbnail> Cached(int cell);
  std::optional<Thumbnail> Cached(int cell, const QString& path);

  // True when an image of size `have` is too small to show at `target` without blurring.
  static bool NeedsRedecode(QSize have, QSize target);

  // Bytes of decoded images the cache may keep; the least recently used go first. The newest image is
  // kept even when it alone is over the budget, so the cell that asked for it can still be painted.
  void SetCacheBudget(int64_t bytes);
  int64_t CacheBudget() const { return cache_budget_; }
  int64_t CachedBytes() const { return cache_bytes_; }

  // How many decodes may run at once (idealThreadCount by default, at least 1).
  void SetMaxThreads(int count);
  // Decodes started so far, for tests and benchmarks.
  int DecodeCount() const { return shared_->decodes.load(); }
  // The loader's own pool, for tests and benchmarks (e.g. to hold its threads busy).
  QThreadPool& Pool() { return pool_; }

 signals:
  void ThumbnailReady(int cell, QImage image, QSize natural_size, bool failed);

 private:
  class DecodeJob;
  struct JobControl;

  // Lives as long as the longest-running worker; workers never see the loader itself.
  struct Shared {
    std::atomic<int> decodes{0};
  };

  struct CellState {
    QString path;
    uint64_t epoch =
        0;  // changes when the cell's work is cancelled, so a cached answer posted before is dropped
    int priority = 0;  // the highest asked for since the last delivery
    // The queued or running decode, if any. `job` may be dereferenced (only for tryTake) while
    // `control->started` is false: a runnable is deleted only after it has run.
    DecodeJob* job = nullptr;
    std::shared_ptr<JobControl> control;
    uint64_t job_id = 0;
    QSize in_flight;  // the target of `job`
    QSize wanted;     // a larger target asked for while `job` was already running
  };

  using CacheKey = QPair<int, QString>;
  struct CacheEntry {
    CacheKey key;
    Thumbnail thumbnail;
    int64_t bytes = 0;
  };

  int EffectivePriority(int cell, int priority) const;
  bool IsVisible(int cell) const { return cell >= visible_first_ && cell <= visible_last_; }
  void StartJob(int cell, CellState& state, QSize target);
  // Takes the job back from the pool if it has not started; true when it was taken (and is ours).
  bool TryTakeBack(CellState& state);
  void DropJob(CellState& state);
  void Requeue(int cell, CellState& state);
  void Deliver(uint64_t generation, int cell, uint64_t job_id, const Thumbnail& result);
  void PostCached(int cell, const Thumbnail& thumbnail);

  std::optional<Thumbnail> Touch(const CacheKey& key);
  void Store(const CacheKey& key, const Thumbnail& thumbnail);
  void Evict();

  QThreadPool pool_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  QHash<int, CellState> cells_;
  uint64_t generation_ = 0;
  uint64_t next_job_id_ = 0;
  int visible_first_ = 0;
  int visible_last_ = -1;

  std::list<CacheEntry> lru_;  // most recently used first
  QHash<CacheKey, std::list<CacheEntry>::iterator> cache_index_;
  int64_t cache_budget_ = kDefaultCacheBudget;
  int64_t cache_bytes_ = 0;
};

}  // namespace kadrion
