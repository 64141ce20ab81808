#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>

namespace kadrion {

inline constexpr int kWebJpegQuality = 85;

// `image` as a progressive JPEG of kWebJpegQuality (transparent parts on white), carrying `exif`
// (the payload of an APP1 segment, "Exif\0\0" first) when it is not empty. Empty when libjpeg fails.
std::string EncodeWebJpeg(const QImage& image, std::string_view exif = {});

// The EXIF block of the JPEG at `path` as a web picture may carry it: the orientation set to
// upright (its pixels are written turned already) and the camera's preview left out. Empty when the
// file has none or it cannot be read.
std::string UprightExif(const std::string& path);

// The PNG of `master` (a texture drawn for the default scheme colour) tinted for `colour`, as the
// program tints its panels; empty when `master` is null.
std::string TintedTexturePng(const QImage& master, std::uint32_t colour);

}  // namespace kadrion
