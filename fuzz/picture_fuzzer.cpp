// Feeds arbitrary bytes, saved as a .jpg, a .bmp and a .gif file, through the picture probe, the
// decoder (at a thumbnail size and, for small pictures, at full size) and the nearest-neighbour scaler;
// and, read as an EXIF block, through the EXIF reader.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "picture/exif_orientation.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"

namespace {

// Full-size decodes are limited to small pictures, and thumbnails to moderate ones: larger sizes take
// the same paths with bigger numbers, and only cost time.
constexpr qint64 kFullDecodePixels = 1'000'000;
constexpr qint64 kThumbnailDecodePixels = 4'000'000;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckResult(const kadrion::DecodeResult& result, QSize wanted) {
  if (!result.ok()) {
    Check(result.failure.failed());
    Check(result.image.isNull());
    return;
  }
  const QImage& image = result.image;
  Check(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
  Check(image.width() > 0 && image.height() > 0);
  Check(image.width() <= kadrion::kMaxOutputSide && image.height() <= kadrion::kMaxOutputSide);
  Check(qint64(image.width()) * image.height() <= kadrion::kMaxOutputPixels);
  Check(image.width() <= result.natural_size.width() && image.height() <= result.natural_size.height());
  if (wanted.isValid()) {
    Check(image.width() >= std::min(wanted.width(), result.natural_size.width()));
    Check(image.height() >= std::min(wanted.height(), result.natural_size.height()));
  }
  QImage scaled;
  Check(kadrion::ScaleBitmapNearest(scaled, image, 15, 15));
  Check(scaled.size() == QSize(16, 16));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The GIF reader is a plugin; plugins are found through the application object.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const kadrion::ExifFacts exif = kadrion::ReadExif(data, size, true);
  Check(exif.orientation >= 1 && exif.orientation <= 8);
  Check(exif.thumbnail.size() <= static_cast<qsizetype>(size));
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const char* extension : {"jpg", "bmp", "gif"}) {
    const QString path = dir.filePath(QStringLiteral("input.") + QLatin1String(extension));
    {
      QFile file(path);
      Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      Check(file.write(bytes) == bytes.size());
    }
    kadrion::PictureFailure failure;
    const std::optional<QSize> probed = kadrion::ProbePictureSize(path, &failure);
    Check(probed.has_value() == !failure.failed());
    if (!probed) continue;
    Check(probed->width() > 0 && probed->height() > 0);
    const qint64 pixels = qint64(probed->width()) * probed->height();
    if (pixels <= kThumbnailDecodePixels) {
      const QSize wanted(24, 18);
      CheckResult(kadrion::DecodePicture(path, wanted), wanted);
    }
    if (pixels <= kFullDecodePixels) CheckResult(kadrion::DecodePicture(path), QSize());
    if (extension[0] == 'g') kadrion::IsAnimatedGif(path);
  }
  return 0;
}
