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

#include "picture/decode_client.h"
#include "picture/fallback_pictures.h"
#include "picture/memory_cache.h"
#include "picture/picture_decoder.h"
#include "picture/work_pool.h"

namespace kadrion {

class ThumbnailPolicy;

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
  // Sized to the disk by the pace of its reads (see ReadingPace) from kDefaultReadingThreads on,
  // unless given a size here.
  static constexpr int kDefaultReadingThreads = 8;
  void SetReadingThreads(int count);
  int ReadingThreads() const { return reading_pool_->MaxThreads(); }
  // A decode stuck on a disk that does not answer (or cancelled while it runs) gives its thread up
  // and the pool starts another in its place; at most this many such threads are out at once.
  static constexpr int kDefaultMaxExtraThreads = GivenUpThreads::kDefaultCap;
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
  // The thumbnail cache's files opened to be read.
  int64_t CacheReadCount() const;
  // Thumbnails decoded but not yet written to the cache (they are written when no decode waits).
  int PendingCacheWrites() const;
  // The pictures shown in place of a file that cannot be shown, for every window.
  FallbackPictures& Fallbacks() { return fallbacks_; }
  // The decoding pool and the reading pool, for tests and benchmarks (e.g. to hold their threads busy).
  QThreadPool& Pool() { return pool_->Threads(); }
  QThreadPool& ReadingPool() { return reading_pool_->Threads(); }
  // Waits until no job is queued or running, for tests and benchmarks.
  void WaitForDone();

 private:
  friend class DecodeClient;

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

  // The decode pools keep threads of their own rather than the program's one way of running work
  // off the interface thread: they order their queues by what is on the screen, take queued work
  // back, and give up a thread stuck on a disk that does not answer (see WorkPool).
  const std::shared_ptr<GivenUpThreads> given_up_;
  // The cells in view come first: the work beyond them waits on one thread a pool (see UserWork).
  const std::shared_ptr<UserWork> user_work_;
  std::unique_ptr<WorkPool> pool_;  // the decodes, sized to the cores
  std::unique_ptr<WorkPool> reading_pool_;
  const std::shared_ptr<DecodeCounters> counters_;
  std::shared_ptr<const ThumbnailPolicy> thumbnails_;
  FallbackPictures fallbacks_;
  QTimer stuck_check_;
  uint64_t next_client_ = 0;
  QHash<uint64_t, DecodeClient*> clients_;
  FormatRule rule_ = FormatRule::kAllFormats;
  MemoryCache memory_{kDefaultMemoryBudget, [this](const PictureKey& key) { return Pinned(key); }};
};

}  // namespace kadrion
