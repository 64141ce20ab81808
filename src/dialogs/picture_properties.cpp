#include "dialogs/picture_properties.h"

#include <QList>

#include "common/rounding.h"

namespace kadrion {

QSize PropertiesPictureSize(QSize natural) {
  constexpr int kLongSide = 100;
  const int pw = natural.width();
  const int ph = natural.height();
  if (pw <= 0 || ph <= 0) return {};
  if (ph < pw) return {kLongSide, RoundHalfEven(static_cast<double>(ph) * kLongSide / pw)};
  return {RoundHalfEven(static_cast<double>(pw) * kLongSide / ph), kLongSide};
}

QString PropertiesDimensionsText(QSize natural) {
  return QStringLiteral("Размеры: %1 X %2").arg(natural.width()).arg(natural.height());
}

QString PropertiesSizeText(int64_t bytes) {
  return QStringLiteral("Размер: %1 Кб   (%2)").arg(bytes / 1024).arg(bytes);
}

QString PropertiesPathText(const QString& path) {
  constexpr int kFirstLine = 25;
  // Counted in characters, so that a character outside the basic plane is never cut in two.
  const QList<uint> characters = path.toUcs4();
  if (characters.size() <= kFirstLine) return path;
  const auto* first = reinterpret_cast<const char32_t*>(characters.data());
  return QString::fromUcs4(first, kFirstLine) + QLatin1Char('\n') +
         QString::fromUcs4(first + kFirstLine, characters.size() - kFirstLine);
}

}  // namespace kadrion
