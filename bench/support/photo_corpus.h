#pragma once

// The benchmarks' camera-like pictures: photo-like JPEGs of 4000 x 3000 made once and kept in the
// temporary folder between runs. Every second one carries an Adobe RGB profile, as a camera set to
// that space writes it, so that the colour conversion is weighed with the decoding.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/fixtures.h"

namespace kadrion::bench {

inline constexpr int kPhotoWidth = 4000;
inline constexpr int kPhotoHeight = 3000;
inline constexpr int kPhotoQuality = 90;
inline constexpr float kPhotoNoise = 14.0f;          // amplitude of the sensor noise, in levels of 255
inline constexpr qint64 kMinPhotoBytes = 1'000'000;  // a smaller cached file is not one of ours: make it anew

// The folder the pictures are kept in.
inline QDir CorpusFolder(bool camera = false) {
  return QDir(QDir::temp().filePath(camera ? QStringLiteral("kadrion-bench-camera-v1")
                                           : QStringLiteral("kadrion-bench-corpus-v2")));
}

// A camera-like JPEG of `width` x `height`: a few soft colour blobs over a gradient, with per-pixel
// sensor noise so that the entropy-coded data is about as large as a real photograph's. The blobs
// are separable Gaussians (a row factor times a column factor), so a picture takes a fraction of a
// second to make. `icc_profile`, when not empty, is embedded.
inline QByteArray EncodePhoto(int width, int height, int seed, int quality = kPhotoQuality,
                              const QByteArray& icc_profile = {}) {
  std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr int kBlobs = 6;
  struct Blob {
    float r, g, b;
    std::vector<float> across, down;
  };
  std::vector<Blob> blobs(kBlobs);
  for (Blob& blob : blobs) {
    const float scale = static_cast<float>(width) / kPhotoWidth;
    const float cx = unit(rng) * width, cy = unit(rng) * height,
                radius = (300.0f + unit(rng) * 1200.0f) * scale;
    blob.r = unit(rng) * 255;
    blob.g = unit(rng) * 255;
    blob.b = unit(rng) * 255;
    blob.across.resize(static_cast<size_t>(width));
    blob.down.resize(static_cast<size_t>(height));
    for (int x = 0; x < width; ++x)
      blob.across[static_cast<size_t>(x)] = std::exp(-std::pow((x - cx) / radius, 2.0f));
    for (int y = 0; y < height; ++y)
      blob.down[static_cast<size_t>(y)] = std::exp(-std::pow((y - cy) / radius, 2.0f));
  }
  const float base_r = unit(rng) * 200, base_g = unit(rng) * 200, base_b = unit(rng) * 200;
  // Cheap noise: a xorshift generator, two uniform draws summed (a triangle around zero).
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const auto noise = [&next] {
    const uint32_t bits = next();
    return (static_cast<float>(bits & 0xFFFF) + static_cast<float>(bits >> 16)) / 65535.0f - 1.0f;
  };

  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!icc_profile.isEmpty()) {
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc_profile.constData()),
                           static_cast<unsigned int>(icc_profile.size()));
  }
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const float fy = static_cast<float>(y) / height;
    for (int x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x) / width;
      float r = base_r * (1 - fx) + 40 * fy, g = base_g * fx + 30 * (1 - fy), b = base_b * (0.5f + 0.5f * fy);
      for (const Blob& blob : blobs) {
        const float w = blob.across[static_cast<size_t>(x)] * blob.down[static_cast<size_t>(y)];
        r += (blob.r - r) * w;
        g += (blob.g - g) * w;
        b += (blob.b - b) * w;
      }
      const float shared = noise() * kPhotoNoise;
      unsigned char* pixel = &row[static_cast<size_t>(x) * 3];
      pixel[0] =
          static_cast<unsigned char>(std::clamp(r + shared + noise() * kPhotoNoise * 0.3f, 0.0f, 255.0f));
      pixel[1] =
          static_cast<unsigned char>(std::clamp(g + shared + noise() * kPhotoNoise * 0.3f, 0.0f, 255.0f));
      pixel[2] =
          static_cast<unsigned char>(std::clamp(b + shared + noise() * kPhotoNoise * 0.3f, 0.0f, 255.0f));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return bytes;
}

// Writes `bytes` to `path` whole: under a temporary name first, so that a cut-off run leaves no
// short picture behind.
inline bool WriteWhole(const QString& path, const QByteArray& bytes) {
  QFile file(path + QStringLiteral(".part"));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) return false;
  file.close();
  QFile::remove(path);
  return QFile::rename(file.fileName(), path);
}

// One of the corpus's pictures, camera-sized; the odd ones in Adobe RGB. With `camera`, as cameras
// write them: an EXIF block at the start holding a 160 x 120 preview.
inline bool WritePhoto(const QString& path, int seed, bool camera = false) {
  const QByteArray profile = seed % 2 == 1 ? QColorSpace(QColorSpace::AdobeRgb).iccProfile() : QByteArray();
  QByteArray photo = EncodePhoto(kPhotoWidth, kPhotoHeight, seed, kPhotoQuality, profile);
  if (camera) {
    photo =
        test::WithApp1(photo, test::ExifBlockWithThumbnail(1, EncodePhoto(160, 120, seed, kPhotoQuality)));
  }
  return WriteWhole(path, photo);
}

inline QString PhotoPath(const QDir& folder, int index) {
  return folder.filePath(QStringLiteral("IMG_%1.JPG").arg(index + 1, 4, 10, QLatin1Char('0')));
}

// Makes the pictures missing from the corpus folder, on every core.
inline bool MakeCorpus(const QDir& folder, int count, bool camera = false) {
  std::atomic<int> made{0}, failed{0};
  QThreadPool pool;
  for (int i = 0; i < count; ++i) {
    const QString path = PhotoPath(folder, i);
    const QFileInfo info(path);
    if (info.exists() && info.size() >= kMinPhotoBytes) continue;
    pool.start(
        [path, i, camera, &made, &failed] { (WritePhoto(path, i, camera) ? made : failed).fetch_add(1); });
  }
  pool.waitForDone();
  if (made > 0) std::fprintf(stderr, "made %d pictures\n", made.load());
  return failed == 0;
}

}  // namespace kadrion::bench
