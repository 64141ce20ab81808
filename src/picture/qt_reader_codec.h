#pragma once

#include <QByteArray>

#include "picture/picture_codec.h"

namespace kadrion {

// A format Qt's own image readers decode (BMP, GIF, PNG, TIFF, WebP), always at full size (the readers cannot
// save work by scaling) and read as they decode: nothing is read ahead.
class QtReaderCodec : public PictureCodec {
 public:
  enum Trait {
    // Qt's BMP reader stops at the first short read and still reports success: the file is read
    // unbuffered and a short read fails the picture.
    kWatchEnd,
    // A GIF or WebP may hold several frames: its facts say whether it does; the first is decoded.
    kFrames,
    // One picture, read as the reader likes (PNG and TIFF, whose libraries say when data is missing).
    kOneFrame,
  };
  QtReaderCodec(QByteArray format, Trait trait) : format_(std::move(format)), trait_(trait) {}

  void Probe(int fd, FileFacts& facts) const override;
  // Only from the file: `input.bytes` is never set, since this codec reads nothing ahead.
  DecodeResult Decode(const PictureInput& input, const DecodeAsk& ask) const override;

 private:
  QByteArray format_;
  Trait trait_;
};

}  // namespace kadrion
