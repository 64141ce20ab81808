#ifndef KADRION_ASSETS_ASSET_PATH_H_
#define KADRION_ASSETS_ASSET_PATH_H_

#include <QString>

namespace kadrion {

// The resource path of one of the program's embedded pictures, e.g. AssetPath("sheet.png") gives
// ":/assets/sheet.png". Linking kadrion_assets is what embeds them.
QString AssetPath(const char* name);

// The same for a screen of `device_pixel_ratio`: above 1, the picture's twin of twice the pixels
// ("splash@2x.png" for "splash.png") where there is one, as Qt's icons choose. An image read from it
// carries a device pixel ratio of 2.
QString AssetPath(const char* name, double device_pixel_ratio);

}  // namespace kadrion

#endif  // KADRION_ASSETS_ASSET_PATH_H_
