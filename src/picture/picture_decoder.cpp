/*
 * Turns a path into decode work. OpenPicture opens the file once, records existence, size, mtime
 * or a failure, and hands on the descriptor only when a codec can decode it. The entry points
 * build on that: facts through Probe, a full decode, a read ahead that DecodeRead finishes later,
 * or VisitPicture, which probes and reads ahead from one opening. Read-ahead bytes live in
 * anonymous mapped pages charged against a shared ReadAheadBudget.
 */
#include "picture/picture_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <QFile>
#include <algorithm>
#include <filesystem>

#include "common/file_handle.h"
#include "common/path_text_qt.h"
#include "common/picture_formats.h"
#include "picture/picture_codec.h"

namespace kadrion {

namespace {

using Reason = PictureFailureReason;

// A picture file opened for reading, with its facts so far; not open when `facts` says it cannot be
// read. The only place a picture file's kind and size are looked at: the file is opened once and
// looked at through its descriptor, since on a network disk every look up of a path costs a round
// trip.
struct PictureFile {
  // Holds a descriptor only for a regular, non-empty file whose kind has a codec.
  FileHandle handle;
  FileFacts facts;
  int64_t mtime = 0;  // seconds since the epoch
};

PictureFile OpenPicture(const QString& path, PictureKind kind) {
  PictureFile file;
  FileFacts& facts = file.facts;
  // The open itself never blocks: a FIFO or a device named like a picture would block or never end.
  OpenedFile opened = OpenRegularForReading(std::filesystem::path(QFile::encodeName(path).toStdString()));
  // Only a missing file or a missing directory on the path counts as absent. Other errors, such as
  // a denied permission, still mean the file exists and fall to CannotOpen below.
  facts.exists = opened.error != ENOENT && opened.error != ENOTDIR;
  if (!facts.exists) {
    facts.failure = PictureFailure{Reason::kMissing};
    return file;
  }
  if (opened.error == kNotRegularFile) {
    facts.failure = PictureFailure{Reason::kNotAFile};
    return file;
  }
  if (opened.error != 0) {
    facts.failure = CannotOpen(opened.error);
    return file;
  }
  facts.bytes = static_cast<int64_t>(opened.info.st_size);
  file.mtime = static_cast<int64_t>(opened.info.st_mtime);
  // An empty file is reported before an unknown kind. On either failure the descriptor is not kept
  // and closes with opened.
  if (facts.bytes == 0)
    facts.failure = PictureFailure{Reason::kEmpty};
  else if (CodecFor(kind) == nullptr)
    facts.failure = PictureFailure{Reason::kUnknownType};
  else
    file.handle = std::move(opened.file);
  return file;
}

// What the kernel passes a network file system in one read.
constexpr off_t kVisitHeadBytes = 128 * 1024;

DecodeAsk AskFor(QSize wanted, QSize least, const CancelCheck& cancelled) {
  // An unusable least falls back to wanted, and so does any least when wanted asks for full size.
  // For example, wanted 0×0 with least 200×200 gives least 0×0.
  if (!least.isValid() || least.isEmpty() || !wanted.isValid() || wanted.isEmpty()) least = wanted;
  return DecodeAsk{wanted, least, cancelled};
}

// The decoder's kind of a format of the table.
PictureKind KindOfFormat(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg:
      return PictureKind::kJpeg;
    case PictureFormat::kBmp:
      return PictureKind::kBmp;
    case PictureFormat::kGif:
      return PictureKind::kGif;
    case PictureFormat::kPng:
      return PictureKind::kPng;
    case PictureFormat::kWebp:
      return PictureKind::kWebp;
    case PictureFormat::kHeic:
      return PictureKind::kHeic;
    case PictureFormat::kAvif:
      return PictureKind::kAvif;
    case PictureFormat::kTiff:
      return PictureKind::kTiff;
  }
  return PictureKind::kUnknown;
}

}  // namespace

PictureKind KindOf(const QString& path, FormatRule rule) {
  const std::string name = path.toStdString();
  const PictureFormatInfo* info = FormatOf(name, rule);
  // A name the chosen rule does not know is tried again under kClassic.
  if (info == nullptr) info = FormatOf(name, FormatRule::kClassic);
  if (info == nullptr && (path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
                          path.endsWith(QLatin1String(".jpe"), Qt::CaseInsensitive))) {
    return PictureKind::kJpeg;
  }
  if (info == nullptr) return PictureKind::kUnknown;
  return KindOfFormat(info->format);
}

bool MayAnimate(PictureKind kind) {
  const auto formats = PictureFormats();
  return std::any_of(formats.begin(), formats.end(), [kind](const PictureFormatInfo& info) {
    return info.may_animate && KindOfFormat(info.format) == kind;
  });
}

std::optional<QSize> ProbePictureSize(const QString& path, PictureFailure* failure) {
  return ProbePictureSize(path, KindOf(path), failure);
}

std::optional<QSize> ProbePictureSize(const QString& path, PictureKind kind, PictureFailure* failure) {
  const FileFacts facts = ReadFileFacts(path, kind);
  if (failure != nullptr) *failure = facts.failure;
  if (facts.failure.failed()) return std::nullopt;
  return facts.natural_size;
}

FileFacts ReadFileFacts(const QString& path) { return ReadFileFacts(path, KindOf(path)); }

FileFacts ReadFileFacts(const QString& path, PictureKind kind) {
  PictureFile file = OpenPicture(path, kind);
  FileFacts& facts = file.facts;
  // Probe runs only when opening found no failure, so it always gets an open file of a kind with a
  // codec.
  if (!facts.failure.failed()) CodecFor(kind)->Probe(file.handle.get(), facts);
  return facts;
}

DecodeResult DecodePicture(const QString& path, QSize wanted) {
  return DecodePicture(path, KindOf(path), wanted);
}

DecodeResult DecodePicture(const QString& path, PictureKind kind, QSize wanted, const CancelCheck& cancelled,
                           QSize least) {
  const PictureFile file = OpenPicture(path, kind);
  if (file.facts.failure.failed()) {
    DecodeResult result;
    result.failure = file.facts.failure;
    return result;
  }
  // The descriptor belongs to file and closes when this returns, so the codec may use it only
  // during Decode.
  return CodecFor(kind)->Decode(PictureInput{file.handle.get()}, AskFor(wanted, least, cancelled));
}

bool ReadAheadBudget::Take(int64_t bytes) {
  int64_t held = held_.load();
  // A failed exchange reloads held, and the limit is checked again against the new total.
  // Concurrent takers therefore cannot together push held_ past limit_.
  do {
    if (held + bytes > limit_) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

PictureRead::Pages::Pages(size_t size, std::shared_ptr<ReadAheadBudget> budget) {
  // A size of zero maps nothing and charges nothing.
  if (size == 0) return;
  // The budget is charged before mapping and given back if mapping fails, so only pages that exist
  // stay counted. Without a budget, the pages are charged to nothing.
  if (budget && !budget->Take(static_cast<int64_t>(size))) return;
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    if (budget) budget->Give(static_cast<int64_t>(size));
    return;
  }
  pages_ = pages;
  size_ = size;
  budget_ = std::move(budget);
}

PictureRead::Pages::~Pages() {
  if (pages_ == nullptr) return;
  ::munmap(pages_, size_);
  if (budget_) budget_->Give(static_cast<int64_t>(size_));
}

PictureRead ReadPicture(const QString& path, PictureKind kind, QSize wanted, QSize least,
                        const CancelCheck& cancelled, const std::shared_ptr<ReadAheadBudget>& budget) {
  const PictureCodec* codec = CodecFor(kind);
  // Codecs that do not read ahead return an empty read, and DecodeRead then decodes from the path.
  if (codec == nullptr || !codec->ReadsAhead()) return {};
  const PictureFile file = OpenPicture(path, kind);
  // The failure is returned as a ready result, so DecodeRead gives it back without opening the
  // file again.
  if (file.facts.failure.failed()) {
    PictureRead read;
    read.result.emplace();
    read.result->failure = file.facts.failure;
    return read;
  }
  PictureRead read =
      codec->ReadAhead(file.handle.get(), file.facts.bytes, AskFor(wanted, least, cancelled), budget);
  read.mtime = file.mtime;
  read.file_bytes = file.facts.bytes;
  return read;
}

bool VisitsOnce(PictureKind kind) {
  const PictureCodec* codec = CodecFor(kind);
  return codec != nullptr && codec->ReadsAhead() && !MayAnimate(kind);
}

PictureRead VisitPicture(const QString& path, PictureKind kind,
                         const std::function<DecodeSizes(QSize natural)>& sizes, const CancelCheck& cancelled,
                         const std::shared_ptr<ReadAheadBudget>& budget, FileFacts& facts) {
  PictureFile file = OpenPicture(path, kind);
  facts = file.facts;
  PictureRead read;
  const PictureCodec* codec = CodecFor(kind);
  if (!facts.failure.failed() && codec != nullptr) {
    // The head in one request, as large as the kernel passes at once: the header read for the facts
    // and the read ahead after it find it there instead of asking the disk piece by piece.
    posix_fadvise(file.handle.get(), 0, kVisitHeadBytes, POSIX_FADV_WILLNEED);
    // facts is passed by reference, so the probe inside Visit fills in the caller's facts. The
    // lambda turns the caller's sizes into an ask carrying the same cancel check.
    read = codec->Visit(
        file.handle.get(), facts,
        [&sizes, &cancelled](QSize natural) {
          const DecodeSizes decode = sizes(natural);
          return AskFor(decode.wanted, decode.least, cancelled);
        },
        budget);
  }
  // A failure from opening or probing discards whatever Visit returned and reports only that
  // failure.
  if (facts.failure.failed() || codec == nullptr) {
    read = PictureRead{};
    read.result.emplace();
    read.result->failure = facts.failure;
    return read;
  }
  read.mtime = file.mtime;
  read.file_bytes = facts.bytes;
  return read;
}

DecodeResult DecodeRead(const QString& path, PictureKind kind, const PictureRead& read, QSize wanted,
                        const CancelCheck& cancelled, QSize least) {
  // A ready result is returned as it is. Without read-ahead bytes the file is decoded from its
  // path; otherwise the codec decodes from memory, with fd -1.
  if (read.result) return *read.result;
  if (!read.bytes) return DecodePicture(path, kind, wanted, cancelled, least);
  return CodecFor(kind)->Decode(PictureInput{-1, read.bytes->data(), read.bytes->size()},
                                AskFor(wanted, least, cancelled));
}

bool IsAnimatedGif(const QString& path) { return ReadFileFacts(path, PictureKind::kGif).animated; }

QImage StretchSmooth(const QImage& image, QSize bounds) {
  // Ignoring the aspect ratio fills the bounds exactly, so 400×300 into 100×100 gives 100×100.
  if (bounds.isEmpty() || image.isNull()) return {};
  if (image.size() == bounds) return image;
  return image.scaled(bounds, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace kadrion
