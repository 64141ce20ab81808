#include "picture/decode_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <mutex>

#include "picture/thumbnail_policy.h"

namespace kadrion {

namespace {

// Answers the asker under the rule of TaskControl.
void Answer(const StepRequest& request, const DecodedPicture& result, const FileFacts& facts) {
  const std::lock_guard<std::mutex> lock(request.control->mutex);
  if (!request.control->Cancelled()) request.answer(result, facts);
}

CancelCheck CancelledBy(const std::shared_ptr<TaskControl>& control) {
  return [control] { return control->Cancelled(); };
}

// The size a scaled picture is decoded at: grown where its thumbnail is made too. A full-size one at
// its natural size.
QSize DecodeSize(const StepRequest& request, bool makes_thumbnail) {
  if (request.kind == RequestKind::kFull) return QSize();
  return makes_thumbnail ? ThumbnailPolicy::DecodeSize(request.target) : request.target;
}

// A camera's preview as large as the cell serves even where the thumbnail would want more: on a slow
// disk that is the head of the file instead of all of it.
QSize LeastSize(const StepRequest& request) {
  return request.kind == RequestKind::kFull ? QSize() : request.target;
}

}  // namespace

// ---- ReadingPace ----

int ReadingPace::Took(int64_t us) {
  int64_t average = average_us_.load();
  // Racing reads may lose a sample: an average is all that is wanted.
  average = average == 0 ? us : average + (us - average) / 8;
  average_us_.store(average);
  const int64_t wanted = (average * kPicturesPerSecond + 999'999) / 1'000'000;
  return static_cast<int>(std::clamp<int64_t>(wanted, kFewestThreads, kMostThreads));
}

// ---- DiskClock ----

namespace {

int64_t NowNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The calling thread's nanoseconds on a core and waiting in the run queue for one, from the kernel's
// scheduler statistics ("<on a core> <waiting> <times run>"); without them, its time on a core alone.
int64_t ThreadBusyNs() {
  const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::array<char, 96> text{};
    const ssize_t got = read(fd, text.data(), text.size() - 1);
    close(fd);
    int64_t on_core = 0;
    int64_t waiting = 0;
    const char* const end = text.data() + std::max<ssize_t>(got, 0);
    const auto first = std::from_chars(text.data(), end, on_core);
    if (first.ec == std::errc() && first.ptr < end && *first.ptr == ' ') {
      const auto second = std::from_chars(first.ptr + 1, end, waiting);
      if (second.ec == std::errc() && on_core >= 0 && waiting >= 0) return on_core + waiting;
    }
  }
  return NowNs(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace

DiskClock::DiskClock() : start_ns_(NowNs(CLOCK_MONOTONIC)), busy_ns_(ThreadBusyNs()) {}

int64_t DiskClock::Us(int64_t processor_us) const {
  const int64_t elapsed = NowNs(CLOCK_MONOTONIC) - start_ns_;
  const int64_t busy = std::max(ThreadBusyNs() - busy_ns_, processor_us * 1000);
  return std::max<int64_t>(0, elapsed - busy) / 1000;
}

// ---- KnownFacts ----

void KnownFacts::Note(const QString& path, const FileFacts& facts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!facts_.contains(path)) {
    if (facts_.size() >= kMost) {
      facts_.remove(order_.front());
      order_.pop_front();
    }
    order_.push_back(path);
  }
  facts_.insert(path, facts);
}

std::optional<FileFacts> KnownFacts::Take(const QString& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = facts_.find(path);
  if (it == facts_.end()) return std::nullopt;
  FileFacts facts = *it;
  facts_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), path));
  return facts;
}

void DecodeCounters::Took(WorkPool* reading, int64_t us) {
  const int threads = pace.Took(us);
  if (paced.load() && reading != nullptr && threads != reading->MaxThreads()) reading->SetMaxThreads(threads);
}

// ---- ReadingStep ----

std::function<void()> ReadingStep::Run() {
  StepRequest& request = request_;
  if (request.control->Cancelled()) return {};
  if (request.kind == RequestKind::kFacts) {
    Answer(request, {},
           request.thumbnails ? request.thumbnails->ReadFacts(request.path, request.format)
                              : ReadFileFacts(request.path, request.format));
    return {};
  }
  std::optional<ThumbnailCache::Source> source;
  // The thumbnail made as the picture is decoded, for the cache.
  const bool makes_thumbnail =
      request.kind == RequestKind::kScaled && request.thumbnails && request.format != PictureKind::kUnknown;
  // A picture of a size not known yet whose file is not to be read (a thumbnail names its size) or
  // cannot be read in one visit: its facts first.
  bool visit = static_cast<bool>(request.fit);
  // How long the disk took to give the picture, its looks at the file included: a picture the cache
  // holds costs a look at its file, which paces the reading pool on a slow disk as a read does.
  const DiskClock took;
  if (visit &&
      (!VisitsOnce(request.format) || (makes_thumbnail && request.thumbnails->MayHold(request.path)))) {
    visit = false;
    request.facts = request.thumbnails ? request.thumbnails->ReadFacts(request.path, request.format)
                                       : ReadFileFacts(request.path, request.format);
    request.counters->known.Note(request.path, request.facts);
    if (!request.facts.failure.failed()) request.target = request.fit(request.facts.natural_size);
    if (request.facts.failure.failed() || request.target.isEmpty()) {
      Answer(request, DecodedPicture{QImage(), QSize(), true}, request.facts);
      return {};
    }
  }
  if (makes_thumbnail && !visit) {
    if (const std::optional<DecodedPicture> found =
            request.thumbnails->Find(request.path, request.format, request.target, source)) {
      request.counters->Took(request.reading, took.Us());
      Answer(request, *found, request.facts);
      return {};
    }
  }
  request.counters->decodes.fetch_add(1);
  PictureRead read;
  if (visit) {
    const auto sizes = [&request, makes_thumbnail](QSize natural) {
      request.target = request.fit(natural);
      return DecodeSizes{DecodeSize(request, makes_thumbnail), LeastSize(request)};
    };
    read = VisitPicture(request.path, request.format, sizes, CancelledBy(request.control),
                        request.counters->read_ahead, request.facts);
    request.counters->known.Note(request.path, request.facts);
  } else {
    read = ReadPicture(request.path, request.format, DecodeSize(request, makes_thumbnail), LeastSize(request),
                       CancelledBy(request.control), request.counters->read_ahead);
  }
  request.counters->Took(request.reading, took.Us(read.decoding_us));
  if (makes_thumbnail && !source) {
    // The cache's key from the file as it was opened; a file read as it is decoded is looked at.
    if (read.mtime >= 0) {
      source = ThumbnailCache::SourceOf(request.path, read.mtime, read.file_bytes);
    } else if (!read.result) {
      source = ThumbnailCache::SourceOf(request.path);
    }
  }
  // Handed on once this step has let its thread go (see WorkPool::Task), at the priority the request
  // has by then.
  auto next = std::make_shared<std::unique_ptr<DecodingStep>>(
      std::make_unique<DecodingStep>(request, std::move(read), std::move(source)));
  return [next, counters = request.counters, control = request.control, decoding = request.decoding] {
    // Under the mutex: once a cancel returns (the service's death among them) nothing more starts.
    const std::lock_guard<std::mutex> lock(control->mutex);
    if (control->Cancelled()) {
      counters->stopped.fetch_add(1);
      return;
    }
    decoding->Start(control, std::move(*next), control->priority.load());
  };
}

// ---- DecodingStep ----

DecodingStep::DecodingStep(StepRequest request, PictureRead read,
                           std::optional<ThumbnailCache::Source> source)
    : request_(std::move(request)), read_(std::move(read)), source_(std::move(source)) {}

std::function<void()> DecodingStep::Run() {
  const StepRequest& request = request_;
  if (request.control->Cancelled()) {
    // A decode whose file was read is stopped before it ran.
    request.counters->stopped.fetch_add(1);
    return {};
  }
  const DecodeResult decoded =
      DecodeRead(request.path, request.format, read_, DecodeSize(request, source_.has_value()),
                 CancelledBy(request.control), LeastSize(request));
  read_ = PictureRead{};
  if (decoded.cancelled()) {
    request.counters->stopped.fetch_add(1);
    return {};
  }
  const QSize shown_at = request.kind == RequestKind::kFull ? QSize() : request.target;
  const DecodedPicture result =
      source_ ? request.thumbnails->Finish(decoded, shown_at, *source_, request.control->Cancelled())
              : Shown(decoded, shown_at);
  Answer(request, result, request.facts);
  return {};
}

// ---- FactsBatchStep ----

FactsBatchStep::FactsBatchStep(QList<QPair<int, QString>> pictures, Context context,
                               std::shared_ptr<TaskControl> control, Answer answer)
    : pictures_(std::move(pictures)),
      context_(std::move(context)),
      control_(std::move(control)),
      answer_(std::move(answer)) {}

std::function<void()> FactsBatchStep::Run() {
  QList<IdFacts> results;
  results.reserve(pictures_.size());
  qsizetype next = 0;
  for (; next < pictures_.size(); ++next) {
    if (control_->Cancelled()) return {};
    if (next > 0 && context_.reading->Awaited(context_.priority)) break;
    const auto& [id, path] = pictures_[next];
    if (const std::optional<FileFacts> known = context_.counters->known.Take(path)) {
      results.append({id, *known});
      continue;
    }
    const DiskClock disk;
    const PictureKind format = KindOf(path, context_.rule);
    results.append({id, context_.thumbnails ? context_.thumbnails->ReadFacts(path, format)
                                            : ReadFileFacts(path, format)});
    context_.counters->Took(context_.reading, disk.Us());
  }
  const bool last = next == pictures_.size();
  const std::lock_guard<std::mutex> lock(control_->mutex);
  if (control_->Cancelled()) return {};
  answer_(results, last);
  if (last) return {};
  // The rest queued again once this thread is free, behind the work that waits.
  auto rest = std::make_shared<std::unique_ptr<FactsBatchStep>>(
      std::make_unique<FactsBatchStep>(pictures_.mid(next), context_, control_, answer_));
  return [rest, control = control_, reading = context_.reading, priority = context_.priority] {
    const std::lock_guard<std::mutex> lock(control->mutex);
    if (!control->Cancelled()) reading->Start(control, std::move(*rest), priority);
  };
}

}  // namespace kadrion
