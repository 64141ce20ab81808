#pragma once

#include <QMetaType>
#include <QString>
#include <QTest>

#include "mainwindow/grid_geometry.h"

// Lets Qt Test tables carry the layout's rectangles and sizes and print them on failure.
Q_DECLARE_METATYPE(kadrion::Rect)
Q_DECLARE_METATYPE(kadrion::Size)

namespace kadrion {

inline char* toString(const Rect& r) {
  return qstrdup(QString("Rect(%1, %2, %3 x %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height).toUtf8());
}

inline char* toString(const Size& s) {
  return qstrdup(QString("Size(%1 x %2)").arg(s.width).arg(s.height).toUtf8());
}

}  // namespace kadrion
