#pragma once

#include <optional>

namespace kadrion {

// Sizes of the cover window, free of any window code so that the rule can be checked alone.
struct CoverSize {
  int width = 0;
  int height = 0;

  bool operator==(const CoverSize&) const = default;
};

struct CoverPoint {
  int x = 0;
  int y = 0;

  bool operator==(const CoverPoint&) const = default;
};

// The client size of a cover window for a picture of `picture` pixels on a screen of `screen`.
// A landscape picture (height below width) takes half the screen's width, any other half its
// height; the other side keeps the picture's proportions, rounded to the nearest pixel with halves
// to even. A picture or screen with a side below 1 has no cover size. A side that would round to
// 0 (a picture thousands of times wider than high) is kept at 1 pixel so the window can exist.
std::optional<CoverSize> CoverClientSize(CoverSize picture, CoverSize screen);

// Top-left corner that centres a window of `window` pixels in the area at (left, top) of `area`
// pixels; the leftover space is split with integer division, the odd pixel going right and down.
CoverPoint CoverOrigin(CoverSize window, int left, int top, CoverSize area);

}  // namespace kadrion
