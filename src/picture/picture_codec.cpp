/*
 * Holds the base codec's default read-ahead and visit, the map from picture kind to its one codec,
 * and helpers every codec shares: size checks, failure reasons, a rewound descriptor, reads and
 * colour conversion. Visit probes first and only then asks for a read, since the ask depends on
 * the natural size found.
 */
#include "picture/picture_codec.h"

#include <unistd.h>

#include <cerrno>

#include "picture/heif_codec.h"
#include "picture/jpeg_codec.h"
#include "picture/qt_reader_codec.h"

namespace kadrion {

PictureRead PictureCodec::ReadAhead(int, int64_t, const DecodeAsk&,
                                    const std::shared_ptr<ReadAheadBudget>&) const {
  // An empty read with no preview, no bytes and no result, so the decode later reads the file
  // itself.
  return {};
}

PictureRead PictureCodec::Visit(int fd, FileFacts& facts,
                                const std::function<DecodeAsk(QSize natural)>& ask_for,
                                const std::shared_ptr<ReadAheadBudget>& budget) const {
  Probe(fd, facts);
  if (facts.failure.failed()) return {};
  // ask_for runs only after a successful probe, so it always gets the probed natural size.
  const DecodeAsk ask = ask_for(facts.natural_size);
  return ReadsAhead() ? ReadAhead(fd, facts.bytes, ask, budget) : PictureRead{};
}

const PictureCodec* CodecFor(PictureKind format) {
  // Function-local statics are built once, on first call, and that initialisation is thread-safe
  // in C++11, so every thread gets the same objects.
  static const JpegCodec jpeg;
  static const QtReaderCodec bmp("bmp", QtReaderCodec::kWatchEnd);
  static const QtReaderCodec gif("gif", QtReaderCodec::kFrames);
  static const QtReaderCodec png("png", QtReaderCodec::kOneFrame);
  static const QtReaderCodec webp("webp", QtReaderCodec::kFrames);
  static const QtReaderCodec tiff("tiff", QtReaderCodec::kOneFrame);
  static const HeifCodec heif;
  switch (format) {
    case PictureKind::kJpeg:
      return &jpeg;
    case PictureKind::kBmp:
      return &bmp;
    case PictureKind::kGif:
      return &gif;
    case PictureKind::kPng:
      return &png;
    case PictureKind::kWebp:
      return &webp;
    case PictureKind::kTiff:
      return &tiff;
    case PictureKind::kHeic:
    // HEIC and AVIF are served by the same codec.
    case PictureKind::kAvif:
      return &heif;
    case PictureKind::kUnknown:
      break;
  }
  return nullptr;
}

PictureFailure SizeFailure(PictureFailureReason reason, qint64 width, qint64 height) {
  PictureFailure failure{reason};
  failure.width = width;
  failure.height = height;
  return failure;
}

PictureFailure CheckOutputSize(qint64 width, qint64 height) {
  // Sides of zero or less fail as kNoPixels before any limit is checked. For example, 0×100 is
  // kNoPixels, not kTooLarge.
  if (width <= 0 || height <= 0) return SizeFailure(PictureFailureReason::kNoPixels, width, height);
  if (width > kMaxOutputSide || height > kMaxOutputSide || width * height > kMaxOutputPixels)
    return SizeFailure(PictureFailureReason::kTooLarge, width, height);
  return {};
}

PictureFailure CannotOpen(int error) {
  PictureFailure failure{PictureFailureReason::kCannotOpen};
  failure.system_error = error;
  return failure;
}

FileHandle FromStart(int fd, PictureFailure& failure) {
  // The shared file offset is rewound first, and the dup shares that offset, so the new descriptor
  // starts at 0. If either call fails, its errno becomes the reason.
  FileHandle own(::lseek(fd, 0, SEEK_SET) == 0 ? ::dup(fd) : -1);
  if (!own) failure = CannotOpen(errno);
  return own;
}

int64_t ReadInto(int fd, int64_t offset, char* into, int64_t count) {
  int64_t have = 0;
  while (have < count) {
    const ssize_t got =
        ::pread(fd, into + have, static_cast<size_t>(count - have), static_cast<off_t>(offset + have));
    // A read interrupted by a signal is retried. An error or end of file ends the loop, returning
    // the bytes read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += got;
  }
  return have;
}

void ConvertToSrgb(QImage& image, const QColorSpace& space) {
  // Does nothing for a null image, a missing or unusable profile, or one that is already sRGB.
  if (image.isNull() || !space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return;
  // The profile is attached first so convertToColorSpace knows what it converts from.
  image.setColorSpace(space);
  image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
}

}  // namespace kadrion
