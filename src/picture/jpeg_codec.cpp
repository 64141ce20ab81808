#include "picture/jpeg_codec.h"

#include <fcntl.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "picture/jpeg_decompress.h"

namespace kadrion {

namespace {

using Reason = PictureFailureReason;

// A header read ahead of its decode grows by at least this much when its markers say it goes on.
constexpr int64_t kJpegHeadGrowth = 64 * 1024;
// A head read ahead is first read in one request of this size, as large as the kernel passes to a
// network file system at once: a camera's header with its preview nearly always fits, and on a
// network disk the round trip costs more than the bytes.
constexpr int64_t kJpegHeadRead = 128 * 1024;
// Past this a header is not read ahead: the decode reads it as it goes.
constexpr int64_t kMaxJpegHead = 1024 * 1024;

// The largest side of an embedded preview that is read; cameras store 160 x 120 or a little more.
constexpr int kMaxExifThumbnailSide = 1024;

// The camera's preview (a JPEG in the EXIF block, stored the same way round as the picture) when it
// is at least `wanted` large and shows the whole picture of `natural` size (a preview padded with
// bars to another shape does not); a null image otherwise.
QImage ExifThumbnail(const QByteArray& bytes, QSize natural, QSize wanted) {
  // A preview cut short would show grey where its end is missing: it must end with its end marker
  // (cameras may pad it with zeros).
  qsizetype end = bytes.size();
  while (end > 0 && bytes[end - 1] == '\0') --end;
  if (end < 4 || bytes[end - 2] != '\xFF' || bytes[end - 1] != '\xD9') return {};
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, "jpeg");
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  // No allocation limit is set here: QImageReader has one for the whole process, and 16 MB would
  // make every other reader (an animation, a cached thumbnail) refuse a large picture. The
  // preview's size is checked below before anything is decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || size.width() > kMaxExifThumbnailSide ||
      size.height() > kMaxExifThumbnailSide || size.width() > natural.width() ||
      size.height() > natural.height() || size.width() < wanted.width() || size.height() < wanted.height()) {
    return {};
  }
  // Within 1% of the picture's proportions.
  const qint64 cross = qint64(size.width()) * natural.height() - qint64(size.height()) * natural.width();
  if (std::llabs(cross) * 100 > qint64(size.width()) * natural.height()) return {};
  QImage image;
  if (!reader.read(&image) || image.size() != size) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

// `least`: the smallest preview that serves (see DecodePicture). With `preview_missed`, only the
// preview is looked at: it is set, and nothing is returned, when the preview does not serve.
DecodeResult DecodeJpeg(const PictureInput& input, QSize wanted, QSize least, const CancelCheck& cancelled,
                        bool thumbnail_allowed = true, bool* preview_missed = nullptr) {
  JpegJob job;
  job.wanted = wanted;
  job.cancelled = cancelled;
  job.thumbnail_allowed = thumbnail_allowed && least.isValid() && !least.isEmpty() &&
                          std::max(least.width(), least.height()) <= kMaxExifThumbnailSide;
  job.preview_only = preview_missed != nullptr;
  // When the preview does not serve: said, or the picture decoded instead.
  const auto without_preview = [&]() -> DecodeResult {
    if (preview_missed == nullptr) return DecodeJpeg(input, wanted, least, cancelled, false);
    *preview_missed = true;
    return {};
  };
  DecodeResult result;
  const PictureFailure failure = RunJpegJob(job, input);
  if (preview_missed != nullptr && (failure.failed() || !job.stopped_for_thumbnail)) return without_preview();
  result.natural_size = UprightSize(job.natural, job.orientation);
  const QColorSpace space = job.rgb_source && !job.icc_profile.isEmpty()
                                ? QColorSpace::fromIccProfile(job.icc_profile)
                                : QColorSpace();
  if (!failure.failed() && job.stopped_for_thumbnail) {
    QImage preview = ExifThumbnail(job.exif.thumbnail, job.natural, UprightSize(least, job.orientation));
    if (preview.isNull()) return without_preview();
    // The camera stores its preview in the picture's colours.
    ConvertToSrgb(preview, space);
    result.image = Upright(preview, job.orientation);
    if (result.image.isNull()) return without_preview();
    return result;
  }
  if (failure.failed()) {
    result.failure = failure;
    return result;
  }
  ConvertToSrgb(job.image, space);
  result.image = Upright(job.image, job.orientation);
  if (result.image.isNull()) {
    result.failure =
        SizeFailure(Reason::kNoMemory, result.natural_size.width(), result.natural_size.height());
    return result;
  }
  job.image = QImage();
  if (job.err.warned) result.warning = QString::fromLocal8Bit(job.err.warning);
  return result;
}

QByteArray ReadAt(int fd, int64_t offset, int64_t count) {
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  bytes.truncate(static_cast<qsizetype>(ReadInto(fd, offset, bytes.data(), count)));
  return bytes;
}

// How many bytes from the start of a JPEG its segments up to the first scan's header take, as far
// as `head` shows them: more than `head` holds when they go on beyond it, and no more than it holds
// when they end in it or are not a JPEG's (the decoder says why).
int64_t JpegHeadNeeds(const QByteArray& head) {
  const auto byte = [&head](int64_t at) {
    return static_cast<unsigned char>(head[static_cast<qsizetype>(at)]);
  };
  const int64_t size = head.size();
  if (size < 2 || byte(0) != 0xFF || byte(1) != 0xD8) return size;
  int64_t at = 2;
  while (true) {
    if (at + 4 > size) return at + 4;
    if (byte(at) != 0xFF) return size;
    const unsigned char marker = byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const int64_t end = at + 2 + (int64_t{byte(at + 2)} << 8 | byte(at + 3));
    if (marker == 0xDA) return end;  // the first scan's header: the data follows
    if (marker == 0xD9 || end > kMaxJpegHead) return size;
    at = end;
  }
}

}  // namespace

void JpegCodec::Probe(int fd, FileFacts& facts) const {
  JpegJob job;
  job.probe_only = true;
  facts.failure = RunJpegJob(job, PictureInput{fd});
  if (!facts.failure.failed()) facts.natural_size = UprightSize(job.natural, job.orientation);
}

DecodeResult JpegCodec::Decode(const PictureInput& input, const DecodeAsk& ask) const {
  // The preview of bytes read ahead was looked at then (see ReadAhead).
  return DecodeJpeg(input, ask.wanted, ask.least, ask.cancelled, input.bytes == nullptr);
}

PictureRead JpegCodec::ReadAhead(int fd, int64_t bytes, const DecodeAsk& ask,
                                 const std::shared_ptr<ReadAheadBudget>& budget) const {
  PictureRead read;
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  QByteArray head = ReadAt(fd, 0, std::min<int64_t>(bytes, kJpegHeadRead));
  if (head.isEmpty()) return read;
  // The segments before the picture's data, all of them, in as few requests as they allow.
  for (int64_t needed = JpegHeadNeeds(head); needed > head.size() && needed <= kMaxJpegHead;
       needed = JpegHeadNeeds(head)) {
    const int64_t more =
        std::min<int64_t>(std::max<int64_t>(needed - head.size(), kJpegHeadGrowth), bytes - head.size());
    if (more <= 0) break;
    const QByteArray next = ReadAt(fd, head.size(), more);
    if (next.size() != more) return read;  // changed or failing: read as it decodes
    head += next;
  }
  const auto keep = [&read, &budget](const QByteArray& bytes, int64_t size) {
    auto pages = std::make_unique<PictureRead::Pages>(static_cast<size_t>(size), budget);
    if (pages->size() != static_cast<size_t>(size)) return false;
    std::memcpy(pages->data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    read.bytes = std::move(pages);
    return true;
  };
  bool missed = false;
  DecodeResult preview = DecodeJpeg(PictureInput{-1, head.constData(), static_cast<size_t>(head.size())},
                                    ask.wanted, ask.least, ask.cancelled, true, &missed);
  if (!missed) {
    read.result = std::move(preview);
    return read;
  }
  if (head.size() == bytes) {
    keep(head, head.size());
    return read;
  }
  if (ask.cancelled && ask.cancelled()) return read;
  // The rest in one request: the system reads a large request ahead in parallel.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!keep(head, bytes)) return read;
  const int64_t rest = bytes - head.size();
  if (ReadInto(fd, head.size(), read.bytes->data() + head.size(), rest) != rest)
    read.bytes.reset();  // changed or failing: read as it decodes
  return read;
}

}  // namespace kadrion
