/*
 * Turns a list of albums into a plan of web-album files without touching the disk. For each album,
 * PlanAlbum asks the FactsOf callback about every source and records in left_out any that are
 * missing or unreadable. It then queues scaled JPEGs, thumbnails, covers, copied GIFs and sounds,
 * followed by the album's grid page and one page per picture. PlanWebAlbum adds the shared style
 * sheet, script, optional texture and the root index, whose entries PlanAlbum appended to a shared
 * string as it went. Every picture and copy carries a stamp made from its source's path, size,
 * modification time and how it is made, so a later build can tell which files are still current.
 */
#include "web/web_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kadrion {
namespace {

// Allows only the site's own files and no inline script or style. That is why the style sheet and
// script are separate files and the generated markup has no style attributes or inline handlers.
constexpr char kPolicy[] =
    "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'self'; script-src 'self'; "
    "base-uri 'none'; form-action 'none'";

// `bytes` decoded as one UTF-8 sequence at `at`: the code point and its length; none when invalid.
std::optional<std::pair<char32_t, size_t>> NextCodePoint(std::string_view bytes, size_t at) {
  // Reads bytes as unsigned so the range checks below work whatever the signedness of char.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  // ASCII is a one-byte sequence and needs no further checks.
  if (lead < 0x80) return std::pair<char32_t, size_t>{lead, 1};
  size_t length = 0;
  char32_t code = 0;
  // Lead bytes 0xC0 and 0xC1 are excluded because they could only start an overlong two-byte form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the input is invalid rather than read past the end.
  if (at + length > bytes.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    // Every byte after the lead must have the form 10xxxxxx; each one adds six bits to the code
    // point.
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms, values beyond U+10FFFF and UTF-16 surrogates. For example, E0 80 80
  // decodes to 0, which is below 0x800, and F4 90 80 80 decodes above 0x10FFFF.
  constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, size_t>{code, length};
}

std::string Number(std::int64_t value) { return std::to_string(value); }

// "12 снимков", "1 снимок", "3 снимка".
std::string PictureCount(size_t count) {
  // A count ending in 11 to 14 always takes the many-form. So 11 and 112 give "снимков", while 21
  // gives "снимок" and 23 gives "снимка".
  const size_t last_two = count % 100;
  const size_t last = count % 10;
  const char* word = "снимков";
  if (last_two < 11 || last_two > 14) {
    if (last == 1) word = "снимок";
    if (last >= 2 && last <= 4) word = "снимка";
  }
  return std::to_string(count) + " " + word;
}

// A file extension safe in a name: lower-case letters and digits only; `fallback` otherwise.
std::string SafeExtension(const std::string& path, const char* fallback) {
  // The extension must sit in the last path component: for "a.b/c" the dot lies before the slash,
  // so the fallback is returned.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fallback;
  std::string extension = path.substr(dot + 1);
  // Five characters at most; longer or empty extensions give the fallback.
  if (extension.empty() || extension.size() > 5) return fallback;
  for (char& c : extension) {
    // Upper case is folded first, so "Sound.WAV" yields "wav"; any other character, as in
    // "x.mp3~", gives the fallback.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return fallback;
  }
  return extension;
}

// Joins path, byte size, modification time and the making recipe with newlines. A change to any of
// them, such as an edited source or a new target size, makes a different stamp.
std::string Stamp(const std::string& source, const SourceFacts& facts, const std::string& how) {
  return source + '\n' + Number(static_cast<std::int64_t>(facts.bytes)) + '\n' + Number(facts.mtime_ns) +
         '\n' + how;
}

// A kPicture file whose stamp also records the target size and whether EXIF goes along, so
// changing either option remakes the file.
WebFile Picture(std::string name, const std::string& source, const SourceFacts& facts, PixelSize size,
                bool keep_exif) {
  WebFile file;
  file.name = std::move(name);
  file.kind = WebFileKind::kPicture;
  file.source = source;
  file.width = size.width;
  file.height = size.height;
  file.keep_exif = keep_exif;
  file.stamp = Stamp(source, facts,
                     "jpeg " + Number(size.width) + "x" + Number(size.height) + (keep_exif ? " exif" : ""));
  return file;
}

// A kCopy file; its stamp's recipe is just "copy", so only changes to the source itself alter it.
WebFile Copy(std::string name, const std::string& source, const SourceFacts& facts) {
  WebFile file;
  file.name = std::move(name);
  file.kind = WebFileKind::kCopy;
  file.source = source;
  file.stamp = Stamp(source, facts, "copy");
  return file;
}

// Leaves kind at kText and stamp empty: only the text decides whether the file changed.
WebFile Text(std::string name, std::string text) {
  WebFile file;
  file.name = std::move(name);
  file.text = std::move(text);
  return file;
}

// `up` is the path back to the target's top: "../" for pages inside an album folder, "" for the
// root index. The album's own background.css is linked relative to the page's folder.
std::string Head(std::string_view title, std::string_view up, bool album_style) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // The policy travels in a meta tag, so it applies even when the pages are opened straight from
  // disk without a server header.
  head += kPolicy;
  head += "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  head += title;
  head += "</title>\n<link rel=\"stylesheet\" href=\"";
  head += up;
  head += "kadrion.css\">\n";
  if (album_style) head += "<link rel=\"stylesheet\" href=\"background.css\">\n";
  head += "<script src=\"";
  head += up;
  head += "kadrion.js\" defer></script>\n</head>\n";
  return head;
}

// `alt` must already be escaped; `src` and `src2x` are inserted as given. The width and height
// attributes let the browser reserve the picture's space before it loads.
std::string Image(std::string_view src, std::string_view src2x, PixelSize size, std::string_view alt,
                  bool lazy) {
  std::string html = "<img src=\"" + std::string(src) + "\"";
  // The 1x picture is `src` itself: a grid of a thousand pictures is a page of a thousand of these.
  if (!src2x.empty()) html += " srcset=\"" + std::string(src2x) + " 2x\"";
  html += " width=\"" + Number(size.width) + "\" height=\"" + Number(size.height) + "\" alt=\"" +
          std::string(alt) + "\"";
  if (lazy) html += " loading=\"lazy\"";
  return html + ">";
}

// One picture of an album as the plan keeps it while it builds the pages.
struct Placed {
  // Points into the album's pictures vector, which outlives the Placed list inside PlanAlbum.
  const WebPicture* picture;
  std::string image;  // its file in the album folder
  PixelSize size;
  PixelSize thumbnail;
  std::string sound;  // its sound's file in the album folder; empty when none
  std::string alt;    // escaped
};

// A picture's page is named by its number, as are its image files, so all of one picture's files
// share that number.
std::string PageName(const Placed& placed) { return Number(placed.picture->number) + ".html"; }

void PlanAlbum(const WebAlbum& album, const WebOptions& options, const FactsOf& facts, WebPlan& plan,
               std::string& index_items) {
  // Every file of the album is named under this folder, e.g. "album-12/".
  const std::string folder = AlbumFolderName(album.key) + "/";
  // Escaped once here, because the name appears in titles, headers and index entries.
  const std::string name = EscapeHtml(album.name);
  const auto left_out = [&](const std::string& file, const char* why) {
    plan.left_out.push_back(file + ": " + why);
  };
  // An empty path means nothing was chosen and is skipped without a note. A missing file, or a
  // picture with no readable size that is not an animated GIF, is noted in left_out and skipped.
  const auto known = [&](const std::string& file, bool picture) -> std::optional<SourceFacts> {
    if (file.empty()) return std::nullopt;
    std::optional<SourceFacts> found = facts(file);
    if (!found) {
      left_out(file, "файл не найден");
      return std::nullopt;
    }
    if (picture && found->width <= 0 && !found->animated) {
      left_out(file, "картинку не удалось прочитать");
      return std::nullopt;
    }
    return found;
  };

  std::vector<Placed> placed;
  // Pictures that fail `known` are never placed, so the grid, page links and count all pass over
  // them.
  for (const WebPicture& picture : album.pictures) {
    const std::optional<SourceFacts> found = known(picture.file, true);
    if (!found) continue;
    Placed item{&picture, {}, {}, {}, {}, {}};
    const std::string number = Number(picture.number);
    // Animated GIFs are copied unchanged at their own size; every other picture becomes a JPEG
    // fitted to the chosen long side, keeping EXIF only when keep_location is set.
    if (found->animated) {
      item.image = number + ".gif";
      item.size = {found->width, found->height};
      plan.files.push_back(Copy(folder + item.image, picture.file, *found));
    } else {
      item.image = number + ".jpg";
      item.size = FitLongSide(found->width, found->height, options.long_side);
      plan.files.push_back(
          Picture(folder + item.image, picture.file, *found, item.size, options.keep_location));
    }
    item.thumbnail = FitLongSide(found->width, found->height, kThumbnailSide);
    plan.files.push_back(
        Picture(folder + "t" + number + ".jpg", picture.file, *found, item.thumbnail, false));
    plan.files.push_back(Picture(folder + "t" + number + "@2x.jpg", picture.file, *found,
                                 FitLongSide(found->width, found->height, 2 * kThumbnailSide), false));
    // A missing sound is noted in left_out, but the picture still gets its page.
    if (options.sounds && !picture.sound.empty()) {
      if (const std::optional<SourceFacts> sound = known(picture.sound, false)) {
        item.sound = number + "-sound." + SafeExtension(picture.sound, "wav");
        plan.files.push_back(Copy(folder + item.sound, picture.sound, *sound));
      }
    }
    // The default alt text "Снимок N" matches the page title used below.
    item.alt = EscapeHtml(picture.title.empty() ? "Снимок " + number : picture.title);
    placed.push_back(std::move(item));
  }

  bool background = false;
  if (const std::optional<SourceFacts> found = known(album.background, true)) {
    plan.files.push_back(Picture(folder + "background.jpg", album.background, *found,
                                 FitLongSide(found->width, found->height, kBackgroundSide), false));
    background = true;
  }
  // background.css is written even when empty, so the link Head adds to album pages never points
  // at a missing file.
  plan.files.push_back(
      Text(folder + "background.css", background ? "body.album{background-image:url(background.jpg);"
                                                   "background-repeat:repeat}\n"
                                                 : ""));
  std::string music;
  // The music file is looked at only when sounds are enabled, so with sounds off a missing music
  // file is not reported.
  if (options.sounds) {
    if (const std::optional<SourceFacts> found = known(album.music, false)) {
      music = "music." + SafeExtension(album.music, "mp3");
      plan.files.push_back(Copy(folder + music, album.music, *found));
    }
  }

  // The cover: the chosen one when it can be shown, otherwise the first picture's.
  std::optional<PixelSize> cover;
  std::optional<SourceFacts> cover_facts;
  std::string cover_source = album.cover;
  // Tries the chosen cover first through `known`, which notes it in left_out when it cannot be
  // used.
  if (!album.cover.empty()) cover_facts = known(album.cover, true);
  if (!cover_facts && !placed.empty()) {
    cover_source = placed.front().picture->file;
    // The first placed picture already passed `known`, so it is looked up directly and not noted a
    // second time. With no chosen cover and no placed pictures, the album has no cover.
    cover_facts = facts(cover_source);
  }
  if (cover_facts) {
    cover = FitLongSide(cover_facts->width, cover_facts->height, kThumbnailSide);
    plan.files.push_back(Picture(folder + "cover.jpg", cover_source, *cover_facts, *cover, false));
    plan.files.push_back(Picture(folder + "cover@2x.jpg", cover_source, *cover_facts,
                                 FitLongSide(cover_facts->width, cover_facts->height, 2 * kThumbnailSide),
                                 false));
  }

  // The album's page: the grid in the album's order.
  std::string page = Head("Альбом: " + name, "../", true);
  page +=
      "<body class=\"album\">\n<header class=\"plate\"><a class=\"back\" href=\"../index.html\">Все "
      "альбомы</a>"
      "<h1>Альбом: " +
      name + "</h1></header>\n<main>\n";
  if (!music.empty())
    page +=
        "<p class=\"music\"><span id=\"music-label\">Музыка альбома</span> <audio controls preload=\"none\" "
        "aria-labelledby=\"music-label\" src=\"" +
        music + "\"></audio></p>\n";
  page += "<ul class=\"grid\">\n";
  for (const Placed& item : placed) {
    const std::string number = Number(item.picture->number);
    // The li id "pN" is the anchor each picture page's "up" link returns to.
    page += "<li id=\"p" + number + "\"><a href=\"" + PageName(item) + "\">" +
            Image("t" + number + ".jpg", "t" + number + "@2x.jpg", item.thumbnail, item.alt, true) + "<b>" +
            number + "</b> " + EscapeHtml(item.picture->title) + "</a></li>\n";
  }
  page += "</ul>\n</main>\n</body>\n</html>\n";
  plan.files.push_back(Text(folder + "index.html", std::move(page)));

  // A page for every picture, reached by plain links.
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& item = placed[i];
    const WebPicture& picture = *item.picture;
    const std::string number = Number(picture.number);
    // Returns to this picture's own spot in the grid rather than the top of the album.
    const std::string up = "index.html#p" + number;
    // The default title has no markup characters; a stored title is escaped before use in both the
    // head title and the h1.
    const std::string title = picture.title.empty() ? "Снимок " + number : EscapeHtml(picture.title);
    std::string view = Head(title + " — " + name, "../", false);
    // These data attributes drive WebScript's keys and swipe. prev and next are left out at the
    // two ends, so the script's moves there do nothing.
    view += "<body class=\"view\" data-up=\"" + up + "\" data-first=\"" + PageName(placed.front()) +
            "\" data-last=\"" + PageName(placed.back()) + "\" data-interval=\"" + Number(options.slide_ms) +
            "\"";
    if (i > 0) view += " data-prev=\"" + PageName(placed[i - 1]) + "\"";
    if (i + 1 < placed.size()) view += " data-next=\"" + PageName(placed[i + 1]) + "\"";
    view += ">\n<nav class=\"bar\" aria-label=\"Снимки\"><a id=\"up\" href=\"" + up + "\">Альбом: " + name +
            "</a>";
    if (i > 0)
      view += " <a id=\"prev\" rel=\"prev\" href=\"" + PageName(placed[i - 1]) + "\">← Предыдущий</a>";
    // The position counts placed pictures, e.g. "3 из 10", not picture numbers, which may have
    // gaps.
    view += " <span class=\"where\">" + Number(static_cast<std::int64_t>(i + 1)) + " из " +
            Number(static_cast<std::int64_t>(placed.size())) + "</span>";
    if (i + 1 < placed.size())
      view += " <a id=\"next\" rel=\"next\" href=\"" + PageName(placed[i + 1]) + "\">Следующий →</a>";
    // Starts hidden; the script reveals it, so it only shows where the slide show can actually
    // run.
    view += " <button id=\"play\" type=\"button\" aria-pressed=\"false\" hidden>Слайд-шоу</button></nav>\n";
    // The full picture has no 2x variant and is loaded eagerly, since it is the page's content.
    view += "<main>\n<figure>" + Image(item.image, "", item.size, item.alt, false) + "\n<figcaption><h1>" +
            title + "</h1>";
    if (!picture.date.empty()) view += "<p class=\"date\">" + EscapeHtml(picture.date) + "</p>";
    if (!picture.description.empty())
      view += "<p class=\"description\">" + EscapeHtml(picture.description) + "</p>";
    if (!item.sound.empty())
      view +=
          "<p class=\"sound\"><span id=\"sound-label\">Звук снимка</span> <audio controls preload=\"none\" "
          "aria-labelledby=\"sound-label\" src=\"" +
          item.sound + "\"></audio></p>";
    view += "</figcaption></figure>\n</main>\n</body>\n</html>\n";
    plan.files.push_back(Text(folder + PageName(item), std::move(view)));
  }

  // Each album adds one entry to the root index, which lives one level up, so its links carry the
  // folder prefix.
  index_items += "<li><a href=\"" + folder + "index.html\">";
  if (cover)
    index_items += Image(folder + "cover.jpg", folder + "cover@2x.jpg", *cover, "", false);
  else
    index_items += "<span class=\"no-cover\"></span>";
  // The count covers placed pictures only, not the ones left out.
  index_items += "<span class=\"name\">" + name + "</span> <span class=\"count\">" +
                 PictureCount(placed.size()) + "</span></a></li>\n";
}

// Relative luminance of an sRGB colour, as WCAG counts it.
double Luminance(std::uint32_t colour) {
  const auto linear = [](std::uint8_t channel) {
    const double c = channel / 255.0;
    // The sRGB transfer curve: the linear segment below 0.04045, then the 2.4 power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(RedOf(colour)) + 0.7152 * linear(GreenOf(colour)) + 0.0722 * linear(BlueOf(colour));
}

double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The ratio runs from 1 (same luminance) to 21 (black on white); the 0.05 offsets keep black
  // from dividing by zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `wanted` where it reads well on every one of `backgrounds`; black or white otherwise.
std::uint32_t Readable(std::uint32_t wanted, std::initializer_list<std::uint32_t> backgrounds) {
  const auto worst = [&](std::uint32_t text) {
    // Starts at 21, the largest possible ratio, so with no backgrounds every colour passes.
    double least = 21;
    for (std::uint32_t background : backgrounds) least = std::min(least, Contrast(text, background));
    return least;
  };
  // 4.5 is the WCAG minimum for normal text. Mid grey (128,128,128) on white gives about 3.95, so
  // it fails and black is chosen, since black on white reaches 21.
  if (worst(wanted) >= 4.5) return wanted;
  // Takes whichever of black and white has the better worst case; a tie goes to black.
  return worst(Rgb(0, 0, 0)) >= worst(Rgb(255, 255, 255)) ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
}

std::string Css(std::uint32_t colour) {
  // Exactly fits "#rrggbb" and its terminating NUL.
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", RedOf(colour), GreenOf(colour), BlueOf(colour));
  return text;
}

}  // namespace

// A negative key gives a name such as "album--3"; the writer's name check accepts '-' in folder
// names.
std::string AlbumFolderName(std::int32_t key) { return "album-" + Number(key); }

PixelSize FitLongSide(int width, int height, int side) {
  // A missing or non-positive size gives 0x0, which the planner never reaches because `known`
  // rejects such pictures.
  if (width <= 0 || height <= 0) return {};
  // Pictures are never enlarged: a 1200x800 picture stays 1200x800 at side 2048.
  if (side == kOriginalSize || (width <= side && height <= side)) return {width, height};
  // Scales by the longer side: 4000x3000 at 2048 uses 0.512, giving 2048x1536.
  const double scale = static_cast<double>(side) / std::max(width, height);
  // Each side is at least 1, so a 5000x1 strip at 200 becomes 200x1 rather than 200x0.
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const std::optional<std::pair<char32_t, size_t>> next = NextCodePoint(text, at);
    if (!next) {
      // Each invalid byte gets its own U+FFFD, and decoding resumes at the next byte.
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    const auto [code, length] = *next;
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Escaping both quote kinds makes the result fit attribute values quoted with either.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Dropped control characters fall out of the switch without being appended.
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F) break;
        out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string WebStyleSheet(std::uint32_t colour, bool texture) {
  // Three colours come from the scheme, and each text colour passes through Readable against the
  // background it sits on. Plate text is checked against both ends of its gradient.
  const std::uint32_t field = FieldColor(colour);
  const std::uint32_t plate_from = InverseColor(colour);
  const std::uint32_t plate_to = ShadeColor(colour);
  std::string css = ":root{--window:" + Css(colour) +
                    ";--text:" + Css(Readable(InverseColor(colour), {colour})) + ";--field:" + Css(field) +
                    ";--field-text:" + Css(Readable(InverseColor(colour), {field})) +
                    ";--plate-from:" + Css(plate_from) + ";--plate-to:" + Css(plate_to) +
                    ";--plate-text:" + Css(Readable(colour, {plate_from, plate_to})) + "}\n";
  // Picture pages use fixed dark colours instead, so only grids and headers follow the scheme.
  css +=
      "*{box-sizing:border-box}\n"
      "body{margin:0;font:16px/1.4 system-ui,-apple-system,\"Segoe UI\",Roboto,\"DejaVu Sans\",sans-serif;"
      "background-color:var(--window);color:var(--text)}\n";
  // The texture is linked relative to kadrion.css at the top, and only the root index has body
  // class "albums".
  if (texture) css += "body.albums{background-image:url(texture.png)}\n";
  css +=
      "a{color:inherit}\n"
      "a:focus-visible,button:focus-visible,audio:focus-visible{outline:3px solid #ffbf00;outline-offset:2px;"
      "box-shadow:0 0 0 6px #000}\n"
      ".plate{display:flex;flex-wrap:wrap;gap:.3em 1.2em;align-items:baseline;padding:.6em 1em;"
      "background:linear-gradient(90deg,var(--plate-from),var(--plate-to));color:var(--plate-text)}\n"
      "h1{font-size:1.25em;margin:0}\n"
      "main{padding:12px}\n"
      ".grid,.albums ul{list-style:none;margin:0;padding:0;display:grid;gap:12px;"
      "grid-template-columns:repeat(auto-fill,minmax(min(100%,150px),1fr))}\n"
      "@media (min-width:480px){.grid,.albums "
      "ul{grid-template-columns:repeat(auto-fill,minmax(216px,1fr))}}\n"
      ".grid a,.albums li a{display:block;height:100%;padding:8px;border-radius:4px;text-decoration:none;"
      "background:var(--field);color:var(--field-text);overflow-wrap:anywhere}\n"
      ".grid img,.albums img{display:block;margin:0 auto 6px;max-width:100%;height:auto}\n"
      ".no-cover{display:block;height:150px}\n"
      ".grid b{margin-right:.2em}\n"
      ".name{font-weight:bold;display:block}\n"
      ".music{margin:0 0 12px}\n"
      "audio{vertical-align:middle;max-width:100%}\n"
      "body.view{background:#111;color:#eee;min-height:100vh}\n"
      ".bar{display:flex;flex-wrap:wrap;gap:.4em .8em;align-items:center;padding:.4em .6em;background:#000}\n"
      ".bar a,.bar button{color:#fff;background:#333;border:1px solid #888;border-radius:4px;padding:.35em "
      ".7em;"
      "text-decoration:none;font:inherit;cursor:pointer}\n"
      ".bar button[aria-pressed=true]{background:#555}\n"
      ".view main{padding:0}\n"
      ".view figure{margin:0;display:flex;flex-direction:column;align-items:center}\n"
      ".view figure img{display:block;max-width:100%;max-height:calc(100vh - 3.2em);width:auto;height:auto;"
      "object-fit:contain;background:#222}\n"
      "figcaption{width:100%;max-width:60em;padding:.6em 1em 1.2em}\n"
      ".date{margin:.2em 0;color:#ccc}\n"
      ".description{white-space:pre-wrap;margin:.4em 0}\n"
      "@media (max-width:600px){.bar{font-size:14px}.view figure img{max-height:100vh}}\n";
  return css;
}

std::string_view WebScript() {
  // A literal with static storage, so the returned view never dangles. The space key leaves
  // buttons, links and audio alone so they keep their own behaviour. The "#play" hash carries a
  // running slide show on to the next page.
  return R"js("use strict";
// Keys, swipe and the slide show of a picture page. Every move is a plain link as well, so the pages
// work without this script.
(function () {
  var body = document.body;
  if (!body || !body.classList.contains("view")) return;
  var data = body.dataset;
  var interval = parseInt(data.interval, 10) || 2000;
  var button = document.getElementById("play");
  var timer = 0;

  function go(page, playing) {
    if (page) location.href = page + (playing ? "#play" : "");
  }
  function play(on) {
    if (timer) clearTimeout(timer);
    timer = 0;
    if (on && data.next) timer = setTimeout(function () { go(data.next, true); }, interval);
    button.setAttribute("aria-pressed", timer ? "true" : "false");
    button.textContent = timer ? "Остановить слайд-шоу" : "Слайд-шоу";
  }

  button.hidden = false;
  button.addEventListener("click", function () { play(!timer); });
  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    var target = event.target && event.target.tagName;
    switch (event.key) {
      case "ArrowLeft": go(data.prev, false); break;
      case "ArrowRight": go(data.next, false); break;
      case "Home": go(data.first, false); break;
      case "End": go(data.last, false); break;
      case "Escape": go(data.up, false); break;
      case " ":
        if (target === "BUTTON" || target === "A" || target === "AUDIO") return;
        play(!timer);
        break;
      default: return;
    }
    event.preventDefault();
  });

  var startX = null;
  var startY = 0;
  addEventListener("touchstart", function (event) {
    if (event.touches.length !== 1) { startX = null; return; }
    startX = event.touches[0].clientX;
    startY = event.touches[0].clientY;
  }, { passive: true });
  addEventListener("touchend", function (event) {
    if (startX === null) return;
    var touch = event.changedTouches[0];
    var dx = touch.clientX - startX;
    var dy = touch.clientY - startY;
    startX = null;
    if (Math.abs(dx) > 50 && Math.abs(dx) > 2 * Math.abs(dy)) go(dx < 0 ? data.next : data.prev, !!timer);
  }, { passive: true });

  if (location.hash === "#play") play(true);
})();
)js";
}

// Files appear album by album, with pictures before their pages, then the shared sheet, script and
// texture, and the root index last.
WebPlan PlanWebAlbum(const std::vector<WebAlbum>& albums, const WebOptions& options, const FactsOf& facts) {
  WebPlan plan;
  std::string items;
  for (const WebAlbum& album : albums) PlanAlbum(album, options, facts, plan, items);
  plan.files.push_back(Text("kadrion.css", WebStyleSheet(options.colour, options.texture)));
  plan.files.push_back(Text("kadrion.js", std::string(WebScript())));
  // The texture entry has no text or source; its bytes come from the writer's options and are
  // hashed with the stamp.
  if (options.texture) {
    WebFile texture;
    texture.name = "texture.png";
    texture.kind = WebFileKind::kTexture;
    plan.files.push_back(std::move(texture));
  }
  // The root index links its stylesheet and script with no prefix because it sits at the top of
  // the target.
  std::string index = Head("Альбомы", "", false);
  index += "<body class=\"albums\">\n<header class=\"plate\"><h1>Альбомы</h1></header>\n<main>\n<ul>\n" +
           items + "</ul>\n</main>\n</body>\n</html>\n";
  plan.files.push_back(Text("index.html", std::move(index)));
  return plan;
}

}  // namespace kadrion
