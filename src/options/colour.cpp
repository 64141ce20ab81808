#include "options/colour.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kadrion {
namespace {

// rnd(numerator / denominator) computed on integers, so that a tie is recognised exactly
// whatever the floating-point form of the quotient would have been. denominator > 0.
int RoundRatio(int64_t numerator, int64_t denominator) {
  int64_t quotient = numerator / denominator;
  int64_t remainder = numerator % denominator;
  if (remainder < 0) {  // floor division
    quotient -= 1;
    remainder += denominator;
  }
  int64_t twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += 1;
  return static_cast<int>(quotient);
}

uint8_t ClampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

template <typename ChannelFunction>
uint32_t MapChannels(uint32_t colour, ChannelFunction function) {
  return Rgb(function(RedOf(colour)), function(GreenOf(colour)), function(BlueOf(colour)));
}

}  // namespace

uint32_t InverseColor(uint32_t colour) {
  return MapChannels(colour, [](uint8_t c) { return static_cast<uint8_t>(255 - c); });
}

uint32_t FieldColor(uint32_t colour) {
  return MapChannels(colour, [](uint8_t c) { return static_cast<uint8_t>(255 - RoundRatio(255 - c, 2)); });
}

uint32_t ShadeColor(uint32_t colour) {
  return MapChannels(colour, [](uint8_t c) { return static_cast<uint8_t>(RoundRatio(255 - c, 5)); });
}

uint8_t TintChannel(uint8_t master, uint8_t colour, uint8_t base) {
  return ClampByte(static_cast<int>(master) + colour - base);
}

void TintPixels(uint32_t* pixels, size_t count, uint32_t colour) {
  // Pixels keep red in bits 16..23 and blue in bits 0..7, the other way round from colours.
  const uint8_t red = RedOf(colour), green = GreenOf(colour), blue = BlueOf(colour);
  const uint8_t base_red = RedOf(kTintBase), base_green = GreenOf(kTintBase), base_blue = BlueOf(kTintBase);
  for (size_t i = 0; i < count; ++i) {
    uint32_t pixel = pixels[i];
    uint32_t r = TintChannel(static_cast<uint8_t>(pixel >> 16), red, base_red);
    uint32_t g = TintChannel(static_cast<uint8_t>(pixel >> 8), green, base_green);
    uint32_t b = TintChannel(static_cast<uint8_t>(pixel), blue, base_blue);
    pixels[i] = (pixel & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

std::array<uint32_t, kHueStripWidth> HueStrip() {
  std::array<uint32_t, kHueStripWidth> strip{};
  // Each column changes the byte counters first and is then painted in their colour.
  uint8_t r = 255, g = 0, b = 0;
  for (int i = 0; i < kHueStripWidth; ++i) {
    switch (i / 256) {
      case 0:
        r = 255, g = static_cast<uint8_t>(g + 1), b = 0;
        break;
      case 1:
        r = static_cast<uint8_t>(r - 1), g = 255, b = 0;
        break;
      case 2:
        r = 0, g = 255, b = static_cast<uint8_t>(b + 1);
        break;
      case 3:
        r = 0, g = static_cast<uint8_t>(g - 1), b = 255;
        break;
      default:
        r = static_cast<uint8_t>(r + 1), g = 0, b = 255;
        break;
    }
    strip[static_cast<size_t>(i)] = Rgb(r, g, b);
  }
  return strip;
}

uint32_t HueStripColor(int column) {
  return HueStrip()[static_cast<size_t>(std::clamp(column, 0, kHueStripWidth - 1))];
}

uint32_t ToneColor(int hue, int contrast, int brightness) {
  hue = std::clamp(hue, 0, kHueMax);
  contrast = std::clamp(contrast, 0, kContrastMax);
  brightness = std::clamp(brightness, 0, kBrightnessMax);
  // k = contrast / 255 and h = brightness / 128; the products are rounded as exact fractions.
  auto tone = [contrast, brightness](uint8_t c) {
    int c1 = 128 - RoundRatio(int64_t{contrast} * (128 - c), 255);
    int c2 = brightness < 128 ? 255 - RoundRatio(int64_t{brightness} * (255 - c1), 128)
                              : RoundRatio(int64_t{256 - brightness} * c1, 128);
    return ClampByte(c2);
  };
  return MapChannels(HueStripColor(hue), tone);
}

}  // namespace kadrion
