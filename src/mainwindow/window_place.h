#pragma once

#include <vector>

#include "mainwindow/grid_geometry.h"

namespace kadrion {

// What the window manager draws around a window's client area (title bar, borders), in pixels.
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FrameMargins&) const = default;
};

// Where a window whose client area is stored at `stored` is shown, given the available areas of
// the screens (the primary one first) and the frame drawn around it: the frame and the client area
// together go on the screen they overlap most, or the one they lie nearest to when they overlap
// none (the first of equals), moved as little as keeps them wholly on that screen. The window keeps
// its size where that fits and is shrunk so that its frame fills the screen's area where not.
// Returns the client area. Without any screen the stored place stands.
Rect PlaceOnScreen(const Rect& stored, const std::vector<Rect>& screens, const FrameMargins& frame = {});

}  // namespace kadrion
