// Feeds arbitrary bytes through the thumbnail cache's reader as an entry of each flavour and as a
// failure entry. The input is the entry's Thumb::URI, Thumb::MTime and Thumb::Size to expect, one
// to a line, followed by the PNG bytes, so that the fuzzer can reach entries that match.

#include <QByteArray>
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

#include "picture/thumbnail_cache.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  kadrion::ThumbnailCache::Source source;
  qsizetype at = 0;
  QByteArray lines[3];
  for (QByteArray& line : lines) {
    const qsizetype end = input.indexOf('\n', at);
    if (end < 0) return 0;
    line = input.mid(at, end - at);
    at = end + 1;
  }
  source.uri = lines[0];
  source.mtime = lines[1].toLongLong();
  source.size = lines[2].toLongLong();
  const QByteArray png = input.mid(at);
  for (int flavor = -1; flavor < static_cast<int>(kadrion::ThumbnailCache::kFlavors.size()); ++flavor) {
    const QImage image = kadrion::ThumbnailCache::DecodeEntry(png, source, flavor);
    if (image.isNull()) continue;
    const int side = flavor < 0 ? 16 : kadrion::ThumbnailCache::kFlavors[static_cast<size_t>(flavor)].size;
    Check(image.width() > 0 && image.height() > 0 && image.width() <= side && image.height() <= side);
    Check(image.text(QStringLiteral("Thumb::URI")).toUtf8() == source.uri);
  }
  return 0;
}
