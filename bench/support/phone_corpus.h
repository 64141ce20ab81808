#pragma once

// The benchmarks' phone photos, made once from the camera-like JPEGs of photo_corpus.h and kept in
// the temporary folder between runs.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "picture/format_fixtures.h"
#include "support/photo_corpus.h"

namespace kadrion::bench {

// Phone photos: HEIC files of a phone's size with a thumbnail item, made from the corpus's JPEGs.
// Encoding a picture of this size takes x265 seconds even at its fastest, so only kDistinctHeic of
// them are encoded; the files of the album repeat them, each with a `free` box at its end that holds
// its number, so that no two files have the same bytes (nothing here decodes less for a repeated
// picture, and the thumbnail cache is keyed by the file's name). Quality 70 makes files of about
// 3 MB, as phones write them.
inline constexpr QSize kPhoneSize(4032, 3024);
inline constexpr int kPhoneThumbnailSide = 320;
inline constexpr int kPhoneQuality = 70;
inline constexpr int kDistinctHeic = 24;

inline QDir HeicFolder() { return QDir(QDir::temp().filePath(QStringLiteral("kadrion-bench-heic-v2"))); }

inline QString HeicPath(const QDir& folder, int index) {
  return folder.filePath(QStringLiteral("IMG_%1.HEIC").arg(index + 1, 4, 10, QLatin1Char('0')));
}

// A top-level `free` box of 16 bytes holding `index`, which every reader passes over.
inline QByteArray FreeBox(int index) {
  QByteArray box(
      "\0\0\0\x10"
      "free",
      8);
  box.append(QByteArray::number(index).rightJustified(8, '0').right(8));
  return box;
}

// Makes the phone photos missing from HeicFolder() (and the JPEGs they are made from).
inline bool MakeHeicCorpus(int count) {
  const QDir jpegs = CorpusFolder();
  const QDir folder = HeicFolder();
  if (!QDir().mkpath(jpegs.path()) || !MakeCorpus(jpegs, std::min(count, kDistinctHeic)) ||
      !QDir().mkpath(folder.path())) {
    return false;
  }
  std::atomic<int> made{0}, failed{0};
  std::vector<QByteArray> distinct(static_cast<size_t>(std::min(count, kDistinctHeic)));
  const auto missing = [&](int i) { return QFileInfo(HeicPath(folder, i)).size() <= 0; };
  {
    QThreadPool pool;
    for (int d = 0; d < static_cast<int>(distinct.size()); ++d) {
      bool wanted = false;
      for (int i = d; i < count && !wanted; i += kDistinctHeic) wanted = missing(i);
      if (!wanted) continue;
      pool.start([&, d] {
        const QImage photo =
            QImage(PhotoPath(jpegs, d)).scaled(kPhoneSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        test::HeifOptions options;
        options.thumbnail_side = kPhoneThumbnailSide;
        options.quality = kPhoneQuality;
        options.fast = true;  // how the file was encoded does not change how it decodes much
        distinct[static_cast<size_t>(d)] = photo.isNull() ? QByteArray() : test::EncodeHeif(photo, options);
      });
    }
    pool.waitForDone();
  }
  for (int i = 0; i < count; ++i) {
    if (!missing(i)) continue;
    const QByteArray& bytes = distinct[static_cast<size_t>(i % kDistinctHeic)];
    (!bytes.isEmpty() && WriteWhole(HeicPath(folder, i), bytes + FreeBox(i)) ? made : failed).fetch_add(1);
  }
  if (made > 0) std::fprintf(stderr, "made %d HEIC pictures\n", made.load());
  return failed == 0;
}

}  // namespace kadrion::bench
