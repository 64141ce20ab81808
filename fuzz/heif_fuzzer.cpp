// Feeds arbitrary bytes, saved under the name of every format of the table decoded as HEIC, HEIF and AVIF
// through libheif, through the picture probe, the decoder (the thumbnail path and, for small pictures, full
// size) and the nearest-neighbour scaler.

#include <QCoreApplication>
#include <cstdint>

#include "fuzz/picture_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt's readers are plugins; plugins are found through the application object.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kadrion::fuzzing::FuzzFamily(kadrion::PictureFamily::kHeif,
                               QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
