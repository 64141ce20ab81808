#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/file_facts.h"
#include "picture/memory_cache.h"
#include "picture/picture_decoder.h"
#include "picture/thumbnail_cache.h"
#include "picture/work_pool.h"

namespace kadrion {

class ThumbnailPolicy;

// What a request asks for, whatever the file's format.
enum class RequestKind { kScaled, kFull, kFacts };

// One picture's facts as a batch read them.
struct IdFacts {
  int id = 0;
  FileFacts facts;
};

// How many files are read at once, sized to the disk: a thread that reads mostly waits on the disk,
// and a network disk answers each request late but many at once. The pool grows with the disk's time a
// picture's read takes (so many reads in flight that kPicturesPerSecond arrive), up to kMostThreads,
// and shrinks back to kFewestThreads on a fast local disk. Fed by every read, on any thread.
class ReadingPace {
 public:
  static constexpr int kFewestThreads = 4;
  static constexpr int kMostThreads = 32;
  // A first screen of about 40 cells within a tenth of a second of reading time.
  static constexpr int kPicturesPerSecond = 400;
  // A picture's read took `us` microseconds; the threads the pool wants now.
  int Took(int64_t us);

 private:
  std::atomic<int64_t> average_us_{0};  // a running average, each read weighing an eighth
};

// How long a read waited on its disk: the time it took less what its thread spent on a core (libheif
// parsing a file, copies from the page cache) and waiting for one (other threads had the cores). A busy
// processor makes a read on a fast disk slow; that is no reason for more reading threads.
class DiskClock {
 public:
  DiskClock();
  // Microseconds since the clock was made, on the thread that made it. `processor_us`: what the read
  // knows went to the processor on this thread or another (libde265 decodes on a thread of its own);
  // the larger of that and the thread's own is left out.
  int64_t Us(int64_t processor_us = 0) const;

 private:
  int64_t start_ns_ = 0;
  int64_t busy_ns_ = 0;  // the thread's time on a core and in the run queue at the start
};

// The facts of files a cell's picture was read with (see StepRequest::fit), kept for a batch of facts
// that asks for them later, so that the file is not looked at twice. The oldest go past kMost.
class KnownFacts {
 public:
  void Note(const QString& path, const FileFacts& facts);
  // The facts noted for `path`, taken out.
  std::optional<FileFacts> Take(const QString& path);

 private:
  static constexpr qsizetype kMost = 512;
  std::mutex mutex_;
  QHash<QString, FileFacts> facts_;
  std::deque<QString> order_;
};

// The files read ahead of their decodes hold at most this much memory together; past it a file is
// read as it is decoded.
inline constexpr int64_t kMaxReadAheadBytes = 12LL << 20;

// What the decode service counts for tests and benchmarks, and the bytes its steps hold read ahead.
// Lives as long as the longest-running step; steps never see the service itself.
struct DecodeCounters {
  std::atomic<int> decodes{0};
  std::atomic<int> stopped{0};
  // What the files read ahead of their decodes hold together, across every step at once.
  const std::shared_ptr<ReadAheadBudget> read_ahead = std::make_shared<ReadAheadBudget>(kMaxReadAheadBytes);
  ReadingPace pace;
  std::atomic<bool> paced{true};  // false once the reading pool was given a size of its own
  KnownFacts known;
  // A read on `reading` took `us` microseconds: the pool is sized to the pace.
  void Took(WorkPool* reading, int64_t us);
};

// One request as its steps carry it, with where they run. The pools and the policy outlive every step.
struct StepRequest {
  QString path;
  PictureKind format = PictureKind::kUnknown;
  RequestKind kind = RequestKind::kScaled;
  QSize target;
  std::shared_ptr<DecodeCounters> counters;
  std::shared_ptr<const ThumbnailPolicy> thumbnails;  // null when the asker uses none
  WorkPool* decoding = nullptr;
  WorkPool* reading = nullptr;  // sized by the pace of its reads
  std::shared_ptr<TaskControl> control;
  // For a scaled picture whose size is not known yet: `target` is only a bound, and the picture is
  // shown at fit(its natural size); its facts are read on the way and answered with it.
  std::function<QSize(QSize natural)> fit;
  FileFacts facts;  // what the reading step found of the file, for `fit`
  // Posts the answer to the asker: called under the control's mutex while it is not cancelled.
  std::function<void(const DecodedPicture&, const FileFacts&)> answer;
};

// The first step of a request, in the reading pool, whose threads mostly wait on the disk: the facts,
// a thumbnail from the cache, or the file's bytes (ReadPicture). A picture to decode then goes on,
// with what was read, to a DecodingStep in the decoding pool, sized to the cores, whose threads never
// wait on a picture's disk (but for a file too large to be read ahead).
class ReadingStep : public WorkPool::Task {
 public:
  explicit ReadingStep(StepRequest request) : request_(std::move(request)) {}
  // Changed only while the step is out of its pool (taken back before it started).
  void set_target(QSize target) { request_.target = target; }
  std::function<void()> Run() override;

 private:
  StepRequest request_;
};

// The second step: the decode of what the ReadingStep read, the cell's picture and its thumbnail.
class DecodingStep : public WorkPool::Task {
 public:
  DecodingStep(StepRequest request, PictureRead read, std::optional<ThumbnailCache::Source> source);
  std::function<void()> Run() override;

 private:
  StepRequest request_;
  PictureRead read_;
  std::optional<ThumbnailCache::Source> source_;  // the file as the thumbnail cache names it
};

// The facts of many pictures, in the reading pool, answered together. On a slow disk a batch takes
// long: when work of a higher priority waits (the cells in view), it answers what it has and hands
// its thread over, the rest of it queued again.
class FactsBatchStep : public WorkPool::Task {
 public:
  // `last` is false for the part answered before the batch handed its thread over.
  using Answer = std::function<void(const QList<IdFacts>&, bool last)>;
  struct Context {
    FormatRule rule = FormatRule::kAllFormats;  // tells each file's decoder by its name
    std::shared_ptr<const ThumbnailPolicy> thumbnails;
    std::shared_ptr<DecodeCounters> counters;
    WorkPool* reading = nullptr;  // the pool the batch runs in
    int priority = 0;             // its priority there
  };
  FactsBatchStep(QList<QPair<int, QString>> pictures, Context context, std::shared_ptr<TaskControl> control,
                 Answer answer);
  std::function<void()> Run() override;

 private:
  const QList<QPair<int, QString>> pictures_;
  const Context context_;
  const std::shared_ptr<TaskControl> control_;
  const Answer answer_;
};

}  // namespace kadrion
