#include "picture/thumbnail_policy.h"

#include <algorithm>
#include <functional>

#include "picture/work_pool.h"

namespace kadrion {

namespace {

// Cells larger than this are decoded at their own size only: growing such a decode to the largest
// flavour's square would cost the first open more time and memory than a later cached open saves.
// Their thumbnail is written when the decode covers it anyway (a small original).
constexpr int kLargestGrownFlavorSize = 512;

// Past this many thumbnails waiting to be written, or this many bytes of them (large cells make large
// thumbnails), a thumbnail is written at once, so that what the waiting writes hold stays small.
constexpr int kMaxPendingWrites = 256;
constexpr int64_t kMaxPendingWriteBytes = 32LL << 20;
// Below every decode and facts step (see DecodeClient::PoolPriority).
constexpr int kWritePriority = 0;

// The largest flavour up to `flavor` whose thumbnail of a picture of `natural` size an image of
// `decoded` size covers without enlarging; -1 when none.
int CoveredFlavor(QSize decoded, QSize natural, int flavor) {
  for (int f = flavor; f >= 0; --f) {
    const QSize thumbnail = ThumbnailCache::ThumbnailSize(natural, f);
    if (decoded.width() >= thumbnail.width() && decoded.height() >= thumbnail.height()) return f;
  }
  return -1;
}

DecodedPicture Failed() { return DecodedPicture{QImage(), QSize(), true}; }

// A write to the cache, run by the decoding pool below every decode.
class WriteTask : public WorkPool::Task {
 public:
  explicit WriteTask(std::function<void()> write) : write_(std::move(write)) {}
  std::function<void()> Run() override {
    write_();
    return {};
  }

 private:
  std::function<void()> write_;
};

}  // namespace

DecodedPicture Shown(const DecodeResult& decoded, QSize target) {
  if (!decoded.ok()) return Failed();
  DecodedPicture shown{target.isValid() ? StretchSmooth(decoded.image, target) : decoded.image,
                       decoded.natural_size, false};
  return shown.image.isNull() ? Failed() : shown;
}

ThumbnailPolicy::ThumbnailPolicy(std::shared_ptr<const ThumbnailCache> cache, WorkPool& writers,
                                 std::shared_ptr<GivenUpThreads> given_up)
    : cache_(std::move(cache)), writers_(writers), given_up_(std::move(given_up)) {}

std::optional<DecodedPicture> ThumbnailPolicy::Find(const QString& path, PictureKind format, QSize target,
                                                    std::optional<ThumbnailCache::Source>& source) const {
  source.reset();
  if (format == PictureKind::kUnknown) return std::nullopt;
  QSize named;
  QImage thumbnail;
  if (std::optional<Seen> seen = TakeSeen(path)) {
    // Looked at by the facts a moment ago: neither the file nor the cache is read again.
    source = seen->source;
    if (ThumbnailCache::Serves(seen->entry.size, seen->entry.named, target)) {
      thumbnail = ThumbnailCache::ImageOf(seen->entry, seen->source);
      named = seen->entry.named;
    }
  } else if (MayHold(path)) {
    source = ThumbnailCache::SourceOf(path);
  } else {
    // Nothing cached: the file is not looked at before it is opened, which gives its status.
    return std::nullopt;
  }
  if (!source) return std::nullopt;
  if (thumbnail.isNull()) thumbnail = cache_->Find(*source, target, &named);
  if (!thumbnail.isNull()) {
    DecodedPicture found{StretchSmooth(thumbnail, target), named, false};
    hits_.fetch_add(1);
    if (found.image.isNull()) return std::nullopt;
    return found;
  }
  if (cache_->HasFailure(*source)) {
    hits_.fetch_add(1);
    return Failed();
  }
  return std::nullopt;
}

FileFacts ThumbnailPolicy::ReadFacts(const QString& path, PictureKind format) const {
  // A GIF or WebP is always looked at, since no thumbnail says whether it is animated.
  if (format != PictureKind::kUnknown && !MayAnimate(format) && MayHold(path)) {
    // A valid thumbnail that names the picture's size stands for its header: the file's status is
    // all that is looked at (one round trip on a network disk), and the thumbnail is kept for the
    // cell's picture asked for next.
    if (const std::optional<ThumbnailCache::Source> source = ThumbnailCache::SourceOf(path);
        source && source->size > 0) {
      if (std::optional<ThumbnailCache::Entry> entry = cache_->NamedEntry(*source)) {
        hits_.fetch_add(1);
        FileFacts facts;
        facts.exists = true;
        facts.bytes = source->size;
        facts.natural_size = entry->named;
        Remember(path, Seen{*source, std::move(*entry)});
        return facts;
      }
    }
  }
  return ReadFileFacts(path, format);
}

void ThumbnailPolicy::Remember(const QString& path, Seen seen) const {
  const std::lock_guard<std::mutex> lock(seen_mutex_);
  if (const auto it = seen_.find(path); it != seen_.end()) {
    seen_bytes_ -= it->entry.bytes.size();
    seen_.erase(it);
    seen_order_.erase(std::find(seen_order_.begin(), seen_order_.end(), path));
  }
  seen_bytes_ += seen.entry.bytes.size();
  seen_order_.push_back(path);
  seen_.insert(path, std::move(seen));
  while (seen_bytes_ > kSeenBudget && seen_order_.size() > 1) {
    seen_bytes_ -= seen_.take(seen_order_.front()).entry.bytes.size();
    seen_order_.pop_front();
  }
}

std::optional<ThumbnailPolicy::Seen> ThumbnailPolicy::TakeSeen(const QString& path) const {
  const std::lock_guard<std::mutex> lock(seen_mutex_);
  const auto it = seen_.find(path);
  if (it == seen_.end()) return std::nullopt;
  Seen seen = std::move(*it);
  seen_bytes_ -= seen.entry.bytes.size();
  seen_.erase(it);
  seen_order_.erase(std::find(seen_order_.begin(), seen_order_.end(), path));
  return seen;
}

QSize ThumbnailPolicy::DecodeSize(QSize target) {
  // Grown to fill the flavour's square, so that the thumbnail is made without enlarging.
  const int box = ThumbnailCache::kFlavors[static_cast<size_t>(ThumbnailCache::FlavorFor(target))].size;
  const int longer = std::max(target.width(), target.height());
  if (longer >= box || longer <= 0 || box > kLargestGrownFlavorSize) return target;
  const auto grow = [box, longer](int side) {
    return static_cast<int>((int64_t{side} * box + longer - 1) / longer);
  };
  return QSize(grow(target.width()), grow(target.height()));
}

DecodedPicture ThumbnailPolicy::Finish(const DecodeResult& decoded, QSize target,
                                       const ThumbnailCache::Source& source, bool cancelled) const {
  // Never enlarged: a decode smaller than the flavour's thumbnail (a preview) writes the largest
  // smaller flavour it covers, or none.
  const int written = decoded.ok() ? CoveredFlavor(decoded.image.size(), decoded.natural_size,
                                                   ThumbnailCache::FlavorFor(target))
                                   : -1;
  const QImage thumbnail =
      written >= 0 ? ThumbnailCache::MakeThumbnail(decoded.image, decoded.natural_size, written) : QImage();
  DecodedPicture result = Failed();
  if (decoded.ok()) {
    // The cell's picture comes from the thumbnail when it is large enough: scaling the small one
    // costs less.
    const bool from_thumbnail =
        !thumbnail.isNull() && thumbnail.width() >= target.width() && thumbnail.height() >= target.height();
    result = DecodedPicture{StretchSmooth(from_thumbnail ? thumbnail : decoded.image, target),
                            decoded.natural_size, false};
    if (result.image.isNull()) result = Failed();
  }
  if (!cancelled && (result.failed || !thumbnail.isNull()))
    WriteLater(source, thumbnail, decoded.natural_size, written, result.failed);
  return result;
}

// Once no decode waits in the pool, so that filling the cache never holds back a picture; at once
// when many writes wait already. Writing fails quietly (a read-only or full cache): the picture is
// shown all the same.
void ThumbnailPolicy::WriteLater(const ThumbnailCache::Source& source, const QImage& thumbnail, QSize natural,
                                 int flavor, bool failed) const {
  const auto write = [cache = cache_, source, thumbnail, natural, flavor, failed] {
    if (failed) {
      cache->StoreFailure(source);
    } else {
      cache->Store(source, thumbnail, natural, flavor);
    }
  };
  const int64_t bytes = thumbnail.sizeInBytes();
  if (pending_writes_.load() >= kMaxPendingWrites ||
      pending_write_bytes_.load() + bytes > kMaxPendingWriteBytes) {
    write();
    return;
  }
  pending_writes_.fetch_add(1);
  pending_write_bytes_.fetch_add(bytes);
  writers_.Start(std::make_shared<TaskControl>(given_up_),
                 std::make_unique<WriteTask>([self = shared_from_this(), write, bytes] {
                   write();
                   self->pending_write_bytes_.fetch_sub(bytes);
                   self->pending_writes_.fetch_sub(1);
                 }),
                 kWritePriority);
}

}  // namespace kadrion
