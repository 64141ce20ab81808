#include "picture/decode_client.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

#include "picture/decode_service.h"

namespace kadrion {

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
  Ask(id, path, kind, RequestKind::kScaled, target, priority);
}

void DecodeClient::RequestWithFacts(int id, const QString& path, QSize bounds,
                                    std::function<QSize(QSize natural)> fit, int priority) {
  if (bounds.isEmpty() || !fit) return;
  Ask(id, path, KindOf(path), RequestKind::kScaled, bounds, priority, std::move(fit));
}

void DecodeClient::RequestFullSize(int id, const QString& path, int priority) {
  Ask(id, path, KindOf(path), RequestKind::kFull, QSize(), priority);
}

void DecodeClient::AskFacts(int id, const QString& path, int priority) {
  AskFacts(id, path, KindOf(path), priority);
}

void DecodeClient::AskFacts(int id, const QString& path, PictureKind kind, int priority) {
  Ask(id, path, kind, RequestKind::kFacts, QSize(), priority);
}

void DecodeClient::Ask(int id, const QString& path, PictureKind format, RequestKind kind, QSize target,
                       int priority, std::function<QSize(QSize)> fit) {
  if (path.isEmpty() || service_ == nullptr) return;
  IdState& state = ids_[id];
  if (state.path != path || state.kind != kind || state.format != format) {
    DropJob(state);
    state = IdState{};
    state.path = path;
    state.format = format;
    state.kind = kind;
    state.epoch = ++next_job_id_;
  }

  if (InFlight* flight = state.flight ? &*state.flight : nullptr) {
    // A full-size read or a facts job under way answers any later request of its kind.
    if (kind != RequestKind::kScaled || !NeedsRedecode(flight->target, target)) {
      // A smaller size asked for meanwhile cancels a larger one.
      flight->wanted = QSize();
      if (priority > state.priority) {
        state.priority = priority;
        Requeue(id, state);
      }
      return;
    }
    state.priority = std::max(priority, state.priority);
    if (std::unique_ptr<ReadingStep> step = TakeBack(state)) {
      step->set_target(target);
      flight->target = target;
      StartInPool(std::move(step), flight->control, EffectivePriority(id, state.priority));
    } else {
      flight->wanted = target;  // decoded again when the running decode comes back
    }
    return;
  }

  if (kind != RequestKind::kFacts && !fit) {
    if (std::optional<DecodedPicture> kept = service_->memory_.Touch(KeyOf(id, path, kind))) {
      if (kept->failed || kind == RequestKind::kFull || !NeedsRedecode(kept->image.size(), target)) {
        PostCached(id, *kept);
        return;
      }
    }
  }
  state.priority = priority;
  StartJob(id, state, target, std::move(fit));
}

void DecodeClient::SetVisible(int first, int last) {
  if (last >= first && visible_last_ >= visible_first_ && first != visible_first_)
    scrolled_up_ = first < visible_first_;
  visible_first_ = first;
  visible_last_ = last;
  if (service_ == nullptr) return;
  // Moved within the queues, where ids of equal priority keep the order they were asked in.
  for (auto it = ids_.begin(); it != ids_.end(); ++it) {
    if (it->flight) Requeue(it.key(), *it);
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
  auto control = std::make_shared<TaskControl>(service_->given_up_);
  const uint64_t batch = ++next_job_id_;
  batches_.insert(batch, control);
  auto answer = [client = this, generation = generation_, batch](const QList<IdFacts>& results, bool last) {
    QMetaObject::invokeMethod(
        client,
        [client, generation, batch, results, last] {
          client->DeliverBatch(generation, batch, results, last);
        },
        Qt::QueuedConnection);
  };
  FactsBatchStep::Context context{service_->PictureRule(), use_thumbnails_ ? service_->thumbnails_ : nullptr,
                                  service_->counters_, service_->reading_pool_.get(), PoolPriority(priority)};
  service_->reading_pool_->Start(
      control, std::make_unique<FactsBatchStep>(pictures, std::move(context), control, answer),
      PoolPriority(priority));
  service_->WatchForStuckJobs();
}

void DecodeClient::DeliverBatch(uint64_t generation, uint64_t batch, const QList<IdFacts>& pictures,
                                bool last) {
  if (generation != generation_ || service_ == nullptr || !batches_.contains(batch)) return;
  if (last) batches_.remove(batch);
  emit BatchFactsReady(pictures);
}

void DecodeClient::DropBatches() {
  // A batch still queued sees the mark when it starts and ends at once.
  for (const std::shared_ptr<TaskControl>& control : std::as_const(batches_)) control->Cancel();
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
  if (it == ids_.constEnd() || it->kind == RequestKind::kFacts || service_ == nullptr) return std::nullopt;
  return service_->memory_.Touch(KeyOf(id, it->path, it->kind));
}

std::optional<DecodedPicture> DecodeClient::Cached(int id, const QString& path) {
  if (service_ == nullptr) return std::nullopt;
  return service_->memory_.Touch(KeyOf(id, path, RequestKind::kScaled));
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
  // Clamped so that the boost for ids in view always wins and nothing overflows. Raised above 0: only
  // the thumbnail writes stay at 0, under everything else.
  return std::clamp(priority, -(kVisibleBoost - 1), kUrgent) + kVisibleBoost;
}

int DecodeClient::EffectivePriority(int id, int priority) const {
  return PoolPriority(priority) + ViewBonus(id);
}

int DecodeClient::ViewBonus(int id) const {
  // Ranks within a tier, the first highest; far beyond a screen's worth of ids they are all alike.
  constexpr int kRanks = 1 << 20;
  if (visible_last_ < visible_first_) return 0;
  if (IsVisible(id)) return kVisibleBoost + kRanks - std::min(id - visible_first_, kRanks);
  const int span = visible_last_ - visible_first_ + 1;
  const int ahead = scrolled_up_ ? visible_first_ - id : id - visible_last_;
  if (ahead >= 1 && ahead <= span) return kVisibleBoost / 2 + kRanks - std::min(ahead, kRanks);
  return 0;
}

void DecodeClient::StartJob(int id, IdState& state, QSize target, std::function<QSize(QSize)> fit) {
  InFlight& flight = state.flight.emplace(InFlight{});
  flight.control = std::make_shared<TaskControl>(service_->given_up_);
  flight.job_id = ++next_job_id_;
  flight.target = target;
  flight.with_facts = static_cast<bool>(fit);
  StepRequest request;
  request.path = state.path;
  request.format = state.format;
  request.kind = state.kind;
  request.target = target;
  request.fit = std::move(fit);
  request.counters = service_->counters_;
  if (use_thumbnails_) request.thumbnails = service_->thumbnails_;
  request.decoding = service_->pool_.get();
  request.reading = service_->reading_pool_.get();
  request.control = flight.control;
  request.answer = [client = this, generation = generation_, id, job_id = flight.job_id](
                       const DecodedPicture& result, const FileFacts& facts) {
    QMetaObject::invokeMethod(
        client, [=] { client->Deliver(generation, id, job_id, result, facts); }, Qt::QueuedConnection);
  };
  StartInPool(std::make_unique<ReadingStep>(std::move(request)), flight.control,
              EffectivePriority(id, state.priority));
  service_->WatchForStuckJobs();
}

void DecodeClient::StartInPool(std::unique_ptr<ReadingStep> step, const std::shared_ptr<TaskControl>& control,
                               int priority) {
  // A request starts in the reading pool; its decoding step goes on at the priority it has by then.
  control->priority.store(priority);
  service_->reading_pool_->Start(control, std::move(step), priority);
}

std::unique_ptr<ReadingStep> DecodeClient::TakeBack(IdState& state) {
  if (!state.flight || service_ == nullptr) return nullptr;
  // Only reading steps are queued in the reading pool.
  return std::unique_ptr<ReadingStep>(
      static_cast<ReadingStep*>(service_->reading_pool_->Take(*state.flight->control).release()));
}

void DecodeClient::DropJob(IdState& state) {
  if (!state.flight) return;
  state.flight->control->Cancel();
  TakeBack(state);
  state.flight.reset();
}

void DecodeClient::Requeue(int id, IdState& state) {
  if (service_ == nullptr || !state.flight) return;
  const int priority = EffectivePriority(id, state.priority);
  state.flight->control->priority.store(priority);
  // Queued in one of the pools, or running.
  if (!service_->reading_pool_->Reorder(*state.flight->control, priority))
    service_->pool_->Reorder(*state.flight->control, priority);
}

void DecodeClient::Deliver(uint64_t generation, int id, uint64_t job_id, const DecodedPicture& result,
                           const FileFacts& facts) {
  if (generation != generation_ || service_ == nullptr) return;
  auto it = ids_.find(id);
  if (it == ids_.end() || !it->flight || it->flight->job_id != job_id) return;
  IdState& state = *it;
  const QSize wanted = state.flight->wanted;
  const bool with_facts = state.flight->with_facts;
  const RequestKind kind = state.kind;
  state.flight.reset();
  if (kind == RequestKind::kFacts) {
    emit FactsReady(id, facts);
    return;
  }
  service_->Store(KeyOf(id, state.path, kind), result);
  // The id's picture grew while this decode ran: the image would be blurred at the new size.
  if (!result.failed && NeedsRedecode(result.image.size(), wanted)) StartJob(id, state, wanted);
  if (with_facts) {
    const uint64_t epoch = state.epoch;
    emit FactsReady(id, facts);
    // The receiver may have asked for something else meanwhile, or cancelled.
    const auto again = ids_.constFind(id);
    if (generation != generation_ || again == ids_.constEnd() || again->epoch != epoch) return;
  }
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
