// Feeds arbitrary bytes, saved as a .jpg, a .bmp and a .gif file, through the picture probe, the
// decoder (at a thumbnail size and, for small pictures, at full size) and the nearest-neighbour scaler;
// and, read as an EXIF block, through the EXIF reader.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

#include "fuzz/picture_fuzzing.h"
#include "picture/exif_orientation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The GIF reader is a plugin; plugins are found through the application object.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const kadrion::ExifFacts exif = kadrion::ReadExif(data, size, true);
  Check(exif.orientation >= 1 && exif.orientation <= 8);
  Check(exif.thumbnail.size() <= static_cast<qsizetype>(size));
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const char* extension : {"jpg", "bmp", "gif"})
    kadrion::fuzzing::FuzzAs(dir.filePath(QStringLiteral("input.") + QLatin1String(extension)), bytes);
  return 0;
}
