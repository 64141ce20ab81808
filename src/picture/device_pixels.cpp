#include "picture/device_pixels.h"

#include <algorithm>
#include <cmath>

namespace kadrion {

namespace {

int DeviceSide(int side, double ratio) {
  if (side <= 0) return side;
  return std::max(1, static_cast<int>(std::lround(side * ratio)));
}

}  // namespace

QSize DevicePixels(QSize logical, double device_pixel_ratio) {
  const double ratio = device_pixel_ratio >= 1.0 ? device_pixel_ratio : 1.0;
  return QSize(DeviceSide(logical.width(), ratio), DeviceSide(logical.height(), ratio));
}

}  // namespace kadrion
