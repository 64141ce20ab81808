#pragma once

#include <QImage>
#include <QString>

#include "cover/cover_geometry.h"

namespace kadrion {

// The default cover built into the program; shown when neither the album's cover nor "Obl.dat"
// can be decoded, so that a cover window always has something to show.
inline constexpr char kEmbeddedCover[] = ":/assets/obl.jpg";

// What a cover window shows, made once when the window is created.
struct LoadedCover {
  // ScaleBitmapNearest of the decoded picture: (client + 1) x (client + 1) in the window's units, that
  // many screen pixels (DevicePixels) on a screen of a higher density; it carries the ratio.
  QImage picture;
  CoverSize client;    // the window's client size
  QString shown_file;  // the file decoded (kEmbeddedCover for the built-in one)
  QString problem;     // why "Photos.dat" could not be read; empty when it could
};

// The file the cover of the album at `album_index` comes from: the album's CoverFile; when that is
// empty, the option Oblogka (default: the program folder's "Obl.dat"); when no file exists at the
// path so found, the program folder's "Obl.dat". A database that cannot be read counts as an album
// without a CoverFile, and its error text goes to *problem (when not null).
QString ChooseCoverFile(const QString& program_folder, int album_index, QString* problem = nullptr);

// Chooses, decodes, sizes for `screen` and scales the cover of the album at `album_index`, for a
// screen of `device_pixel_ratio`. A file that cannot be decoded (damaged, or of a type covers are not
// taken from) gives way to "Obl.dat", and that to the built-in cover.
LoadedCover LoadCover(const QString& program_folder, int album_index, CoverSize screen,
                      double device_pixel_ratio = 1.0);

}  // namespace kadrion
