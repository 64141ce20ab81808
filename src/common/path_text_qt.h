#pragma once

#include <QString>
#include <string_view>

namespace kadrion {

// The rules of path_text.h for the paths the windows and the picture layer hold as QString.
// Kept apart from path_text.h, so that the plain C++ of src/common stays free of Qt.

QString ExtensionOf(const QString& path);
bool IsExtension(const QString& path, std::string_view extension);
QString NameOf(const QString& path);
// The twin of a picture drawn for a screen of twice the density, named as Qt names such artwork:
// "dir/name@2x.ext" for "dir/name.ext".
QString TwiceTheDensity(const QString& path);

}  // namespace kadrion
