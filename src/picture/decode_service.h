#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "picture/memory_cache.h"
#include "picture/picture_decoder.h"

namespace kadrion {

class DecodeClient;
class ThumbnailCache;

// One picture's facts as a batch read them.
struct IdFacts {
  int id = 0;
  FileFacts facts;
};

// Decodes every picture the program shows off the user-interface thread: one thread pool and one
// memory budget for the thumbnails of the sheet, the covers of the start page and the viewer's
// pictures. Each user talks to it through its own DecodeClient, so that the ids of different users
// never meet. Made once by the program and passed by reference; used from the thread it lives in.
class DecodeService : public QObject {
  Q_OBJECT

 public:
  static constexpr int64_t kDefaultMemoryBudget = 256LL * 1024 * 1024;

  explicit DecodeService(QObject* parent = nullptr);
  // Cancels every request and detaches the clients still alive. Running decodes are told to stop and
  // leave part-way (a JPEG within a few rows); only that short stop is waited for. A worker that does
  // not come back by then is stuck in the kernel on a disk that stopped answering: nobody waits for
  // it, its pool is let go of when it returns (or with the process).
  ~DecodeService() override;

  DecodeService(const DecodeService&) = delete;
  DecodeService& operator=(const DecodeService&) = delete;

  // Bytes of decoded pictures kept for all clients together; the least recently used go first, and
  // their client is told (DecodeClient::Dropped) so that it lets go of its copy too. The pictures of
  // the ids each client has in view (DecodeClient::SetVisible) and the newest picture are kept even
  // when they alone are over the budget, so that what is on the screen can still be shown.
  void SetMemoryBudget(int64_t bytes);
  // How the clients tell a file's decoder by its name where they do not name one (see KindOf): every
  // format of the table by default; the program passes the rule of its setting AllFormats, so that
  // with it off only the classic BMP, JPG and GIF (and ".jpeg") are shown. Set on the service's
  // thread.
  void SetPictureRule(FormatRule rule) { rule_ = rule; }
  FormatRule PictureRule() const { return rule_; }
  int64_t MemoryBudget() const { return memory_.Budget(); }
  // Lets go of every kept picture (each client is told, as for the budget).
  void ForgetPictures();
  int64_t HeldBytes() const { return memory_.HeldBytes(); }

  // How many decodes may run at once (idealThreadCount by default, at least 1).
  void SetMaxThreads(int count);
  // How many files may be read at once, apart from the decodes: the threads that read mostly wait
  // on the disk (a network disk answers each request late), so there are more of them than cores.
  static constexpr int kDefaultReadingThreads = 8;
  void SetReadingThreads(int count);
  // A decode stuck on a disk that does not answer (or cancelled while it runs) gives its thread up
  // and the pool starts another in its place; at most this many such threads are out at once.
  static constexpr int kDefaultMaxExtraThreads = 16;
  void SetMaxExtraThreads(int count);
  // The threads the pool runs now beyond its size in place of decodes given up.
  int ExtraThreads() const;
  // The desktop's shared thumbnail cache under `folder` ("$XDG_CACHE_HOME/thumbnails"), used by the
  // clients that ask for it (DecodeClient::UseThumbnailCache); an empty folder uses none (the default).
  void SetThumbnailFolder(const QString& folder);
  // Decodes started so far, and those stopped part-way by a cancellation, for tests and benchmarks.
  int DecodeCount() const;
  int StoppedCount() const;
  // Scaled pictures answered from the thumbnail cache instead of a decode.
  int CacheHitCount() const;
  // Thumbnails decoded but not yet written to the cache (they are written when no decode waits).
  int PendingCacheWrites() const;
  // The decoding pool and the reading pool, for tests and benchmarks (e.g. to hold their threads busy).
  QThreadPool& Pool() { return *pool_; }
  QThreadPool& ReadingPool() { return *reading_pool_; }
  // Waits until no job is queued or running, for tests and benchmarks.
  void WaitForDone();

 private:
  friend class DecodeClient;
  struct Counters;

  uint64_t Attach(DecodeClient* client);
  // Looks now and then, while jobs run, for those stuck on a disk that does not answer.
  void WatchForStuckJobs();
  void ReplaceStuckJobs();
  void Detach(uint64_t client);
  void Store(const PictureKey& key, const DecodedPicture& picture);
  // Whether the picture under `key` is on its client's screen, and so kept whatever the budget.
  bool Pinned(const PictureKey& key) const;
  // Tells each client of the pictures of its that were let go of.
  void TellDropped(const std::vector<PictureKey>& keys);

  // Created and started from the service's thread only, but for the decoding steps that reading
  // steps start (see DecodeClient::Job).
  std::unique_ptr<QThreadPool> pool_;
  std::unique_ptr<QThreadPool> reading_pool_;
  std::shared_ptr<Counters> counters_;
  std::shared_ptr<const ThumbnailCache> thumbnails_;
  QTimer stuck_check_;
  uint64_t next_client_ = 0;
  QHash<uint64_t, DecodeClient*> clients_;
  FormatRule rule_ = FormatRule::kAllFormats;
  MemoryCache memory_{kDefaultMemoryBudget, [this](const PictureKey& key) { return Pinned(key); }};
};

// One user's handle on the DecodeService. Ids are the user's own (a cell's index, an album's index,
// a picture number). Each Request is answered by a Ready for that id, delivered after Request returns,
// with an image at least as large as asked for (a later, larger request for the same id may answer
// both), unless the id's work is cancelled first. An id asks for one thing at a time: a request for
// another file, or of another kind (scaled, full size, facts), replaces what the id asked before.
// Nothing here waits for a decode.
class DecodeClient : public QObject {
  Q_OBJECT

 public:
  // The decoder the service's rule gives a file of this name.
  PictureKind KindOf(const QString& path) const;
  // Priority added to the ids SetVisible names, above any priority a caller passes.
  static constexpr int kVisibleBoost = 1 << 24;
  // The priority of a picture the user waits for (the viewer's), above any cell in view.
  static constexpr int kUrgent = 1 << 26;

  explicit DecodeClient(DecodeService& service, QObject* parent = nullptr);
  // Cancels the client's work and forgets its pictures.
  ~DecodeClient() override;

  DecodeClient(const DecodeClient&) = delete;
  DecodeClient& operator=(const DecodeClient&) = delete;

  // Asks for the picture at `path` decoded and stretched smoothly to exactly `target` (a cell's
  // picture rectangle, already fitted to the picture's proportions). A higher `priority` runs first.
  // No decode is repeated for a target that is not larger than one already kept or in flight for the
  // same id and path; an empty target asks for nothing.
  void Request(int id, const QString& path, QSize target, int priority = 0);
  // The same for a file whose decoder the caller knows better than its name (the default cover
  // "Obl.dat" holds a JPEG).
  void Request(int id, const QString& path, PictureKind kind, QSize target, int priority = 0);
  // Scaled pictures of this client are looked up in the service's thumbnail cache before they are
  // decoded, and written there after: a file that the cache has noted as undecodable fails at once.
  // Its facts take the natural size from a valid thumbnail that names it, without reading the file.
  void UseThumbnailCache(bool use) { use_thumbnails_ = use; }

  // Asks for the whole picture at its natural size (an album background, a picture zoomed to 100%).
  void RequestFullSize(int id, const QString& path, int priority = 0);
  // Asks what the file is (ReadFileFacts: whether it exists, its bytes, natural size, whether it
  // is animated, why it cannot be shown); answered by FactsReady.
  void AskFacts(int id, const QString& path, int priority = 0);
  void AskFacts(int id, const QString& path, PictureKind kind, int priority = 0);
  // The facts of many pictures, in the order given, read in one job of the pool (a job per picture
  // would cost more than the reading); answered by one BatchFactsReady. Dropped by CancelAll and
  // ForgetPictures, like all of the client's work.
  void AskFactsBatch(const QList<QPair<int, QString>>& pictures, int priority = 0);

  // The ids now in view (inclusive; last < first means none): their queued work goes first, and
  // their pictures are not dropped to keep within the budget.
  void SetVisible(int first, int last);

  // Drops the id's queued or running work (a running JPEG stops part-way); a result already under way
  // is discarded on arrival.
  void Cancel(int id);
  // Cancels the work of every id outside first..last (all of it when last < first).
  void CancelOutside(int first, int last);
  // Drops all work and forgets which file each id shows (the album has changed). The kept pictures
  // stay: they are keyed by id and path, so a picture shown again at the same place is not decoded
  // again. Only the files that failed are forgotten, to be tried again.
  void CancelAll();
  // CancelAll, and the service lets go of every picture kept for this client (the album is closed:
  // its memory goes back).
  void ForgetPictures();

  // The kept picture of the id's file (the path and kind last asked for it), marked as recently used.
  std::optional<DecodedPicture> Cached(int id);
  // The kept scaled picture of `path` at `id`, marked as recently used.
  std::optional<DecodedPicture> Cached(int id, const QString& path);

  // True when no work of this client is queued or running.
  bool Idle() const;

  // True when an image of size `have` is too small to show at `target` without blurring.
  static bool NeedsRedecode(QSize have, QSize target);

 signals:
  void Ready(int id, QImage image, QSize natural_size, bool failed);
  void FactsReady(int id, const FileFacts& facts);
  void BatchFactsReady(const QList<IdFacts>& pictures);
  // The service let go of the picture of `path` at `id` to keep within its budget: a copy kept by the
  // user should go too (it is decoded again when asked for).
  void Dropped(int id, QString path);

 private:
  friend class DecodeService;
  class Job;
  class BatchJob;
  struct JobControl;
  enum class Kind { kScaled, kFull, kFacts };

  // The queued or running work of one id.
  struct InFlight {
    // May be dereferenced (only for tryTake) while `control->started` is false: a runnable is
    // deleted only after it has run.
    Job* job = nullptr;
    std::shared_ptr<JobControl> control;
    uint64_t job_id = 0;
    QSize target;  // what `job` decodes for
    QSize wanted;  // a larger target asked for while `job` was already running
  };

  struct IdState {
    QString path;
    PictureKind decoder = PictureKind::kUnknown;  // how the file is read
    Kind kind = Kind::kScaled;
    uint64_t epoch = 0;  // changes when the id's work is cancelled, so a kept answer posted before is dropped
    int priority = 0;    // the highest asked for since the last delivery
    std::optional<InFlight> flight;  // none while nothing is queued or running
  };

  void Ask(int id, const QString& path, PictureKind decoder, Kind kind, QSize target, int priority);
  PictureKey KeyOf(int id, const QString& path, Kind kind) const {
    return {serial_, id, path, kind == Kind::kFull};
  }
  // The priority the pool is given for a caller's `priority`: always above 0.
  static int PoolPriority(int priority);
  int EffectivePriority(int id, int priority) const;
  bool IsVisible(int id) const { return id >= visible_first_ && id <= visible_last_; }
  // Whether the picture of `path` at `id` is in view, and so kept whatever the budget.
  bool Pinned(int id, const QString& path) const;
  void StartJob(int id, IdState& state, QSize target);
  // Takes the job back from the pool if it has not started; true when it was taken (and is ours).
  bool TryTakeBack(IdState& state);
  void StartInPool(Job* job, JobControl& control, int priority);
  void DropJob(IdState& state);
  void Requeue(int id, IdState& state);
  void Deliver(uint64_t generation, int id, uint64_t job_id, const DecodedPicture& result,
               const FileFacts& facts);
  void DeliverBatch(uint64_t generation, uint64_t batch, const QList<IdFacts>& pictures);
  void DropBatches();
  void PostCached(int id, const DecodedPicture& picture);
  // Called by the service: it let go of the picture under `key`.
  void Evicted(const PictureKey& key);
  // Called by the service now and then: a job of this client that has run too long gives its thread up.
  void ReplaceStuckJobs(int64_t now_ms);
  // Called by the service as it dies: every job is cancelled and the client asks nothing more.
  void Orphan();

  DecodeService* service_;  // null once the service is gone
  uint64_t serial_ = 0;
  QHash<int, IdState> ids_;
  uint64_t generation_ = 0;
  uint64_t next_job_id_ = 0;
  int visible_first_ = 0;
  int visible_last_ = -1;
  bool use_thumbnails_ = false;
  // The batches of facts jobs queued or running, by their number.
  QHash<uint64_t, std::shared_ptr<JobControl>> batches_;
};

}  // namespace kadrion
