#include "widgets/colour_scheme.h"

#include <QGuiApplication>
#include <QPalette>

#include "options/colour.h"

namespace kadrion {

QColor ToQColor(uint32_t colour) {
  if (colour & 0x80000000u) {
    // System colours follow the desktop's palette; the ones the program stores are the
    // window-text colour and its relatives.
    const QPalette palette = QGuiApplication::palette();
    switch (colour & 0xFFu) {
      case 5:  // window
        return palette.color(QPalette::Base);
      case 15:  // button face
        return palette.color(QPalette::Button);
      default:  // 8, window text, and anything else
        return palette.color(QPalette::WindowText);
    }
  }
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

QImage TintPicture(const QImage& master, uint32_t colour) {
  if (master.isNull()) return master;
  QImage tinted =
      master.convertToFormat(master.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < tinted.height(); ++y) {
    TintPixels(reinterpret_cast<uint32_t*>(tinted.scanLine(y)), static_cast<size_t>(tinted.width()), colour);
  }
  return tinted;
}

}  // namespace kadrion
