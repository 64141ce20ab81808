/*
 * Scales a picture by nearest neighbour into a 24-bit image one pixel larger each way.
 * NearestIndices maps each destination column and row to a source index once; ScaleBitmapNearest
 * then copies three-byte pixels along those maps and fills the extra edge from the last pixels
 * copied.
 */
#include "picture/scale_nearest.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "picture/picture_decoder.h"

namespace kadrion {

namespace {

// Source indices for each destination index 0 .. count - 1.
std::vector<int> NearestIndices(int source_size, int count) {
  const double factor = source_size / static_cast<double>(count);
  std::vector<int> indices(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // With source 10 and count 4, factor 2.5 gives 0, 2.5→2, 5, 7.5→8: halves go to the even
    // index.
    const int index = RoundHalfEven(i * factor);
    // (count - 1) * factor rounds up to source_size once factor < 0.5: that pixel does not exist.
    indices[static_cast<size_t>(i)] = index >= source_size ? source_size - 1 : index;
  }
  return indices;
}

}  // namespace

bool ScaleBitmapNearest(QImage& destination, const QImage& source, int width, int height) {
  destination = QImage();
  if (source.isNull() || width < 1 || height < 1) return false;
  // The checks apply to the (width + 1) x (height + 1) image actually allocated, so a side may be
  // at most kMaxOutputSide - 1.
  if (width >= kMaxOutputSide || height >= kMaxOutputSide ||
      static_cast<int64_t>(width + 1) * (height + 1) > kMaxOutputPixels) {
    return false;
  }
  // Every pixel is then three bytes, which the memcpy calls below depend on.
  const QImage rgb =
      source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;
  QImage result(width + 1, height + 1, QImage::Format_RGB888);
  if (result.isNull()) return false;

  const std::vector<int> columns = NearestIndices(rgb.width(), width);
  const std::vector<int> rows = NearestIndices(rgb.height(), height);
  for (int y = 0; y < height; ++y) {
    const uchar* from = rgb.constScanLine(rows[static_cast<size_t>(y)]);
    uchar* to = result.scanLine(y);
    for (int x = 0; x < width; ++x) {
      std::memcpy(to + 3 * x, from + 3 * columns[static_cast<size_t>(x)], 3);
    }
    // Copies the pixel just written at column width - 1, already taken from the source.
    std::memcpy(to + 3 * width, to + 3 * (width - 1), 3);
  }
  // Runs after the loop, because only then does row height - 1 hold its extra column too.
  std::memcpy(result.scanLine(height), result.constScanLine(height - 1),
              static_cast<size_t>(3 * (width + 1)));
  destination = std::move(result);
  return true;
}

}  // namespace kadrion
