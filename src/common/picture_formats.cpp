/*
 * Holds a constant table of eight picture formats, with each row's suffixes and MIME types in
 * static arrays it points into. Every query walks the table in its order: FormatOf matches a path
 * under the classic three-letter rule (path_text's ExtensionOf against classic_extension) or under
 * the whole-extension rule (against the suffixes). The chooser filters, the sentence of names and
 * the MIME list are all built from the same rows, so the table's order decides what the user sees
 * and which row matches first.
 */
#include "common/picture_formats.h"

#include <algorithm>
#include <array>

#include "common/path_text.h"

namespace kadrion {
namespace {

using std::string_view_literals::operator""sv;

// The table's spans point into these arrays, so they must live as long as the program.
constexpr std::array kJpegSuffixes{"jpg"sv, "jpeg"sv, "jpe"sv, "jfif"sv};
constexpr std::array kBmpSuffixes{"bmp"sv};
constexpr std::array kGifSuffixes{"gif"sv};
constexpr std::array kPngSuffixes{"png"sv};
constexpr std::array kWebpSuffixes{"webp"sv};
constexpr std::array kHeicSuffixes{"heic"sv, "heif"sv, "hif"sv};
constexpr std::array kAvifSuffixes{"avif"sv};
constexpr std::array kTiffSuffixes{"tif"sv, "tiff"sv};

constexpr std::array kJpegMime{"image/jpeg"sv};
constexpr std::array kBmpMime{"image/bmp"sv};
constexpr std::array kGifMime{"image/gif"sv};
constexpr std::array kPngMime{"image/png"sv};
constexpr std::array kWebpMime{"image/webp"sv};
// HEIC has two MIME types, so MimeTypesText lists nine types for eight rows.
constexpr std::array kHeicMime{"image/heic"sv, "image/heif"sv};
constexpr std::array kAvifMime{"image/avif"sv};
constexpr std::array kTiffMime{"image/tiff"sv};

// The three classic types first, in the order their chooser lines have always had.
const std::array<PictureFormatInfo, 8> kFormats{{
    {PictureFormat::kGif, "GIF", kGifSuffixes, kGifMime, "Image CompuServe GIF", true, false,
     PictureFamily::kQtReader, "GIF"},
    {PictureFormat::kJpeg, "JPEG", kJpegSuffixes, kJpegMime, "JPEG Image File", false, true,
     PictureFamily::kJpeg, "JPG"},
    {PictureFormat::kBmp, "BMP", kBmpSuffixes, kBmpMime, "Bitmaps", false, true, PictureFamily::kQtReader,
     "BMP"},
    {PictureFormat::kPng, "PNG", kPngSuffixes, kPngMime, "PNG Image", false, true, PictureFamily::kQtReader,
     ""},
    {PictureFormat::kWebp, "WebP", kWebpSuffixes, kWebpMime, "WebP Image", true, true,
     PictureFamily::kQtReader, ""},
    {PictureFormat::kHeic, "HEIC", kHeicSuffixes, kHeicMime, "HEIC/HEIF Image", false, true,
     PictureFamily::kHeif, ""},
    {PictureFormat::kAvif, "AVIF", kAvifSuffixes, kAvifMime, "AVIF Image", false, true, PictureFamily::kHeif,
     ""},
    {PictureFormat::kTiff, "TIFF", kTiffSuffixes, kTiffMime, "TIFF Image", false, true,
     PictureFamily::kQtReader, ""},
}};

// Folds ASCII letters only; other bytes are compared exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::vector<std::string> PatternsOf(const PictureFormatInfo& info) {
  std::vector<std::string> patterns;
  for (std::string_view suffix : info.suffixes) patterns.push_back("*." + std::string(suffix));
  return patterns;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

FormatFilter LineOf(std::string_view label, std::vector<std::string> patterns) {
  // Braced initializers run in order, so the label is joined from `patterns` before the vector is
  // moved out: "JPEG Image File (*.jpg;*.jpeg;*.jpe;*.jfif)".
  return {std::string(label) + " (" + Joined(patterns, ";") + ")", std::move(patterns)};
}

}  // namespace

std::span<const PictureFormatInfo> PictureFormats() { return kFormats; }

// Each of the eight PictureFormat values has exactly one row, so the search always finds one and
// the end is never dereferenced.
const PictureFormatInfo& InfoOf(PictureFormat format) {
  return *std::find_if(kFormats.begin(), kFormats.end(),
                       [format](const PictureFormatInfo& info) { return info.format == format; });
}

std::string WholeExtensionOf(std::string_view name) {
  // "x.tar.gz" gives "gz"; "a.b/c" gives "" because the dot lies in a folder name; "a." gives "".
  const std::string_view file = name.substr(name.find_last_of("/\\") + 1);  // npos + 1 == 0
  const size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot + 1));
}

const PictureFormatInfo* FormatOf(std::string_view path, FormatRule rule) {
  // Under the classic rule "c.JPG" gives "JPG" and matches the JPEG row, while "b.jpeg" gives
  // "peg" and matches none. Rows with an empty classic_extension are skipped so they never match.
  if (rule == FormatRule::kClassic) {
    const std::string extension = ExtensionOf(path);
    for (const PictureFormatInfo& info : kFormats) {
      if (!info.classic_extension.empty() && EqualIgnoringCase(extension, info.classic_extension))
        return &info;
    }
    return nullptr;
  }
  const std::string extension = WholeExtensionOf(path);
  // The first row with a matching suffix wins; "c.HEIC" matches the HEIC row because the
  // comparison ignores case.
  for (const PictureFormatInfo& info : kFormats) {
    for (std::string_view suffix : info.suffixes) {
      if (EqualIgnoringCase(extension, suffix)) return &info;
    }
  }
  return nullptr;
}

bool IsPictureFile(std::string_view name, FormatRule rule) {
  // Under the classic rule the three letters must follow a dot: a program named "ppmtogif" is no
  // picture. The whole extension is after a dot by its nature.
  if (rule == FormatRule::kClassic && (name.size() < 4 || name[name.size() - 4] != '.')) return false;
  // For "a.gif" the size is 5, and name[1] is the dot, so the format lookup decides.
  return FormatOf(name, rule) != nullptr;
}

bool MayBeBackground(std::string_view path, FormatRule rule) {
  const PictureFormatInfo* info = FormatOf(path, rule);
  if (info == nullptr) return false;
  // The classic rule: a background is loaded by its type, BMP or JPG; a GIF leaves no picture.
  if (rule == FormatRule::kClassic) return info->format != PictureFormat::kGif;
  // Under the whole-extension rule the table decides, and only the GIF row says no.
  return info->may_be_background;
}

std::vector<FormatFilter> AllFormatsFilters() {
  std::vector<FormatFilter> filters;
  std::vector<std::string> all;
  for (const PictureFormatInfo& info : kFormats) {
    std::vector<std::string> patterns = PatternsOf(info);
    all.insert(all.end(), patterns.begin(), patterns.end());
    filters.push_back(LineOf(info.chooser_label, std::move(patterns)));
  }
  // The "All" line goes first, but only after the loop has gathered every row's patterns, giving
  // nine lines in all.
  filters.insert(filters.begin(), LineOf("All", std::move(all)));
  return filters;
}

std::string FormatNamesText() {
  std::vector<std::string> names;
  for (const PictureFormatInfo& info : kFormats) names.emplace_back(info.name);
  // The table always has rows, so back() is defined. The result reads "GIF, JPEG, BMP, PNG, WebP,
  // HEIC, AVIF и TIFF".
  const std::string last = names.back();
  names.pop_back();
  return Joined(names, ", ") + " и " + last;
}

std::string MimeTypesText() {
  std::string text;
  for (const PictureFormatInfo& info : kFormats) {
    // Each type is followed by ';', so the text ends with one, in table order:
    // "image/gif;image/jpeg;...".
    for (std::string_view mime : info.mime_types) text += std::string(mime) + ";";
  }
  return text;
}

}  // namespace kadrion
