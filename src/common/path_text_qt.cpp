#include "common/path_text_qt.h"

#include "common/path_text.h"

namespace kadrion {

QString ExtensionOf(const QString& path) {
  return QString::fromStdString(ExtensionOf(std::string_view(path.toStdString())));
}

bool IsExtension(const QString& path, std::string_view extension) {
  return IsExtension(std::string_view(path.toStdString()), extension);
}

QString NameOf(const QString& path) {
  return QString::fromStdString(NameOf(std::string_view(path.toStdString())));
}

}  // namespace kadrion
