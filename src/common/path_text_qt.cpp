/*
 * Gives the path_text rules to QString paths by converting to UTF-8 and back, so characters are
 * counted alike in both forms, and names high-density artwork.
 */
#include "common/path_text_qt.h"

#include "common/path_text.h"

namespace kadrion {

QString ExtensionOf(const QString& path) {
  // The temporary std::string lives until the end of the full expression, so the view into it
  // stays valid for the call.
  return QString::fromStdString(ExtensionOf(std::string_view(path.toStdString())));
}

bool IsExtension(const QString& path, std::string_view extension) {
  return IsExtension(std::string_view(path.toStdString()), extension);
}

QString NameOf(const QString& path) {
  return QString::fromStdString(NameOf(std::string_view(path.toStdString())));
}

QString TwiceTheDensity(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const qsizetype at = dot > slash + 1 ? dot : path.size();
  return path.left(at) + QStringLiteral("@2x") + path.mid(at);
}

}  // namespace kadrion
