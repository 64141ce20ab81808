#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/rounding.h"

namespace kadrion {

// Colours are 0x00BBGGRR: red in the low byte, blue in the third. A value with the top bit set
// names a system colour (0x80000000 plus its index) and is not an RGB triple.
inline constexpr uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
         (static_cast<uint32_t>(blue) << 16);
}
inline constexpr uint8_t RedOf(uint32_t colour) { return static_cast<uint8_t>(colour & 0xFF); }
inline constexpr uint8_t GreenOf(uint32_t colour) { return static_cast<uint8_t>((colour >> 8) & 0xFF); }
inline constexpr uint8_t BlueOf(uint32_t colour) { return static_cast<uint8_t>((colour >> 16) & 0xFF); }

// The system's window-text colour, as the settings dialog's font starts when nothing is stored.
inline constexpr uint32_t kWindowTextSystemColor = 0x80000008u;

// The colour the design-time textures were drawn for (and the default scheme colour): tinting
// with it leaves a picture unchanged.
inline constexpr uint32_t kTintBase = Rgb(198, 216, 245);  // 16111814

// Each channel 255 - channel.
uint32_t InverseColor(uint32_t colour);
// Each channel moved half-way towards white: 255 - rnd(0.5 * (255 - channel)).
uint32_t FieldColor(uint32_t colour);
// A fifth of the inverse colour: rnd(0.2 * (255 - channel)).
uint32_t ShadeColor(uint32_t colour);

// master + colour - base, clamped to 0..255.
uint8_t TintChannel(uint8_t master, uint8_t colour, uint8_t base);

// Tints pixels held as 0xAARRGGBB words (QImage's RGB32/ARGB32 layout) in place: every channel
// becomes master + colour - kTintBase, clamped; alpha stays. kTintBase leaves them unchanged.
void TintPixels(uint32_t* pixels, size_t count, uint32_t colour);

// The tone sliders' ranges.
inline constexpr int kHueMax = 1275;
inline constexpr int kContrastMax = 255;
inline constexpr int kBrightnessMax = 255;

// Width of the hue strip in columns; columns beyond kHueMax exist but no slider reaches them.
inline constexpr int kHueStripWidth = 1280;

// The hue strip, column by column: red -> yellow -> green -> cyan -> blue -> magenta. Its
// counters are bytes that wrap, so the last column of each 256-column segment jumps (column 255
// is red, not yellow).
std::array<uint32_t, kHueStripWidth> HueStrip();

// Colour of the hue strip's column (clamped to 0..1279).
uint32_t HueStripColor(int column);

// The colour composed by the hue, contrast and brightness sliders: the hue strip's colour,
// pulled towards grey by contrast (255 keeps it, 0 gives 128 grey), then towards white
// (brightness below 128) or black (above 128). Positions are clamped to their ranges.
uint32_t ToneColor(int hue, int contrast, int brightness);

}  // namespace kadrion
