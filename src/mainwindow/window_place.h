#pragma once

#include <vector>

#include "mainwindow/grid_geometry.h"

namespace kadrion {

// Where a window whose stored place is `stored` is shown, given the available areas of the
// screens (the primary one first): on the screen it overlaps most, or the one it lies nearest
// to when it overlaps none (the first of equals), moved as little as keeps it wholly on that
// screen. It keeps its size where that fits and is shrunk to the screen's area where not.
// Without any screen the stored place stands.
Rect PlaceOnScreen(const Rect& stored, const std::vector<Rect>& screens);

}  // namespace kadrion
