#include "picture/decode_service.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "picture/picture_decoder.h"
#include "picture/thumbnail_cache.h"

namespace kadrion {

namespace {

// The decoding steps waiting for a thread of the decoding pool, the highest priority first. The
// pool's own queue cannot be trusted with their order: Qt's pool (6.4) queues a runnable it hands
// to a waiting thread at priority 0, behind everything queued after it before that thread wakes.
// So each step sends the pool a runnable that, when it runs, takes the best step waiting then.
class DecodingQueue {
 public:
  void Push(QRunnable* step, int priority) {
    const std::lock_guard<std::mutex> lock(mutex_);
    steps_.emplace(std::pair{-static_cast<int64_t>(priority), ++serial_}, std::unique_ptr<QRunnable>(step));
  }
  // Runs the step of the highest priority waiting now (the first asked among equals).
  void RunNext() {
    std::unique_ptr<QRunnable> step;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (steps_.empty()) return;
      step = std::move(steps_.begin()->second);
      steps_.erase(steps_.begin());
    }
    step->run();
  }
  // Lets go of the steps waiting (each holds the counters this queue is part of).
  void Clear() {
    std::map<std::pair<int64_t, uint64_t>, std::unique_ptr<QRunnable>> steps;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      steps.swap(steps_);
    }
  }

 private:
  std::mutex mutex_;
  uint64_t serial_ = 0;
  std::map<std::pair<int64_t, uint64_t>, std::unique_ptr<QRunnable>> steps_;
};

}  // namespace

// Lives as long as the longest-running worker; workers never see the service itself.
struct DecodeService::Counters {
  std::atomic<int> decodes{0};
  std::atomic<int> stopped{0};
  std::atomic<int> cache_hits{0};
  std::atomic<int> pending_writes{0};
  std::atomic<qint64> pending_write_bytes{0};  // the thumbnails the waiting writes hold
  // Threads the pool runs beyond its size in place of jobs given up (see JobControl), and how many
  // it may.
  std::atomic<int> extra_threads{0};
  std::atomic<int> max_extra_threads{DecodeService::kDefaultMaxExtraThreads};
  // The bytes of files read and not yet decoded (see kMaxReadAheadBytes).
  std::atomic<qint64> read_ahead_bytes{0};
  DecodingQueue decoding;
};

namespace {

// How long a dying service waits for its running workers to stop.
constexpr int kStopWaitMs = 500;

// The files read ahead of their decodes hold at most this much memory together; past it a file is
// read as it is decoded.
constexpr qint64 kMaxReadAheadBytes = 12LL << 20;

// A job running longer than this is taken as stuck on a disk that does not answer; how often that is
// looked at while jobs run.
constexpr int64_t kStuckMs = 2000;
constexpr int kStuckCheckMs = 500;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Cells larger than this are decoded at their own size only: growing such a decode to the largest
// flavour's square would cost the first open more time and memory than a later cached open saves.
// Their thumbnail is written when the decode covers it anyway (a small original).
constexpr int kLargestGrownFlavorSize = 512;

// The size to decode a picture shown at `target` at when its thumbnail of `flavor` is written too:
// `target` grown to fill the flavour's square, so that the thumbnail is made without enlarging.
QSize ThumbnailDecodeSize(QSize target, int flavor) {
  const int box = ThumbnailCache::kFlavors[static_cast<size_t>(flavor)].size;
  const int longer = std::max(target.width(), target.height());
  if (longer >= box || longer <= 0 || box > kLargestGrownFlavorSize) return target;
  const auto grow = [box, longer](int side) {
    return static_cast<int>((int64_t{side} * box + longer - 1) / longer);
  };
  return QSize(grow(target.width()), grow(target.height()));
}

// The largest flavour up to `flavor` whose thumbnail of a picture of `natural` size an image of
// `decoded` size covers without enlarging; -1 when none.
int CoveredFlavor(QSize decoded, QSize natural, int flavor) {
  for (int f = flavor; f >= 0; --f) {
    const QSize thumbnail = ThumbnailCache::ThumbnailSize(natural, f);
    if (decoded.width() >= thumbnail.width() && decoded.height() >= thumbnail.height()) return f;
  }
  return -1;
}

// The facts of a file. For a client that uses the thumbnail cache (`thumbnails` not null) a valid
// thumbnail that names the file's natural size stands for its header, and only the file's status is
// read; a GIF or WebP is always looked at, since no thumbnail says whether it is animated. `cache_hits`
// counts the thumbnails that answered.
FileFacts ReadFacts(const QString& path, PictureKind decoder, const ThumbnailCache* thumbnails,
                    std::atomic<int>& cache_hits) {
  if (thumbnails == nullptr || decoder == PictureKind::kUnknown || MayAnimate(decoder))
    return ReadFileFacts(path, decoder);
  // The file is opened once: its status names the thumbnail.
  return ReadFileFacts(path, decoder, [&](int64_t mtime, int64_t bytes) -> std::optional<QSize> {
    std::optional<QSize> named = thumbnails->NamedSize(ThumbnailCache::SourceOf(path, mtime, bytes));
    if (named) cache_hits.fetch_add(1);
    return named;
  });
}

// How much the service's threads yield the cores (a nice value, per thread on Linux).
constexpr int kBackgroundNice = 10;

// Decoding is background work: its threads yield the cores to the interface thread and to the
// threads Qt shares a large paint out to. Those run at the normal priority, so that a window whose
// pictures are being decoded still paints at once on a machine with few cores.
void RunInTheBackground() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice); }

}  // namespace

// Shared by the user-interface thread and the worker that runs one decode. The worker posts its
// result only under `mutex` and only while `cancelled` is false; cancelling takes the same mutex, so
// once a cancel returns no result can reach the client any more, and the client may die.
//
// A job cancelled while it runs may be stuck in the kernel on a disk that stopped answering: the pool
// then runs one more thread in its place until it ends, so that the pictures asked for next (another
// album's, on a good disk) are not held up behind it. Such a thread may stay out for as long as the
// disk hangs, so the service caps how many are out at once: a job stuck while the user waits takes
// one only while fewer than half the cap are out, so that the jobs cancelled when the user turns to
// another album still free threads for its pictures. Past the cap a job keeps its thread.
struct DecodeClient::JobControl {
  explicit JobControl(std::shared_ptr<DecodeService::Counters> counters) : counters(std::move(counters)) {}
  const std::shared_ptr<DecodeService::Counters> counters;
  std::atomic<bool> started{false};
  std::atomic<bool> cancelled{false};
  // The pool's priority of the job, kept for its decoding step when its reading step ends.
  std::atomic<int> priority{0};
  std::mutex mutex;
  // Under `mutex`: the pool the job runs in now (a pool outlives every job: the service hands it to
  // a thread of its own while jobs remain).
  QThreadPool* pool = nullptr;
  bool finished = false;               // under `mutex`
  bool replaced = false;               // under `mutex`: the pool runs a thread more while this job still runs
  std::atomic<int64_t> started_ms{0};  // SteadyMs() when it started

  void Cancel() {
    const std::lock_guard<std::mutex> lock(mutex);
    cancelled.store(true);
    GiveThreadUp(counters->max_extra_threads.load());
  }
  // A job that has run this long waits on a disk that does not answer (a decode or a look at a file
  // takes a fraction of it): the pool runs one more thread in its place, as for a cancelled one, so
  // that it does not hold up what others ask for meanwhile.
  void ReplaceIfStuck(int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (now_ms - started_ms.load() >= kStuckMs) GiveThreadUp(counters->max_extra_threads.load() / 2);
  }
  // Under `mutex`: a running job lets the pool start a thread in its place while fewer than `limit`
  // are out.
  void GiveThreadUp(int limit) {
    if (!started.load() || finished || replaced) return;
    int out = counters->extra_threads.load();
    do {
      if (out >= limit) return;
    } while (!counters->extra_threads.compare_exchange_weak(out, out + 1));
    replaced = true;
    pool->releaseThread();
  }
  // Held by a job through each of its runs (reading, then decoding) in `pool`: started when made,
  // finished when gone, whichever way it ends.
  class Running {
   public:
    Running(JobControl& control, QThreadPool* pool) : control_(control) {
      RunInTheBackground();
      const std::lock_guard<std::mutex> lock(control_.mutex);
      control_.pool = pool;
      control_.finished = false;
      control_.started_ms.store(SteadyMs());
      control_.started.store(true);
    }
    ~Running() {
      const std::lock_guard<std::mutex> lock(control_.mutex);
      control_.finished = true;
      if (control_.replaced) {
        control_.pool->reserveThread();
        control_.counters->extra_threads.fetch_sub(1);
        control_.replaced = false;
      }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    JobControl& control_;
  };
};

// One decode, facts job or full-size read. It holds no pointer that the client's or the service's death
// could leave dangling: the client is only posted to while the job is not cancelled (see JobControl).
class DecodeClient::Job : public QRunnable {
 public:
  Job(DecodeClient* client, std::shared_ptr<DecodeService::Counters> counters,
      std::shared_ptr<JobControl> control, uint64_t generation, uint64_t job_id, int id, QString path,
      PictureKind decoder, Kind kind, QSize target, std::shared_ptr<const ThumbnailCache> thumbnails,
      QThreadPool* reading_pool, QThreadPool* decoding_pool)
      : client_(client),
        reading_pool_(reading_pool),
        decoding_pool_(decoding_pool),
        counters_(std::move(counters)),
        thumbnails_(std::move(thumbnails)),
        control_(std::move(control)),
        generation_(generation),
        job_id_(job_id),
        id_(id),
        path_(std::move(path)),
        decoder_(decoder),
        kind_(kind),
        target_(target) {}
  ~Job() override { counters_->read_ahead_bytes.fetch_sub(read_.Size()); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Changed only while the job is out of the pool (taken back before it started).
  void set_target(QSize target) { target_ = target; }

  // A job runs first in the reading pool, whose threads mostly wait on the disk: the facts, a
  // thumbnail from the cache, or the file's bytes. A picture to decode then goes on, with what was
  // read, to the decoding pool, sized to the cores, whose threads never wait on a picture's disk
  // (but for a file too large to be read ahead).
  void run() override {
    // The decode is handed on only once this step has let its pool's thread go (see Running): the
    // next step takes the job's control over for the decoding pool.
    if (std::unique_ptr<Job> next = Step()) HandOn(std::move(next));
  }

 private:
  // This step in its pool; the decoding step to run next, if any.
  std::unique_ptr<Job> Step() {
    const JobControl::Running running(*control_, decoding_ ? decoding_pool_ : reading_pool_);
    if (control_->cancelled.load()) {
      // A decode whose file was read is stopped before it ran.
      if (decoding_) counters_->stopped.fetch_add(1);
      return nullptr;
    }
    DecodedPicture result;
    FileFacts facts;
    if (kind_ == Kind::kFacts) {
      facts = ReadFacts(path_, decoder_, thumbnails_.get(), counters_->cache_hits);
    } else if (!decoding_) {
      if (!FromThumbnailCache(result)) return ReadAhead();
    } else if (!Decode(result)) {
      return nullptr;
    }
    Post(std::move(result), std::move(facts));
    return nullptr;
  }

  QSize Wanted() const {
    if (kind_ == Kind::kFull) return QSize();
    return source_ ? ThumbnailDecodeSize(target_, ThumbnailCache::FlavorFor(target_)) : target_;
  }
  // A camera's preview as large as the cell serves even where the thumbnail would want more: on a
  // slow disk that is the head of the file instead of all of it.
  QSize Least() const { return kind_ == Kind::kFull ? QSize() : target_; }
  CancelCheck Cancelled() const {
    return [control = control_] { return control->cancelled.load(); };
  }

  // Reads the file; the decode of what was read, for the decoding pool.
  std::unique_ptr<Job> ReadAhead() {
    counters_->decodes.fetch_add(1);
    const qint64 room = kMaxReadAheadBytes - counters_->read_ahead_bytes.load();
    PictureRead read =
        ReadPicture(path_, decoder_, Wanted(), Least(), Cancelled(), std::max<qint64>(0, room));
    auto next = std::make_unique<Job>(client_, counters_, control_, generation_, job_id_, id_, path_,
                                      decoder_, kind_, target_, thumbnails_, reading_pool_, decoding_pool_);
    next->decoding_ = true;
    next->source_ = source_;
    counters_->read_ahead_bytes.fetch_add(read.Size());
    next->read_ = std::move(read);
    return next;
  }

  // Starts the decoding step in the decoding pool, at the job's priority then.
  void HandOn(std::unique_ptr<Job> next) {
    // Under the mutex: once a cancel returns (the service's death among them) nothing more starts.
    const std::lock_guard<std::mutex> lock(control_->mutex);
    if (control_->cancelled.load()) {
      counters_->stopped.fetch_add(1);
      return;
    }
    const int priority = control_->priority.load();
    counters_->decoding.Push(next.release(), priority);
    decoding_pool_->start([counters = counters_] { counters->decoding.RunNext(); }, priority);
  }

  // The decode from what was read; false when it was cancelled.
  bool Decode(DecodedPicture& result) {
    const int flavor = ThumbnailCache::FlavorFor(target_);
    const DecodeResult decoded = DecodeRead(path_, decoder_, read_, Wanted(), Cancelled(), Least());
    counters_->read_ahead_bytes.fetch_sub(read_.Size());
    read_ = PictureRead{};
    if (decoded.cancelled()) {
      counters_->stopped.fetch_add(1);
      return false;
    }
    // The cell's picture comes from the thumbnail when it is large enough: scaling the small one
    // costs less.
    // Never enlarged: a decode smaller than the flavour's thumbnail (a preview) writes the largest
    // smaller flavour it covers, or none.
    const int written = decoded.ok() ? CoveredFlavor(decoded.image.size(), decoded.natural_size, flavor) : -1;
    const QImage thumbnail = source_ && written >= 0
                                 ? ThumbnailCache::MakeThumbnail(decoded.image, decoded.natural_size, written)
                                 : QImage();
    if (decoded.ok()) {
      const bool from_thumbnail = !thumbnail.isNull() && thumbnail.width() >= target_.width() &&
                                  thumbnail.height() >= target_.height();
      result.image = kind_ == Kind::kFull
                         ? decoded.image
                         : StretchSmooth(from_thumbnail ? thumbnail : decoded.image, target_);
      result.natural_size = decoded.natural_size;
    }
    if (result.image.isNull()) result = DecodedPicture{QImage(), QSize(), true};
    if (source_ && !control_->cancelled.load() && (result.failed || !thumbnail.isNull()))
      WriteLater(thumbnail, decoded.natural_size, written, result.failed);
    return true;
  }

  void Post(DecodedPicture result, FileFacts facts) {
    const std::lock_guard<std::mutex> lock(control_->mutex);
    if (control_->cancelled.load()) return;
    QMetaObject::invokeMethod(
        client_,
        [client = client_, generation = generation_, id = id_, job_id = job_id_, result = std::move(result),
         facts = std::move(facts)] { client->Deliver(generation, id, job_id, result, facts); },
        Qt::QueuedConnection);
  }

  // Writes the thumbnail (or the note that the file cannot be decoded) to the cache once no decode
  // waits in the pool, so that filling the cache never holds back a picture; inline when many
  // writes wait already or their thumbnails fill their share of memory (large cells make large
  // thumbnails), so that what they hold stays small. Writing fails quietly (a read-only or full
  // cache): the picture is shown all the same.
  void WriteLater(const QImage& thumbnail, QSize natural, int flavor, bool failed) {
    const auto write = [cache = thumbnails_, source = *source_, thumbnail, natural, flavor, failed] {
      if (failed) {
        cache->StoreFailure(source);
      } else {
        cache->Store(source, thumbnail, natural, flavor);
      }
    };
    const qint64 bytes = thumbnail.sizeInBytes();
    if (counters_->pending_writes.load() >= kMaxPendingWrites ||
        counters_->pending_write_bytes.load() + bytes > kMaxPendingWriteBytes) {
      write();
      return;
    }
    counters_->pending_writes.fetch_add(1);
    counters_->pending_write_bytes.fetch_add(bytes);
    decoding_pool_->start(
        [write, bytes, counters = counters_] {
          write();
          counters->pending_write_bytes.fetch_sub(bytes);
          counters->pending_writes.fetch_sub(1);
        },
        kWritePriority);
  }

  static constexpr int kMaxPendingWrites = 256;
  static constexpr qint64 kMaxPendingWriteBytes = 32LL << 20;
  // Below every decode and facts job (see EffectivePriority).
  static constexpr int kWritePriority = 0;

  // For a scaled picture of a client that uses the thumbnail cache: true when the cache answered
  // (a thumbnail, or the note that the file cannot be decoded). Otherwise notes the file for the
  // thumbnail written after the decode.
  bool FromThumbnailCache(DecodedPicture& result) {
    if (kind_ != Kind::kScaled || !thumbnails_) return false;
    source_ = ThumbnailCache::SourceOf(path_);
    if (!source_ || decoder_ == PictureKind::kUnknown) {
      source_.reset();
      return false;
    }
    QSize named;
    const QImage thumbnail = thumbnails_->Find(*source_, target_, &named);
    if (!thumbnail.isNull()) {
      result.image = StretchSmooth(thumbnail, target_);
      result.natural_size = named;
      counters_->cache_hits.fetch_add(1);
      return !result.image.isNull();
    }
    if (thumbnails_->HasFailure(*source_)) {
      result = DecodedPicture{QImage(), QSize(), true};
      counters_->cache_hits.fetch_add(1);
      return true;
    }
    return false;
  }

  DecodeClient* const client_;
  // Alive while the job runs (and the reading pool's jobs end before the decoding pool goes).
  QThreadPool* const reading_pool_;
  QThreadPool* const decoding_pool_;
  const std::shared_ptr<DecodeService::Counters> counters_;
  const std::shared_ptr<const ThumbnailCache> thumbnails_;  // null when the client uses none
  const std::shared_ptr<JobControl> control_;
  const uint64_t generation_;
  const uint64_t job_id_;
  const int id_;
  const QString path_;
  const PictureKind decoder_;
  const Kind kind_;
  QSize target_;
  std::optional<ThumbnailCache::Source> source_;
  bool decoding_ = false;  // the second step, in the decoding pool
  PictureRead read_;       // what the first step read
};

// The facts of many pictures, posted back together under the same rule as a Job's result.
class DecodeClient::BatchJob : public QRunnable {
 public:
  BatchJob(DecodeClient* client, std::shared_ptr<DecodeService::Counters> counters,
           std::shared_ptr<JobControl> control, uint64_t generation, uint64_t batch,
           QList<QPair<int, QString>> pictures, std::shared_ptr<const ThumbnailCache> thumbnails,
           QThreadPool* pool, FormatRule rule)
      : client_(client),
        pool_(pool),
        counters_(std::move(counters)),
        thumbnails_(std::move(thumbnails)),
        control_(std::move(control)),
        generation_(generation),
        batch_(batch),
        pictures_(std::move(pictures)),
        rule_(rule) {}

  void run() override {
    const JobControl::Running running(*control_, pool_);
    QList<IdFacts> results;
    results.reserve(pictures_.size());
    for (const auto& [id, path] : pictures_) {
      if (control_->cancelled.load()) return;
      results.append(
          {id, ReadFacts(path, kadrion::KindOf(path, rule_), thumbnails_.get(), counters_->cache_hits)});
    }
    const std::lock_guard<std::mutex> lock(control_->mutex);
    if (control_->cancelled.load()) return;
    QMetaObject::invokeMethod(
        client_,
        [client = client_, generation = generation_, batch = batch_, results = std::move(results)] {
          client->DeliverBatch(generation, batch, results);
        },
        Qt::QueuedConnection);
  }

 private:
  DecodeClient* const client_;
  QThreadPool* const pool_;  // the reading pool, alive while the job runs
  const std::shared_ptr<DecodeService::Counters> counters_;
  const std::shared_ptr<const ThumbnailCache> thumbnails_;  // null when the client uses none
  const std::shared_ptr<JobControl> control_;
  const uint64_t generation_;
  const uint64_t batch_;
  const QList<QPair<int, QString>> pictures_;
  const FormatRule rule_;
};

// ---- DecodeService ----

DecodeService::DecodeService(QObject* parent)
    : QObject(parent),
      pool_(std::make_unique<QThreadPool>()),
      reading_pool_(std::make_unique<QThreadPool>()),
      counters_(std::make_shared<Counters>()) {
  pool_->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  reading_pool_->setMaxThreadCount(kDefaultReadingThreads);
  stuck_check_.setInterval(kStuckCheckMs);
  connect(&stuck_check_, &QTimer::timeout, this, &DecodeService::ReplaceStuckJobs);
}

void DecodeService::WatchForStuckJobs() {
  if (!stuck_check_.isActive()) stuck_check_.start();
}

void DecodeService::ReplaceStuckJobs() {
  const int64_t now = SteadyMs();
  bool working = false;
  for (DecodeClient* client : std::as_const(clients_)) {
    client->ReplaceStuckJobs(now);
    working = working || !client->Idle();
  }
  if (!working) stuck_check_.stop();
}

DecodeService::~DecodeService() {
  const QList<DecodeClient*> clients = clients_.values();
  for (DecodeClient* client : clients) client->Orphan();
  clients_.clear();
  reading_pool_->clear();
  pool_->clear();
  // Every step was cancelled, so none is queued any more: those queued already are let go of here,
  // since the runnables of the decoding pool that would have run them are gone.
  counters_->decoding.Clear();
  // Every running worker was told to stop, and a decode stops within a few rows. One that does not
  // is waiting in the kernel for a disk that went away: the pool then waits for it on a thread of its
  // own, so that closing the program never hangs on it. Its workers hold no pointer to the service
  // or the clients (see JobControl).
  // The reading pool's jobs may start decodes: it goes first. Every job was cancelled, so none starts
  // any more once the reading pool is done.
  QElapsedTimer waited;
  waited.start();
  if (!reading_pool_->waitForDone(kStopWaitMs) ||
      !pool_->waitForDone(static_cast<int>(std::max<qint64>(0, kStopWaitMs - waited.elapsed())))) {
    std::thread([reading = reading_pool_.release(), decoding = pool_.release()] {
      reading->waitForDone();
      delete reading;
      decoding->waitForDone();
      delete decoding;
    }).detach();
  }
}

void DecodeService::SetMemoryBudget(int64_t bytes) { TellDropped(memory_.SetBudget(bytes)); }

void DecodeService::ForgetPictures() { TellDropped(memory_.Clear()); }

void DecodeService::TellDropped(const std::vector<PictureKey>& keys) {
  for (const PictureKey& key : keys) {
    if (DecodeClient* client = clients_.value(key.client)) client->Evicted(key);
  }
}

bool DecodeService::Pinned(const PictureKey& key) const {
  const DecodeClient* client = clients_.value(key.client);
  return client != nullptr && client->Pinned(key.id, key.path);
}

void DecodeService::SetMaxThreads(int count) { pool_->setMaxThreadCount(std::max(1, count)); }

void DecodeService::SetReadingThreads(int count) { reading_pool_->setMaxThreadCount(std::max(1, count)); }

void DecodeService::WaitForDone() {
  // A reading step may start a decoding step, but no decoding step starts a reading one.
  reading_pool_->waitForDone();
  pool_->waitForDone();
}

void DecodeService::SetMaxExtraThreads(int count) { counters_->max_extra_threads.store(std::max(0, count)); }

int DecodeService::ExtraThreads() const { return counters_->extra_threads.load(); }

int DecodeService::DecodeCount() const { return counters_->decodes.load(); }

int DecodeService::StoppedCount() const { return counters_->stopped.load(); }

int DecodeService::CacheHitCount() const { return counters_->cache_hits.load(); }

int DecodeService::PendingCacheWrites() const { return counters_->pending_writes.load(); }

void DecodeService::SetThumbnailFolder(const QString& folder) {
  thumbnails_ = folder.isEmpty() ? nullptr : std::make_shared<const ThumbnailCache>(folder);
}

uint64_t DecodeService::Attach(DecodeClient* client) {
  const uint64_t serial = ++next_client_;
  clients_.insert(serial, client);
  return serial;
}

void DecodeService::Detach(uint64_t client) {
  clients_.remove(client);
  memory_.Forget(client, false);
}

void DecodeService::Store(const PictureKey& key, const DecodedPicture& picture) {
  TellDropped(memory_.Store(key, picture));
}

// ---- DecodeClient ----

DecodeClient::DecodeClient(DecodeService& service, QObject* parent)
    : QObject(parent), service_(&service), serial_(service.Attach(this)) {}

DecodeClient::~DecodeClient() {
  for (IdState& state : ids_) DropJob(state);
  DropBatches();
  if (service_ != nullptr) service_->Detach(serial_);
}

void DecodeClient::Orphan() {
  for (IdState& state : ids_) DropJob(state);
  DropBatches();
  ids_.clear();
  service_ = nullptr;
}

bool DecodeClient::NeedsRedecode(QSize have, QSize target) {
  if (target.isEmpty()) return false;
  return have.isEmpty() || target.width() > have.width() || target.height() > have.height();
}

PictureKind DecodeClient::KindOf(const QString& path) const {
  return kadrion::KindOf(path, service_ != nullptr ? service_->PictureRule() : FormatRule::kAllFormats);
}

void DecodeClient::Request(int id, const QString& path, QSize target, int priority) {
  Request(id, path, KindOf(path), target, priority);
}

void DecodeClient::Request(int id, const QString& path, PictureKind kind, QSize target, int priority) {
  if (target.isEmpty()) return;
  Ask(id, path, kind, Kind::kScaled, target, priority);
}

void DecodeClient::RequestFullSize(int id, const QString& path, int priority) {
  Ask(id, path, KindOf(path), Kind::kFull, QSize(), priority);
}

void DecodeClient::AskFacts(int id, const QString& path, int priority) {
  AskFacts(id, path, KindOf(path), priority);
}

void DecodeClient::AskFacts(int id, const QString& path, PictureKind kind, int priority) {
  Ask(id, path, kind, Kind::kFacts, QSize(), priority);
}

void DecodeClient::Ask(int id, const QString& path, PictureKind decoder, Kind kind, QSize target,
                       int priority) {
  if (path.isEmpty() || service_ == nullptr) return;
  IdState& state = ids_[id];
  if (state.path != path || state.kind != kind || state.decoder != decoder) {
    DropJob(state);
    state = IdState{};
    state.path = path;
    state.decoder = decoder;
    state.kind = kind;
    state.epoch = ++next_job_id_;
  }

  if (InFlight* flight = state.flight ? &*state.flight : nullptr) {
    // A full-size read or a facts job under way answers any later request of its kind.
    if (kind != Kind::kScaled || !NeedsRedecode(flight->target, target)) {
      // A smaller size asked for meanwhile cancels a larger one.
      flight->wanted = QSize();
      if (priority > state.priority) {
        state.priority = priority;
        Requeue(id, state);
      }
      return;
    }
    state.priority = std::max(priority, state.priority);
    if (TryTakeBack(state)) {
      flight->job->set_target(target);
      flight->target = target;
      StartInPool(flight->job, *flight->control, EffectivePriority(id, state.priority));
    } else {
      flight->wanted = target;  // decoded again when the running decode comes back
    }
    return;
  }

  if (kind != Kind::kFacts) {
    if (std::optional<DecodedPicture> kept = service_->memory_.Touch(KeyOf(id, path, kind))) {
      if (kept->failed || kind == Kind::kFull || !NeedsRedecode(kept->image.size(), target)) {
        PostCached(id, *kept);
        return;
      }
    }
  }
  state.priority = priority;
  StartJob(id, state, target);
}

void DecodeClient::SetVisible(int first, int last) {
  const int old_first = visible_first_;
  const int old_last = visible_last_;
  visible_first_ = first;
  visible_last_ = last;
  if (service_ == nullptr) return;
  // Taken back first and queued again in the order they were asked for, so that ids of equal
  // priority keep their order (the pool keeps first-in first-out within one priority).
  QList<QPair<uint64_t, int>> moved;
  for (auto it = ids_.begin(); it != ids_.end(); ++it) {
    if (!it->flight) continue;
    const bool was_visible = it.key() >= old_first && it.key() <= old_last;
    if (was_visible != IsVisible(it.key()) && TryTakeBack(*it)) moved.append({it->flight->job_id, it.key()});
  }
  std::sort(moved.begin(), moved.end());
  for (const auto& [job_id, id] : moved) {
    IdState& state = ids_[id];
    StartInPool(state.flight->job, *state.flight->control, EffectivePriority(id, state.priority));
  }
}

void DecodeClient::Cancel(int id) {
  auto it = ids_.find(id);
  if (it == ids_.end()) return;
  DropJob(*it);
  it->epoch = ++next_job_id_;
}

void DecodeClient::CancelOutside(int first, int last) {
  for (auto it = ids_.begin(); it != ids_.end(); ++it) {
    if (it->flight && (it.key() < first || it.key() > last)) {
      DropJob(*it);
      it->epoch = ++next_job_id_;
    }
  }
}

void DecodeClient::AskFactsBatch(const QList<QPair<int, QString>>& pictures, int priority) {
  if (pictures.isEmpty() || service_ == nullptr) return;
  auto control = std::make_shared<JobControl>(service_->counters_);
  const uint64_t batch = ++next_job_id_;
  batches_.insert(batch, control);
  auto* job = new BatchJob(this, service_->counters_, control, generation_, batch, pictures,
                           use_thumbnails_ ? service_->thumbnails_ : nullptr, service_->reading_pool_.get(),
                           service_->PictureRule());
  job->setAutoDelete(true);
  service_->reading_pool_->start(job, PoolPriority(priority));
  service_->WatchForStuckJobs();
}

void DecodeClient::DeliverBatch(uint64_t generation, uint64_t batch, const QList<IdFacts>& pictures) {
  if (generation != generation_ || service_ == nullptr || batches_.remove(batch) == 0) return;
  emit BatchFactsReady(pictures);
}

void DecodeClient::DropBatches() {
  // A batch still queued sees the mark when it starts and ends at once.
  for (const std::shared_ptr<JobControl>& control : std::as_const(batches_)) control->Cancel();
  batches_.clear();
}

void DecodeClient::ForgetPictures() {
  CancelAll();
  if (service_ != nullptr) service_->memory_.Forget(serial_, false);
}

void DecodeClient::CancelAll() {
  ++generation_;
  DropBatches();
  for (IdState& state : ids_) DropJob(state);
  ids_.clear();
  // A file that could not be read is tried again when an album is shown anew: it may have been mended.
  if (service_ != nullptr) service_->memory_.Forget(serial_, true);
}

std::optional<DecodedPicture> DecodeClient::Cached(int id) {
  auto it = ids_.constFind(id);
  if (it == ids_.constEnd() || it->kind == Kind::kFacts || service_ == nullptr) return std::nullopt;
  return service_->memory_.Touch(KeyOf(id, it->path, it->kind));
}

std::optional<DecodedPicture> DecodeClient::Cached(int id, const QString& path) {
  if (service_ == nullptr) return std::nullopt;
  return service_->memory_.Touch(KeyOf(id, path, Kind::kScaled));
}

bool DecodeClient::Pinned(int id, const QString& path) const {
  if (!IsVisible(id)) return false;
  // A picture the id showed before it was asked for another file (another album's) is not in view.
  const auto it = ids_.constFind(id);
  return it == ids_.constEnd() || it->path == path;
}

bool DecodeClient::Idle() const {
  return batches_.isEmpty() && std::none_of(ids_.begin(), ids_.end(),
                                            [](const IdState& state) { return state.flight.has_value(); });
}

int DecodeClient::PoolPriority(int priority) {
  // Clamped so that the boost for ids in view always wins and nothing overflows. Raised above 0:
  // Qt's pool (6.4) loses its queue when a thread is given back (releaseThread, as for a stuck or
  // cancelled decode) while a thread waits and the first queued priority is below 0: it runs a
  // pointer it freed. Only the thumbnail writes stay at 0, under everything else.
  return std::clamp(priority, -(kVisibleBoost - 1), kUrgent) + kVisibleBoost;
}

int DecodeClient::EffectivePriority(int id, int priority) const {
  const int raised = PoolPriority(priority);
  return IsVisible(id) ? raised + kVisibleBoost : raised;
}

void DecodeClient::StartJob(int id, IdState& state, QSize target) {
  InFlight& flight = state.flight.emplace(InFlight{});
  flight.control = std::make_shared<JobControl>(service_->counters_);
  flight.job_id = ++next_job_id_;
  flight.target = target;
  flight.job = new Job(this, service_->counters_, flight.control, generation_, flight.job_id, id, state.path,
                       state.decoder, state.kind, target, use_thumbnails_ ? service_->thumbnails_ : nullptr,
                       service_->reading_pool_.get(), service_->pool_.get());
  flight.job->setAutoDelete(true);
  StartInPool(flight.job, *flight.control, EffectivePriority(id, state.priority));
  service_->WatchForStuckJobs();
}

void DecodeClient::ReplaceStuckJobs(int64_t now_ms) {
  for (const IdState& state : std::as_const(ids_)) {
    if (state.flight) state.flight->control->ReplaceIfStuck(now_ms);
  }
  for (const std::shared_ptr<JobControl>& control : std::as_const(batches_)) control->ReplaceIfStuck(now_ms);
}

void DecodeClient::StartInPool(Job* job, JobControl& control, int priority) {
  // A job starts in the reading pool; its decoding step goes on at the priority it has by then.
  control.priority.store(priority);
  service_->reading_pool_->start(job, priority);
}

bool DecodeClient::TryTakeBack(IdState& state) {
  // Until `started` is set the runnable has not run, so it has not been deleted either; and no other
  // runnable can have taken its address, since only this thread creates them.
  if (!state.flight || service_ == nullptr || state.flight->control->started.load()) return false;
  return service_->reading_pool_->tryTake(state.flight->job);
}

void DecodeClient::DropJob(IdState& state) {
  if (!state.flight) return;
  state.flight->control->Cancel();
  if (TryTakeBack(state)) delete state.flight->job;  // taken back from the pool, so it is ours to delete
  state.flight.reset();
}

void DecodeClient::Requeue(int id, IdState& state) {
  if (TryTakeBack(state))
    StartInPool(state.flight->job, *state.flight->control, EffectivePriority(id, state.priority));
}

void DecodeClient::Deliver(uint64_t generation, int id, uint64_t job_id, const DecodedPicture& result,
                           const FileFacts& facts) {
  if (generation != generation_ || service_ == nullptr) return;
  auto it = ids_.find(id);
  if (it == ids_.end() || !it->flight || it->flight->job_id != job_id) return;
  IdState& state = *it;
  const QSize wanted = state.flight->wanted;
  const Kind kind = state.kind;
  state.flight.reset();
  if (kind == Kind::kFacts) {
    emit FactsReady(id, facts);
    return;
  }
  service_->Store(KeyOf(id, state.path, kind), result);
  // The id's picture grew while this decode ran: the image would be blurred at the new size.
  if (!result.failed && NeedsRedecode(result.image.size(), wanted)) StartJob(id, state, wanted);
  // Nothing after the signal: a receiver may request or cancel, and `state` may be gone.
  emit Ready(id, result.image, result.natural_size, result.failed);
}

void DecodeClient::PostCached(int id, const DecodedPicture& picture) {
  // Queued like a decode's result, so that a receiver never sees the signal inside its own Request.
  const uint64_t generation = generation_;
  const IdState state = ids_.value(id);
  QMetaObject::invokeMethod(
      this,
      [this, generation, epoch = state.epoch, kind = state.kind, id, path = state.path, picture] {
        if (generation != generation_) return;
        auto it = ids_.constFind(id);
        if (it == ids_.constEnd() || it->epoch != epoch || it->path != path || it->kind != kind) return;
        emit Ready(id, picture.image, picture.natural_size, picture.failed);
      },
      Qt::QueuedConnection);
}

void DecodeClient::Evicted(const PictureKey& key) {
  // Told later, from the event loop: the eviction happens inside another id's delivery, and the
  // receiver may ask for more. Nothing is said when the picture was kept again meanwhile.
  QMetaObject::invokeMethod(
      this,
      [this, key] {
        if (service_ == nullptr || service_->memory_.Holds(key)) return;
        emit Dropped(key.id, key.path);
      },
      Qt::QueuedConnection);
}

}  // namespace kadrion
