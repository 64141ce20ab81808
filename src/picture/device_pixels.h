#pragma once

#include <QSize>

namespace kadrion {

// Places and sizes are laid out in the window's units; on a screen of a higher density (a scale of
// 1.25, 1.5, 2, ...) each unit covers `device_pixel_ratio` screen pixels a side. A picture is decoded
// for the screen pixels it covers, so that it is drawn one picture pixel to one screen pixel.

// The screen pixels a `logical` size covers: each side times the ratio, rounded to the nearest (halves
// up); a side that is not empty keeps at least one pixel. A ratio below 1 (or not a number) counts as 1.
QSize DevicePixels(QSize logical, double device_pixel_ratio);

}  // namespace kadrion
