#include "picture/exif_orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <QTransform>
#include <limits>
#include <memory>

namespace kadrion {
namespace {

constexpr ExifTag kOrientationTag = EXIF_TAG_ORIENTATION;

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

ExifFacts ReadExif(const unsigned char* data, size_t size, bool want_thumbnail) {
  ExifFacts facts;
  // An APP1 segment holds at most 65533 bytes; anything larger did not come from one.
  if (data == nullptr || size < 6 || size > std::numeric_limits<uint16_t>::max()) return facts;
  const std::unique_ptr<ExifData, ExifDataFree> exif(exif_data_new());
  if (!exif) return facts;
  // Nothing is added or mended: only what the file says is read.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.get(), data, static_cast<unsigned int>(size));
  ExifContent* ifd0 = exif->ifd[EXIF_IFD_0];
  if (ifd0 != nullptr) {
    const ExifEntry* entry = exif_content_get_entry(ifd0, kOrientationTag);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
      const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
      if (value >= 1 && value <= 8) facts.orientation = value;
    }
  }
  if (want_thumbnail && exif->data != nullptr && exif->size > 0) {
    facts.thumbnail =
        QByteArray(reinterpret_cast<const char*>(exif->data), static_cast<qsizetype>(exif->size));
  }
  return facts;
}

QImage Upright(const QImage& stored, int orientation) {
  // Quarter turns and mirrors move whole pixels: Qt's fast paths keep the format and every value.
  switch (orientation) {
    case 2:
      return stored.mirrored(true, false);
    case 3:
      return stored.transformed(QTransform().rotate(180));
    case 4:
      return stored.mirrored(false, true);
    case 5:
      return stored.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
      return stored.transformed(QTransform().rotate(90));
    case 7:
      return stored.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
      return stored.transformed(QTransform().rotate(270));
    default:
      return stored;
  }
}

}  // namespace kadrion
