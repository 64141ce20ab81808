#include "cover/cover_geometry.h"

#include <algorithm>
#include <cstdint>

#include "common/rounding.h"

namespace kadrion {

std::optional<CoverSize> CoverClientSize(CoverSize picture, CoverSize screen) {
  if (picture.width < 1 || picture.height < 1 || screen.width < 1 || screen.height < 1) return std::nullopt;
  CoverSize client;
  // The product is formed in 64 bits: a 32-bit one could overflow for a huge picture on a huge
  // screen, and for every real size both give the same value.
  if (picture.height < picture.width) {
    client.width = screen.width / 2;
    client.height = RoundHalfEven(static_cast<double>(std::int64_t{picture.height} * client.width) /
                                  static_cast<double>(picture.width));
  } else {
    client.height = screen.height / 2;
    client.width = RoundHalfEven(static_cast<double>(std::int64_t{picture.width} * client.height) /
                                 static_cast<double>(picture.height));
  }
  client.width = std::max(client.width, 1);
  client.height = std::max(client.height, 1);
  return client;
}

CoverPoint CoverOrigin(CoverSize window, int left, int top, CoverSize area) {
  return {left + (area.width - window.width) / 2, top + (area.height - window.height) / 2};
}

}  // namespace kadrion
