#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>

namespace kadrion {

// A stored colour (0x00BBGGRR; a set top bit names a system colour) as a QColor.
QColor ToQColor(uint32_t colour);

// The master picture tinted towards `colour`; the default base colour leaves it unchanged.
QImage TintPicture(const QImage& master, uint32_t colour);

}  // namespace kadrion
