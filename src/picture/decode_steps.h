#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
// and a network disk answers each request late but many at once. The pool grows with the time a
// picture's read takes (so many reads in flight that kPicturesPerSecond arrive), up to kMostThreads,
// and shrinks back to kFewestThreads on a fast local disk. Fed by every read, on any thread.
class ReadingPace {
 public:
  static constexpr int kFewestThreads = 4;
  static constexpr int kMostThreads = 32;
  static constexpr int kPicturesPerSecond = 160;
  // A picture's read took `us` microseconds; the threads the pool wants now.
  int Took(int64_t us);

 private:
  std::atomic<int64_t> average_us_{0};  // a running average, each read weighing an eighth
};

// What the decode service counts for tests and benchmarks, and the bytes its steps hold read ahead.
// Lives as long as the longest-running step; steps never see the service itself.
struct DecodeCounters {
  std::atomic<int> decodes{0};
  std::atomic<int> stopped{0};
  std::atomic<int64_t> read_ahead_bytes{0};  // see kMaxReadAheadBytes
  ReadingPace pace;
  std::atomic<bool> paced{true};  // false once the reading pool was given a size of its own
};

// The files read ahead of their decodes hold at most this much memory together; past it a file is
// read as it is decoded.
inline constexpr int64_t kMaxReadAheadBytes = 12LL << 20;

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
  ~DecodingStep() override;
  DecodingStep(const DecodingStep&) = delete;
  DecodingStep& operator=(const DecodingStep&) = delete;
  std::function<void()> Run() override;

 private:
  StepRequest request_;
  PictureRead read_;
  std::optional<ThumbnailCache::Source> source_;  // the file as the thumbnail cache names it
};

// The facts of many pictures, in the reading pool, answered together.
class FactsBatchStep : public WorkPool::Task {
 public:
  using Answer = std::function<void(const QList<IdFacts>&)>;
  FactsBatchStep(QList<QPair<int, QString>> pictures, std::shared_ptr<const ThumbnailPolicy> thumbnails,
                 std::shared_ptr<TaskControl> control, Answer answer, FormatRule rule);
  std::function<void()> Run() override;

 private:
  const QList<QPair<int, QString>> pictures_;
  const FormatRule rule_;  // tells each file's decoder by its name
  const std::shared_ptr<const ThumbnailPolicy> thumbnails_;
  const std::shared_ptr<TaskControl> control_;
  const Answer answer_;
};

}  // namespace kadrion
