/*
 * Maps a picture name to its embedded resource path under ":/assets/", and for screens with a
 * ratio above 1 returns the TwiceTheDensity path instead whenever that resource exists.
 */
#include "assets/asset_path.h"

#include <QFile>

#include "common/path_text_qt.h"

namespace kadrion {

QString AssetPath(const char* name) { return QStringLiteral(":/assets/") + QString::fromLatin1(name); }

QString AssetPath(const char* name, double device_pixel_ratio) {
  const QString path = AssetPath(name);
  if (device_pixel_ratio <= 1.0) return path;
  const QString twin = TwiceTheDensity(path);
  // An embedded resource: no disk is touched.
  return QFile::exists(twin) ? twin : path;
}

}  // namespace kadrion
