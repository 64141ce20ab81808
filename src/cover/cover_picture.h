#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

#include "common/picture_formats.h"
#include "cover/cover_geometry.h"
#include "picture/picture_decoder.h"

namespace kadrion {

class ProgramFiles;

// The default cover built into the program; shown when neither the album's cover nor "Obl.dat"
// can be decoded, so that a cover window always has something to show.
inline constexpr char kEmbeddedCover[] = ":/assets/obl.jpg";

// What a cover window shows.
struct LoadedCover {
  // ScaleBitmapNearest of the decoded picture: (client + 1) x (client + 1) in the window's units, that
  // many screen pixels (DevicePixels) on a screen of a higher density; it carries the ratio.
  QImage picture;
  CoverSize client;    // the window's client size
  QString shown_file;  // the file decoded (kEmbeddedCover for the built-in one)
};

// A file a cover may come from and the decoder it is read with.
struct CoverSource {
  QString path;
  PictureKind kind = PictureKind::kUnknown;

  bool operator==(const CoverSource&) const = default;
};

// The files the cover is tried from, in order, for the path `chosen` (the album's CoverFile, or
// when that is empty the option Oblogka): that file, read by the end of its name, then
// `default_cover` ("Obl.dat", a JPEG whatever its name). Files are told apart by `rule` (the setting
// AllFormats). A file that is missing, damaged or of a
// type covers are not taken from gives way to the next; after the last comes the built-in cover.
// A chosen path that names no type covers are taken from is left out, as it cannot be shown.
std::vector<CoverSource> CoverSources(const QString& chosen, const QString& default_cover,
                                      FormatRule rule = FormatRule::kClassic);

// The files the cover of the album at `album_index` is tried from: CoverSources of its CoverFile
// or of the option Oblogka (default: the program folder's "Obl.dat"), stored paths read as `files`
// reads them. Reads the program's own files only ("Photos.dat" and "PhotoOptions.ini"), never the pictures. A
// database that cannot be read counts as an album without a CoverFile, and its error text goes to *problem
// (when not null).
std::vector<CoverSource> ChooseCoverSources(const ProgramFiles& files, int album_index,
                                            QString* problem = nullptr);

// The window's client size for a picture of `natural` size on a screen of `screen`, in screen
// pixels for `device_pixel_ratio`: the size the picture is decoded at. Empty for no picture.
QSize CoverDecodeSize(QSize natural, CoverSize screen, double device_pixel_ratio);

// The cover made from `picture` of `natural` size (decoded at about CoverDecodeSize), sized for
// `screen` and scaled for its density; a null picture when `natural` is empty.
LoadedCover MakeCover(const QImage& picture, QSize natural, CoverSize screen, double device_pixel_ratio,
                      const QString& file);

// The built-in cover, for when no file could be shown.
LoadedCover EmbeddedCover(CoverSize screen, double device_pixel_ratio);

}  // namespace kadrion
