#pragma once

#include <QImage>

#include "common/rounding.h"

namespace kadrion {

// Nearest-neighbour scaling of `source` to `width` x `height`. The destination is a 24-bit
// (Format_RGB888) image of (width + 1) x (height + 1) pixels: one more than requested in each
// direction, as the program's callers expect. Destination pixel (x, y) is source pixel
// (RoundHalfEven(x * (source width / width)), RoundHalfEven(y * (source height / height))), each
// factor computed first in floating point; an index that rounds to the source's size (enlarging more
// than twice) takes the source's last column or row. The extra last column repeats column width - 1
// and the extra last row repeats row height - 1, so an edge never shows a line of undefined pixels.
// A source that is not 24-bit is converted first (transparency is dropped).
// Returns false, with a null destination, for an empty source, a width or height below 1, or a
// destination beyond the decoder's size limits.
bool ScaleBitmapNearest(QImage& destination, const QImage& source, int width, int height);

}  // namespace kadrion
