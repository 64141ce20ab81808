#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstddef>

namespace kadrion {

// What a camera's EXIF block says about showing its picture.
struct ExifFacts {
  // How the stored pixels are turned or mirrored against the scene, 1..8 as EXIF numbers it; 1 (as
  // stored) when the block has no valid orientation.
  int orientation = 1;
  // The embedded preview, a small JPEG stored the same way round as the picture; empty when none.
  QByteArray thumbnail;
};

// Reads an APP1 segment's payload ("Exif\0\0" and a TIFF structure) with libexif. The bytes come
// from the file: a damaged block, one whose counts or offsets lie, or an orientation outside 1..8
// gives the defaults. `want_thumbnail` false leaves the preview out.
ExifFacts ReadExif(const unsigned char* data, size_t size, bool want_thumbnail = false);

// True for the orientations (5..8) that turn the picture by a quarter: its width and height swap.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The size the picture shows at once upright.
inline QSize UprightSize(QSize stored, int orientation) {
  return SwapsSides(orientation) ? stored.transposed() : stored;
}

// The stored pixels turned and mirrored so that the picture stands upright; the same format.
QImage Upright(const QImage& stored, int orientation);

}  // namespace kadrion
