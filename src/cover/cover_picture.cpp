#include "cover/cover_picture.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "common/path_text_qt.h"
#include "common/picture_formats.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/device_pixels.h"
#include "picture/scale_nearest.h"
#include "session/program_files.h"
#include "store/store_error.h"
#include "store/store_reader.h"

namespace kadrion {
namespace {

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Covers are told apart by their names under `rule`; "Obl.dat" is a JPEG.
PictureKind CoverDecoderFor(const QString& path, const QString& default_cover, FormatRule rule) {
  if (path == default_cover) return PictureKind::kJpeg;
  return FormatOf(path.toStdString(), rule) != nullptr ? KindOf(path) : PictureKind::kUnknown;
}

// The picture scaled to the window's client size in screen pixels, marked with the ratio.
bool ScaleForScreen(QImage& target, const QImage& source, CoverSize client, double ratio) {
  const QSize device = DevicePixels(QSize(client.width, client.height), ratio);
  if (!ScaleBitmapNearest(target, source, device.width(), device.height())) return false;
  target.setDevicePixelRatio(std::max(ratio, 1.0));
  return true;
}

}  // namespace

std::vector<CoverSource> CoverSources(const QString& chosen, const QString& default_cover, FormatRule rule) {
  std::vector<CoverSource> sources;
  const PictureKind kind = CoverDecoderFor(chosen, default_cover, rule);
  if (!chosen.isEmpty() && chosen != default_cover && kind != PictureKind::kUnknown)
    sources.push_back({chosen, kind});
  sources.push_back({default_cover, PictureKind::kJpeg});
  return sources;
}

std::vector<CoverSource> ChooseCoverSources(const ProgramFiles& files, int album_index, QString* problem) {
  std::string path;
  const PathMapping& paths = files.StoredPaths();
  try {
    const std::optional<AlbumRecord> record = ReadAlbumRecordAt(ToPath(files.Database()), album_index, paths);
    if (record) path = record->CoverFile;
  } catch (const std::exception& error) {
    if (problem) *problem = QString::fromStdString(error.what());
  }
  const OptionsFile options(ToPath(files.Options()));
  if (path.empty()) path = paths.Apply(Read(options, kOblogka, ToPath(files.Folder())));
  return CoverSources(QString::fromStdString(path), files.DefaultCover(),
                      Read(options, kAllFormats) ? FormatRule::kAllFormats : FormatRule::kClassic);
}

QSize CoverDecodeSize(QSize natural, CoverSize screen, double device_pixel_ratio) {
  const std::optional<CoverSize> client = CoverClientSize({natural.width(), natural.height()}, screen);
  if (!client) return {};
  return DevicePixels(QSize(client->width, client->height), device_pixel_ratio);
}

LoadedCover MakeCover(const QImage& picture, QSize natural, CoverSize screen, double device_pixel_ratio,
                      const QString& file) {
  LoadedCover cover;
  const std::optional<CoverSize> client = CoverClientSize({natural.width(), natural.height()}, screen);
  if (!client || !ScaleForScreen(cover.picture, picture, *client, device_pixel_ratio)) return {};
  cover.client = *client;
  cover.shown_file = file;
  return cover;
}

// The built-in cover is the program's own file, read through Qt's resource system.
LoadedCover EmbeddedCover(CoverSize screen, double device_pixel_ratio) {
  QImage image(QString::fromLatin1(kEmbeddedCover));
  if (image.isNull()) {
    // Only a build without Qt's JPEG plugin gets here; a plain sheet still lets the window show.
    image = QImage(3, 4, QImage::Format_RGB32);
    image.fill(QColor(198, 216, 245));
  }
  LoadedCover cover;
  cover.client = CoverClientSize({image.width(), image.height()}, screen).value_or(CoverSize{1, 1});
  ScaleForScreen(cover.picture, image, cover.client, device_pixel_ratio);
  cover.shown_file = QString::fromLatin1(kEmbeddedCover);
  return cover;
}

}  // namespace kadrion
