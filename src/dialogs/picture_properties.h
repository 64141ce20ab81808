#pragma once

#include <QSize>
#include <QString>
#include <cstdint>

namespace kadrion {

// The texts and sizes of the properties window of a picture. No widgets.

// The picture's size in the window: 100 pixels on its long side, the other side in proportion,
// rounded to the nearest (halves to even). A square picture is 100 x 100.
QSize PropertiesPictureSize(QSize natural);
// "Размеры: 300 X 200".
QString PropertiesDimensionsText(QSize natural);
// "Размер: 20 Кб   (20480)": whole kilobytes, rounded down, then the bytes.
QString PropertiesSizeText(int64_t bytes);
// The path on one line up to 25 characters; a longer one is broken after its 25th character by a
// line feed alone (a carriage return after it would show on Linux as a stray mark).
QString PropertiesPathText(const QString& path);

}  // namespace kadrion
