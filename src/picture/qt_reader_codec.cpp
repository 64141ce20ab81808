#include "picture/qt_reader_codec.h"

#include <QFile>
#include <QImageReader>
#include <optional>
#include <utility>

namespace kadrion {

namespace {

// The readers' own allocation limit, in megabytes, matching kMaxOutputPixels of 32-bit pixels.
constexpr int kReaderAllocationLimitMb = static_cast<int>((kMaxOutputPixels * 4 + (1 << 20) - 1) / (1 << 20));

void PrepareReader(QImageReader& reader) {
  // The extension alone decides the decoder; a GIF named .bmp does not open as a bitmap.
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kReaderAllocationLimitMb);
}

// Qt's readers say "Unknown error" for most damage, including sizes they refuse themselves.
PictureFailure ReaderError() { return PictureFailure{PictureFailureReason::kDamaged}; }

// The header's size checked against the limits; the reason goes to *failure.
std::optional<QSize> ReaderSize(QImageReader& reader, PictureFailure* failure) {
  const QSize size = reader.canRead() ? reader.size() : QSize();
  if (!size.isValid()) {
    *failure = ReaderError();
    return std::nullopt;
  }
  *failure = CheckOutputSize(size.width(), size.height());
  if (failure->failed()) return std::nullopt;
  return size;
}

// Qt's BMP reader stops at the first short read and still reports success, leaving the rows it never
// read uninitialised: whatever was in memory would be shown as the picture. Read unbuffered, every read
// is one the reader asked for, and a short one means the file ended before the picture did.
// A read refused because the decode was cancelled makes the reader give up part-way.
class EndWatchingFile : public QFile {
 public:
  explicit EndWatchingFile(const CancelCheck& cancelled) : cancelled_(cancelled) {}
  bool ended_early() const { return ended_early_; }
  bool stopped() const { return stopped_; }

 protected:
  qint64 readData(char* data, qint64 max_size) override {
    if (stopped_ || (cancelled_ && cancelled_())) {
      stopped_ = true;
      return -1;
    }
    const qint64 read = QFile::readData(data, max_size);
    if (read < max_size) ended_early_ = true;
    return read;
  }

 private:
  const CancelCheck& cancelled_;
  bool ended_early_ = false;
  bool stopped_ = false;
};

// `file` reads the open file `fd` from its start (`fd` stays open), or says why it cannot.
PictureFailure OpenFile(QFile& file, int fd, QIODevice::OpenMode mode) {
  PictureFailure failure;
  FileHandle own = FromStart(fd, failure);
  if (!own) return failure;
  if (!file.open(own.get(), mode, QFileDevice::AutoCloseHandle)) return CannotOpen(EIO);
  own.Release();
  return {};
}

}  // namespace

void QtReaderCodec::Probe(int fd, FileFacts& facts) const {
  QFile file;
  facts.failure = OpenFile(file, fd, QIODevice::ReadOnly);
  if (facts.failure.failed()) return;
  QImageReader reader(&file, format_);
  PrepareReader(reader);
  const std::optional<QSize> size = ReaderSize(reader, &facts.failure);
  facts.natural_size = size.value_or(QSize());
  if (!size || trait_ != kFrames) return;
  QFile frames;
  if (OpenFile(frames, fd, QIODevice::ReadOnly).failed()) return;
  QImageReader counter(&frames, format_);
  PrepareReader(counter);
  facts.animated = counter.imageCount() > 1;
}

DecodeResult QtReaderCodec::Decode(const PictureInput& input, const DecodeAsk& ask) const {
  DecodeResult result;
  EndWatchingFile file(ask.cancelled);
  // Only the BMP reader needs watching; the GIF reader reads ahead in chunks and fills what it
  // could not decode with the background.
  const QIODevice::OpenMode mode =
      trait_ == kWatchEnd ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly;
  result.failure = OpenFile(file, input.fd, mode);
  if (result.failure.failed()) return result;
  QImageReader reader(&file, format_);
  PrepareReader(reader);
  PictureFailure failure;
  const std::optional<QSize> size = ReaderSize(reader, &failure);
  QImage image;
  const bool read = size && reader.read(&image);
  // A reader whose reads were refused reports damage of its own; the refusal is the reason.
  if (file.stopped()) {
    result.failure = PictureFailure{PictureFailureReason::kCancelled};
    return result;
  }
  if (!size) {
    result.failure = failure;
    return result;
  }
  result.natural_size = *size;
  if (!read || image.isNull()) {
    result.failure = ReaderError();
    return result;
  }
  if (trait_ == kWatchEnd && file.ended_early()) {
    result.failure = PictureFailure{PictureFailureReason::kEndsEarly};
    return result;
  }
  // The header's size was checked; the frame read must be no larger (a GIF frame may be placed
  // anywhere on its screen, but Qt gives the whole screen).
  result.failure = CheckOutputSize(image.width(), image.height());
  if (result.failure.failed()) return result;
  result.natural_size = image.size();
  result.image =
      image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  ConvertToSrgb(result.image, image.colorSpace());
  if (result.image.isNull())
    result.failure = SizeFailure(PictureFailureReason::kNoMemory, image.width(), image.height());
  return result;
}

}  // namespace kadrion
