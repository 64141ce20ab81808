#ifndef KADRION_ASSETS_ASSET_PATH_H_
#define KADRION_ASSETS_ASSET_PATH_H_

#include <QString>

namespace kadrion {

// The resource path of one of the program's embedded pictures, e.g. AssetPath("sheet.png") gives
// ":/assets/sheet.png". Linking kadrion_assets is what embeds them.
QString AssetPath(const char* name);

}  // namespace kadrion

#endif  // KADRION_ASSETS_ASSET_PATH_H_
