#pragma once

// The benchmarks' camera-like pictures: photo-like JPEGs of 4000 x 3000 made once and kept in the
// temporary folder between runs.

#include <cstddef>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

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

namespace kadrion::bench {

inline constexpr int kPhotoWidth = 4000;
inline constexpr int kPhotoHeight = 3000;
inline constexpr int kPhotoQuality = 90;
inline constexpr float kPhotoNoise = 14.0f;          // amplitude of the sensor noise, in levels of 255
inline constexpr qint64 kMinPhotoBytes = 1'000'000;  // a smaller cached file is not one of ours: make it anew

// The folder the pictures are kept in.
inline QDir CorpusFolder() { return QDir(QDir::temp().filePath(QStringLiteral("kadrion-bench-corpus-v1"))); }

// A camera-like picture: a few soft colour blobs over a gradient, with per-pixel sensor noise so that
// the entropy-coded data is about as large as a real photograph's. The blobs are separable Gaussians
// (a row factor times a column factor), so a picture takes a fraction of a second to make.
inline bool WritePhoto(const QString& path, int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr int kBlobs = 6;
  struct Blob {
    float r, g, b;
    std::vector<float> across, down;
  };
  std::vector<Blob> blobs(kBlobs);
  for (Blob& blob : blobs) {
    const float cx = unit(rng) * kPhotoWidth, cy = unit(rng) * kPhotoHeight,
                radius = 300.0f + unit(rng) * 1200.0f;
    blob.r = unit(rng) * 255;
    blob.g = unit(rng) * 255;
    blob.b = unit(rng) * 255;
    blob.across.resize(kPhotoWidth);
    blob.down.resize(kPhotoHeight);
    for (int x = 0; x < kPhotoWidth; ++x)
      blob.across[static_cast<size_t>(x)] = std::exp(-std::pow((x - cx) / radius, 2.0f));
    for (int y = 0; y < kPhotoHeight; ++y)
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

  const QString temporary = path + QStringLiteral(".part");
  FILE* file = std::fopen(QFile::encodeName(temporary).constData(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = kPhotoWidth;
  info.image_height = kPhotoHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kPhotoQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(kPhotoWidth) * 3);
  for (int y = 0; y < kPhotoHeight; ++y) {
    const float fy = static_cast<float>(y) / kPhotoHeight;
    for (int x = 0; x < kPhotoWidth; ++x) {
      const float fx = static_cast<float>(x) / kPhotoWidth;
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
  const bool written = std::fclose(file) == 0;
  QFile::remove(path);
  return written && QFile::rename(temporary, path);
}

inline QString PhotoPath(const QDir& folder, int index) {
  return folder.filePath(QStringLiteral("IMG_%1.JPG").arg(index + 1, 4, 10, QLatin1Char('0')));
}

// Makes the pictures missing from the corpus folder, on every core.
inline bool MakeCorpus(const QDir& folder, int count) {
  std::atomic<int> made{0}, failed{0};
  QThreadPool pool;
  for (int i = 0; i < count; ++i) {
    const QString path = PhotoPath(folder, i);
    const QFileInfo info(path);
    if (info.exists() && info.size() >= kMinPhotoBytes) continue;
    pool.start([path, i, &made, &failed] { (WritePhoto(path, i) ? made : failed).fetch_add(1); });
  }
  pool.waitForDone();
  if (made > 0) std::fprintf(stderr, "made %d pictures\n", made.load());
  return failed == 0;
}

}  // namespace kadrion::bench
