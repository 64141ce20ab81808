#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "picture/decode_steps.h"
#include "picture/memory_cache.h"
#include "picture/picture_decoder.h"

namespace kadrion {

class DecodeService;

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
  // The least priority in the pools of the work the user waits for (see UserWork): the ids in view at
  // a caller's priority of 0 or more, and urgent pictures; not the ids ahead of the view.
  static constexpr int kUserWaits = 2 * kVisibleBoost;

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

  // For a file whose size is not known yet: asks for its facts and its picture from one visit of the
  // file, answered by FactsReady, then by Ready with the picture stretched to fit(its natural size)
  // (a cell's picture rectangle fitted to it; called on another thread, at most `bounds`). A file whose
  // format cannot be read so (an animation) is looked at first, in the same request.
  void RequestWithFacts(int id, const QString& path, QSize bounds, std::function<QSize(QSize natural)> fit,
                        int priority = 0);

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

  // The ids now in view (inclusive; last < first means none): their pictures are not dropped to keep
  // within the budget, and the queued work, reading and decoding, goes in this order: the ids in
  // view, in reading order; then the next view's worth in the direction the view last moved (down
  // when it has not moved yet), the nearest first; then the rest, by the caller's priority.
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

  // The queued or running work of one id.
  struct InFlight {
    std::shared_ptr<TaskControl> control;
    uint64_t job_id = 0;
    QSize target;             // what the work decodes for
    QSize wanted;             // a larger target asked for while the work was already running
    bool with_facts = false;  // answered by FactsReady too
  };

  struct IdState {
    QString path;
    PictureKind format = PictureKind::kUnknown;  // how the file is read
    RequestKind kind = RequestKind::kScaled;
    uint64_t epoch = 0;  // changes when the id's work is cancelled, so a kept answer posted before is dropped
    int priority = 0;    // the highest asked for since the last delivery
    std::optional<InFlight> flight;  // none while nothing is queued or running
  };

  void Ask(int id, const QString& path, PictureKind format, RequestKind kind, QSize target, int priority,
           std::function<QSize(QSize)> fit = {});
  PictureKey KeyOf(int id, const QString& path, RequestKind kind) const {
    return {serial_, id, path, kind == RequestKind::kFull};
  }
  // The priority the pool is given for a caller's `priority`: always above 0.
  static int PoolPriority(int priority);
  int EffectivePriority(int id, int priority) const;
  // What the view adds to the priority of the id's work (see SetVisible).
  int ViewBonus(int id) const;
  bool IsVisible(int id) const { return id >= visible_first_ && id <= visible_last_; }
  // Whether the picture of `path` at `id` is in view, and so kept whatever the budget.
  bool Pinned(int id, const QString& path) const;
  void StartJob(int id, IdState& state, QSize target, std::function<QSize(QSize)> fit = {});
  // The id's reading step, taken back from the pool if it has not started.
  std::unique_ptr<ReadingStep> TakeBack(IdState& state);
  void StartInPool(std::unique_ptr<ReadingStep> step, const std::shared_ptr<TaskControl>& control,
                   int priority);
  void DropJob(IdState& state);
  void Requeue(int id, IdState& state);
  void Deliver(uint64_t generation, int id, uint64_t job_id, const DecodedPicture& result,
               const FileFacts& facts);
  void DeliverBatch(uint64_t generation, uint64_t batch, const QList<IdFacts>& pictures, bool last);
  void DropBatches();
  void PostCached(int id, const DecodedPicture& picture);
  // Called by the service: it let go of the picture under `key`.
  void Evicted(const PictureKey& key);
  // Called by the service as it dies: every job is cancelled and the client asks nothing more.
  void Orphan();

  DecodeService* service_;  // null once the service is gone
  uint64_t serial_ = 0;
  QHash<int, IdState> ids_;
  // Counters of their own rather than Tickets: a generation keeps every answer of the album asked for
  // since the last CancelAll wanted, many at once, and an id's answers are told apart by the number
  // of the work that was asked last for it (`job_id`) and by its epoch for a kept picture posted.
  uint64_t generation_ = 0;
  uint64_t next_job_id_ = 0;
  int visible_first_ = 0;
  int visible_last_ = -1;
  bool scrolled_up_ = false;  // the view last moved towards lower ids
  bool use_thumbnails_ = false;
  // The batches of facts jobs queued or running, by their number.
  QHash<uint64_t, std::shared_ptr<TaskControl>> batches_;
};

}  // namespace kadrion
