#pragma once

// What the picture fuzzers share: the bytes saved under a picture's name and fed through the probe,
// the decoder (at a thumbnail size and, for small pictures, at full size) and the nearest-neighbour
// scaler, with the checks every outcome must pass.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/picture_formats.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"

namespace kadrion::fuzzing {

// Full-size decodes are limited to small pictures, and thumbnails to moderate ones: larger sizes take
// the same paths with bigger numbers, and only cost time.
constexpr qint64 kFullDecodePixels = 1'000'000;
constexpr qint64 kThumbnailDecodePixels = 4'000'000;

// Says which property failed before stopping, so that a finding names its rule.
inline void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "property failed at picture_fuzzing.h:%d\n", line);
  std::abort();
}
#define Check(condition) ::kadrion::fuzzing::CheckAt((condition), __LINE__)

inline void CheckResult(const DecodeResult& result, QSize wanted) {
  if (!result.ok()) {
    Check(result.failure.failed());
    Check(result.image.isNull());
    return;
  }
  const QImage& image = result.image;
  Check(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
  Check(image.width() > 0 && image.height() > 0);
  Check(image.width() <= kMaxOutputSide && image.height() <= kMaxOutputSide);
  Check(qint64(image.width()) * image.height() <= kMaxOutputPixels);
  Check(image.width() <= result.natural_size.width() && image.height() <= result.natural_size.height());
  if (wanted.isValid()) {
    Check(image.width() >= std::min(wanted.width(), result.natural_size.width()));
    Check(image.height() >= std::min(wanted.height(), result.natural_size.height()));
  }
  QImage scaled;
  Check(ScaleBitmapNearest(scaled, image, 15, 15));
  Check(scaled.size() == QSize(16, 16));
}

// `bytes` saved as `path` (whose name says the decoder), probed and decoded.
inline void FuzzAs(const QString& path, const QByteArray& bytes) {
  {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(bytes) == bytes.size());
  }
  PictureFailure failure;
  const std::optional<QSize> probed = ProbePictureSize(path, &failure);
  Check(probed.has_value() == !failure.failed());
  if (!probed) return;
  Check(probed->width() > 0 && probed->height() > 0);
  const qint64 pixels = qint64(probed->width()) * probed->height();
  if (pixels <= kThumbnailDecodePixels) {
    const QSize wanted(24, 18);
    CheckResult(DecodePicture(path, KindOf(path), wanted, {}, wanted), wanted);
  }
  if (pixels <= kFullDecodePixels) CheckResult(DecodePicture(path), QSize());
  if (MayAnimate(KindOf(path))) static_cast<void>(ReadFileFacts(path, KindOf(path)).animated);
}

// `bytes` as a file of every format of the table that `family` decodes.
inline void FuzzFamily(PictureFamily family, const QByteArray& bytes) {
  static QTemporaryDir dir;
  for (const PictureFormatInfo& info : PictureFormats()) {
    if (info.family != family) continue;
    FuzzAs(
        dir.filePath(QStringLiteral("input.") + QString::fromLatin1(info.suffixes.front().data(),
                                                                    qsizetype(info.suffixes.front().size()))),
        bytes);
  }
}

}  // namespace kadrion::fuzzing
