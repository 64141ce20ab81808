#include "cover/cover_picture.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "common/path_text_qt.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/device_pixels.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"
#include "session/program_folder.h"
#include "store/store_error.h"
#include "store/store_reader.h"

namespace kadrion {
namespace {

QString DefaultCover(const QString& program_folder) { return program_folder + QStringLiteral("/Obl.dat"); }

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Covers are told apart by the last three letters of their name only; "Obl.dat" is a JPEG.
std::optional<PictureKind> CoverDecoderFor(const QString& path, const QString& default_cover) {
  const QString extension = ExtensionOf(path).toUpper();
  if (extension == QLatin1String("BMP")) return PictureKind::kBmp;
  if (extension == QLatin1String("JPG") || path == default_cover) return PictureKind::kJpeg;
  if (extension == QLatin1String("GIF")) return PictureKind::kGif;
  return std::nullopt;
}

// The picture scaled to the window's client size in screen pixels, marked with the ratio.
bool ScaleForScreen(QImage& target, const QImage& source, CoverSize client, double ratio) {
  const QSize device = DevicePixels(QSize(client.width, client.height), ratio);
  if (!ScaleBitmapNearest(target, source, device.width(), device.height())) return false;
  target.setDevicePixelRatio(std::max(ratio, 1.0));
  return true;
}

// The header is read first so that a large JPEG is decoded only at the DCT scale the window needs.
std::optional<LoadedCover> LoadFile(const QString& path, PictureKind kind, CoverSize screen, double ratio) {
  const std::optional<QSize> natural = ProbePictureSize(path, kind);
  if (!natural) return std::nullopt;
  const std::optional<CoverSize> client = CoverClientSize({natural->width(), natural->height()}, screen);
  if (!client) return std::nullopt;
  const DecodeResult decoded =
      DecodePicture(path, kind, DevicePixels(QSize(client->width, client->height), ratio));
  if (!decoded.ok()) return std::nullopt;
  LoadedCover cover;
  if (!ScaleForScreen(cover.picture, decoded.image, *client, ratio)) return std::nullopt;
  cover.client = *client;
  cover.shown_file = path;
  return cover;
}

// The built-in cover is the program's own file, read through Qt's resource system.
LoadedCover LoadEmbedded(CoverSize screen, double ratio) {
  QImage image(QString::fromLatin1(kEmbeddedCover));
  if (image.isNull()) {
    // Only a build without Qt's JPEG plugin gets here; a plain sheet still lets the window show.
    image = QImage(3, 4, QImage::Format_RGB32);
    image.fill(QColor(198, 216, 245));
  }
  LoadedCover cover;
  cover.client = CoverClientSize({image.width(), image.height()}, screen).value_or(CoverSize{1, 1});
  ScaleForScreen(cover.picture, image, cover.client, ratio);
  cover.shown_file = QString::fromLatin1(kEmbeddedCover);
  return cover;
}

}  // namespace

QString ChooseCoverFile(const QString& program_folder, int album_index, QString* problem) {
  std::string path;
  const PathMapping paths = ReadStoredPaths(program_folder);
  try {
    const std::optional<AlbumRecord> record =
        ReadAlbumRecordAt(ToPath(program_folder + QStringLiteral("/Photos.dat")), album_index, paths);
    if (record) path = record->CoverFile;
  } catch (const std::exception& error) {
    if (problem) *problem = QString::fromStdString(error.what());
  }
  if (path.empty()) {
    const OptionsFile options(ToPath(program_folder + '/' + QString::fromLatin1(kOptionsFileName)));
    path = paths.Apply(Read(options, kOblogka, ToPath(program_folder)));
  }
  if (!IsExistingFile(path)) return DefaultCover(program_folder);
  return QString::fromStdString(path);
}

LoadedCover LoadCover(const QString& program_folder, int album_index, CoverSize screen,
                      double device_pixel_ratio) {
  QString problem;
  const QString chosen = ChooseCoverFile(program_folder, album_index, &problem);
  const QString default_cover = DefaultCover(program_folder);
  std::optional<LoadedCover> cover;
  if (const std::optional<PictureKind> kind = CoverDecoderFor(chosen, default_cover)) {
    cover = LoadFile(chosen, *kind, screen, device_pixel_ratio);
  }
  if (!cover && chosen != default_cover) {
    cover = LoadFile(default_cover, PictureKind::kJpeg, screen, device_pixel_ratio);
  }
  if (!cover) cover = LoadEmbedded(screen, device_pixel_ratio);
  cover->problem = problem;
  return *cover;
}

}  // namespace kadrion
