#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/colour.h"

namespace kadrion {

// The web album: albums written as pages that open in any browser from a folder. This part is the
// plan (what files the album consists of and what each holds), decided without touching the disk;
// the writer (web_writer.h) gathers the facts it needs and carries it out.

// One picture as its page shows it; texts in UTF-8, as the store gives them.
struct WebPicture {
  std::int32_t number = 0;
  std::string file;  // the picture's file where it lies now
  std::string title;
  std::string date;
  std::string description;
  std::string sound;  // its sound file; empty when none
};

struct WebAlbum {
  std::int32_t key = 0;
  std::string name;
  std::string cover;       // the chosen cover; empty when none was chosen
  std::string background;  // empty when none
  std::string music;       // empty when none
  std::vector<WebPicture> pictures;
};

// Long sides a picture may be written at; kOriginalSize keeps the picture's own size.
inline constexpr int kOriginalSize = 0;
inline constexpr int kDefaultLongSide = 2048;
// The long side of a grid thumbnail at 1x; the 2x twin has twice as many pixels each way.
inline constexpr int kThumbnailSide = 200;
// What a background picture is written at, at most.
inline constexpr int kBackgroundSide = 2048;

struct WebOptions {
  int long_side = kDefaultLongSide;  // kOriginalSize or a long side in pixels
  bool sounds = true;                // pictures' sounds and the albums' music
  bool keep_location = false;        // the camera's EXIF block travels with each picture
  std::uint32_t colour = kTintBase;  // the colour scheme's base colour
  int slide_ms = 2000;               // the slide show's interval
  bool texture = false;              // a "texture.png" of the tinted sheet is among the files
};

// What the writer learnt of a source file before planning.
struct SourceFacts {
  std::uint64_t bytes = 0;
  std::int64_t mtime_ns = 0;
  int width = 0;  // natural size, upright; 0 when it is no picture that can be decoded
  int height = 0;
  bool animated = false;  // a GIF of more than one frame: copied as it is
};
// The facts of a source file; none when it is missing or no regular file.
using FactsOf = std::function<std::optional<SourceFacts>(const std::string& path)>;

enum class WebFileKind {
  kText,     // `text` is the file
  kPicture,  // `source` decoded, scaled to width x height and written as a JPEG
  kCopy,     // `source` copied as it is
  kTexture,  // the tinted sheet texture the writer was given
};

struct WebFile {
  std::string name;  // relative to the target, with '/' between folders
  WebFileKind kind = WebFileKind::kText;
  std::string text;
  std::string source;
  int width = 0;
  int height = 0;
  bool keep_exif = false;  // kPicture: the source's EXIF goes along (turned upright, no preview)
  // Everything the file depends on besides `text`: two plans with the same stamp for a name
  // write the same file.
  std::string stamp;
};

struct WebPlan {
  std::vector<WebFile> files;
  // "<file>: <why>" for every source that is not in the album (missing, no picture).
  std::vector<std::string> left_out;
};

// The files of a web album of `albums`, in the order they are best written (pictures first, the
// pages that show them after).
WebPlan PlanWebAlbum(const std::vector<WebAlbum>& albums, const WebOptions& options, const FactsOf& facts);

// The folder of an album inside the web album.
std::string AlbumFolderName(std::int32_t key);

// `text` as HTML text or attribute value: & < > " ' become references; bytes that are not UTF-8
// become U+FFFD; control characters other than tab and line ends are dropped.
std::string EscapeHtml(std::string_view text);

// The size of `width` x `height` scaled to fit a square of `side` (never enlarged); `side`
// kOriginalSize keeps it.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};
PixelSize FitLongSide(int width, int height, int side);

// The colours of the pages, as CSS: the options' scheme, with text that stays readable on it.
std::string WebStyleSheet(std::uint32_t colour, bool texture);

// The little script of the picture pages: keys, swipe and the slide show.
std::string_view WebScript();

}  // namespace kadrion
