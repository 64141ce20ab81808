#include "assets/asset_path.h"

namespace kadrion {

QString AssetPath(const char* name) { return QStringLiteral(":/assets/") + QString::fromLatin1(name); }

}  // namespace kadrion
