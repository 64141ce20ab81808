#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrion {

// The one table of the picture formats the program knows. Every rule that tells pictures from
// other files (the folder scan, the choosers' filters, the cover and background rules, the
// decoder's choice, the failure wording, the menu entry's MIME types) reads it, so adding a format
// is a change here and in the decoder of its family.

enum class PictureFormat : uint8_t { kJpeg, kBmp, kGif, kPng, kWebp, kHeic, kAvif, kTiff };

// The decoders: one per family.
enum class PictureFamily : uint8_t {
  kJpeg,      // libjpeg-turbo
  kQtReader,  // Qt's image readers
  kHeif,      // libheif
};

struct PictureFormatInfo {
  PictureFormat format;
  std::string_view name;                       // as the user reads it: "JPEG", "HEIC"
  std::span<const std::string_view> suffixes;  // lower case, without the dot; the first is the usual one
  std::span<const std::string_view> mime_types;
  std::string_view chooser_label;  // the choosers' line for it, before the patterns
  bool may_animate;
  bool may_be_background;
  PictureFamily family;
  // One of the three types the program has always read, told by the last three letters of a name.
  std::string_view classic_extension;  // "JPG", "BMP", "GIF"; empty for the others
};

// Every format, in the order the choosers list them.
std::span<const PictureFormatInfo> PictureFormats();
const PictureFormatInfo& InfoOf(PictureFormat format);

// Which rule tells a picture file by its name. kClassic: the last three characters of the name,
// compared without regard to case, are "BMP", "JPG" or "GIF" (so "b.jpeg" is none). kAllFormats:
// the whole extension after the last dot of the name, compared without regard to case, is a
// suffix of the table ("b.jpeg", "c.HEIC").
enum class FormatRule : uint8_t { kClassic, kAllFormats };

// The format a path names under `rule`, or none.
const PictureFormatInfo* FormatOf(std::string_view path, FormatRule rule);

// The picture file test of a folder's listing: the name names a format under `rule`, and under
// kClassic its three letters follow a dot ("ppmtogif" is no picture).
bool IsPictureFile(std::string_view name, FormatRule rule = FormatRule::kClassic);

// A still picture the album's background may be: under kClassic "BMP" and "JPG" only (by the last
// three letters); under kAllFormats any format of the table that may be a background.
bool MayBeBackground(std::string_view path, FormatRule rule);

// The extension after the last dot of a name (without the dot), as it stands; empty when none.
std::string WholeExtensionOf(std::string_view name);

// One line of a chooser's filter: what the user reads and the patterns ("*.png").
struct FormatFilter {
  std::string label;
  std::vector<std::string> patterns;
};
// The picture choosers' lines under kAllFormats: "All (...)" with every pattern, then one line per
// format.
std::vector<FormatFilter> AllFormatsFilters();

// The names of the formats, joined for a sentence: "JPEG, BMP, GIF, ... и TIFF".
std::string FormatNamesText();

// The MIME types of every format, each once, joined by ';' with a trailing ';' as a .desktop
// file's MimeType lists them.
std::string MimeTypesText();

}  // namespace kadrion
