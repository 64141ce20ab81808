#include "picture/decode_service.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <thread>
#include <utility>

#include "picture/thumbnail_cache.h"
#include "picture/thumbnail_policy.h"

namespace kadrion {

namespace {

// How long a dying service waits for its running workers to stop.
constexpr int kStopWaitMs = 500;

// A step running longer than this is taken as stuck on a disk that does not answer; how often that is
// looked at while steps run.
constexpr int64_t kStuckMs = 2000;
constexpr int kStuckCheckMs = 500;

}  // namespace

DecodeService::DecodeService(QObject* parent)
    : QObject(parent),
      given_up_(std::make_shared<GivenUpThreads>()),
      user_work_(std::make_shared<UserWork>(DecodeClient::kUserWaits)),
      pool_(std::make_unique<WorkPool>(std::max(1, QThread::idealThreadCount()), given_up_, user_work_)),
      reading_pool_(std::make_unique<WorkPool>(kDefaultReadingThreads, given_up_, user_work_)),
      counters_(std::make_shared<DecodeCounters>()) {
  stuck_check_.setInterval(kStuckCheckMs);
  connect(&stuck_check_, &QTimer::timeout, this, &DecodeService::ReplaceStuckJobs);
}

void DecodeService::WatchForStuckJobs() {
  if (!stuck_check_.isActive()) stuck_check_.start();
}

void DecodeService::ReplaceStuckJobs() {
  const int64_t now = SteadyMs();
  reading_pool_->ReplaceStuck(now, kStuckMs);
  pool_->ReplaceStuck(now, kStuckMs);
  if (!reading_pool_->Busy() && !pool_->Busy()) stuck_check_.stop();
}

DecodeService::~DecodeService() {
  const QList<DecodeClient*> clients = clients_.values();
  for (DecodeClient* client : clients) client->Orphan();
  clients_.clear();
  reading_pool_->Clear();
  pool_->Clear();
  // Every running worker was told to stop, and a decode stops within a few rows. One that does not
  // is waiting in the kernel for a disk that went away: the pools then wait for it on a thread of
  // their own, so that closing the program never hangs on it. Its workers hold no pointer to the
  // service or the clients (see TaskControl).
  // The reading pool's steps may start decodes: it goes first. Every step was cancelled, so none
  // starts any more once the reading pool is done.
  QElapsedTimer waited;
  waited.start();
  if (!reading_pool_->WaitForDone(kStopWaitMs) ||
      !pool_->WaitForDone(static_cast<int>(std::max<qint64>(0, kStopWaitMs - waited.elapsed())))) {
    std::thread([reading = std::move(reading_pool_), decoding = std::move(pool_),
                 thumbnails = std::move(thumbnails_)]() mutable {
      reading.reset();
      decoding.reset();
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

void DecodeService::SetMaxThreads(int count) { pool_->SetMaxThreads(count); }

void DecodeService::SetReadingThreads(int count) {
  counters_->paced.store(false);
  reading_pool_->SetMaxThreads(count);
}

void DecodeService::WaitForDone() {
  // A reading step may start a decoding step, but no decoding step starts a reading one.
  reading_pool_->WaitForDone();
  pool_->WaitForDone();
}

void DecodeService::SetMaxExtraThreads(int count) { given_up_->cap.store(std::max(0, count)); }

int DecodeService::ExtraThreads() const { return given_up_->out.load(); }

int DecodeService::DecodeCount() const { return counters_->decodes.load(); }

int DecodeService::StoppedCount() const { return counters_->stopped.load(); }

int DecodeService::CacheHitCount() const { return thumbnails_ ? thumbnails_->Hits() : 0; }

int64_t DecodeService::CacheReadCount() const { return thumbnails_ ? thumbnails_->Reads() : 0; }

int DecodeService::PendingCacheWrites() const { return thumbnails_ ? thumbnails_->PendingWrites() : 0; }

void DecodeService::SetThumbnailFolder(const QString& folder) {
  thumbnails_ = folder.isEmpty() ? nullptr
                                 : std::make_shared<const ThumbnailPolicy>(
                                       std::make_shared<const ThumbnailCache>(folder), *pool_, given_up_);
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

}  // namespace kadrion
