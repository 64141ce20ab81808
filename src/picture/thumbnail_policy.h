#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "picture/memory_cache.h"
#include "picture/picture_decoder.h"
#include "picture/thumbnail_cache.h"

namespace kadrion {

class WorkPool;
struct GivenUpThreads;

// What the decode service does with the desktop's thumbnail cache around a scaled picture: looks
// there before a file is read, decodes at a size that makes the thumbnail without enlarging, and
// writes what it made once no decode waits. Shared by the service's steps on every thread.
class ThumbnailPolicy : public std::enable_shared_from_this<ThumbnailPolicy> {
 public:
  ThumbnailPolicy(std::shared_ptr<const ThumbnailCache> cache, WorkPool& writers,
                  std::shared_ptr<GivenUpThreads> given_up);

  // A cached answer for the picture of `path` shown at `target`: a thumbnail stretched to it, or
  // failed when the cache notes that the file cannot be decoded. `source` is set to the file as the
  // cache names it (for the thumbnail written after the decode), or none when it cannot be cached.
  std::optional<DecodedPicture> Find(const QString& path, PictureKind format, QSize target,
                                     std::optional<ThumbnailCache::Source>& source) const;
  // Whether the cache may hold anything for the file at `path` (ThumbnailCache::MayHold): a file it
  // holds nothing for is not looked at before it is opened.
  bool MayHold(const QString& path) const { return cache_->MayHold(ThumbnailCache::FileUri(path)); }
  // The facts of a file, a valid thumbnail that names its natural size standing for its header: only
  // the file's status is read then. A GIF or WebP is always looked at: no thumbnail says whether it is
  // animated.
  FileFacts ReadFacts(const QString& path, PictureKind format) const;

  // The size to decode a picture shown at `target` at, so that its thumbnail is made too.
  static QSize DecodeSize(QSize target);
  // The cell's picture at `target` from `decoded`; the thumbnail of `source` made from it is written
  // to the cache later (or the note that the file cannot be decoded) unless `cancelled` says by then
  // that nobody waits for it.
  DecodedPicture Finish(const DecodeResult& decoded, QSize target, const ThumbnailCache::Source& source,
                        bool cancelled) const;

  // Thumbnails and failures answered from the cache so far.
  int Hits() const { return hits_.load(); }
  // The cache's files opened to be read so far.
  int64_t Reads() const { return cache_->Reads(); }
  // Thumbnails made but not yet written.
  int PendingWrites() const { return pending_writes_.load(); }

 private:
  void WriteLater(const ThumbnailCache::Source& source, const QImage& thumbnail, QSize natural, int flavor,
                  bool failed) const;

  // A cache entry the facts read, kept undecoded for the cell's picture asked for next (taken by
  // Find), so that a picture costs one read of the cache and one look at its file. The oldest go
  // when the entries kept are larger than kSeenBudget together (over a thousand normal thumbnails).
  struct Seen {
    ThumbnailCache::Source source;
    ThumbnailCache::Entry entry;
  };
  static constexpr int64_t kSeenBudget = int64_t{48} << 20;
  void Remember(const QString& path, Seen seen) const;
  std::optional<Seen> TakeSeen(const QString& path) const;
  mutable std::mutex seen_mutex_;
  mutable QHash<QString, Seen> seen_;
  mutable std::deque<QString> seen_order_;
  mutable int64_t seen_bytes_ = 0;

  const std::shared_ptr<const ThumbnailCache> cache_;
  WorkPool& writers_;  // outlives the policy's steps
  const std::shared_ptr<GivenUpThreads> given_up_;
  mutable std::atomic<int> hits_{0};
  mutable std::atomic<int> pending_writes_{0};
  mutable std::atomic<int64_t> pending_write_bytes_{0};  // the thumbnails the waiting writes hold
};

// The picture decoded for `target` stretched to it (the whole picture for an invalid target), or a
// failure when there is none.
DecodedPicture Shown(const DecodeResult& decoded, QSize target);

}  // namespace kadrion
