#pragma once

#include <QRect>
#include <algorithm>

#include "mainwindow/grid_geometry.h"

namespace kadrion {

// A layout rectangle as Qt takes it; sizes that came out negative in a tiny window become 0.
inline QSize ToQSize(const Rect& r) { return QSize(std::max(r.width, 0), std::max(r.height, 0)); }
inline QRect ToQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), ToQSize(r)); }
inline Rect ToRect(const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }

}  // namespace kadrion
