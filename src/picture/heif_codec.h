#pragma once

#include "picture/picture_codec.h"

namespace kadrion {

// HEIC, HEIF and AVIF through libheif: the primary image with the container's rotation, mirror and
// crop applied (and the EXIF orientation, which phones write as well, never applied again), in sRGB
// by its ICC profile or, without one, its nclx colour description; pictures of more than 8 bits are
// shown at 8. The file's own thumbnail item stands in for the decode where it is large enough and
// shows the whole picture (a letterboxed one does not), turned as the primary image is. A phone's
// EXIF orientation is read only to tell how a thumbnail item left unturned stands.
class HeifCodec : public PictureCodec {
 public:
  void Probe(int fd, FileFacts& facts) const override;
  DecodeResult Decode(const PictureInput& input, const DecodeAsk& ask) const override;
  // For a cell, the thumbnail item decoded when it serves (libheif reads only what it needs of the
  // file then); otherwise the whole file when `budget` has room for it: libheif jumps about in it,
  // and the picture's data may lie anywhere.
  bool ReadsAhead() const override { return true; }
  PictureRead ReadAhead(int fd, int64_t bytes, const DecodeAsk& ask,
                        const std::shared_ptr<ReadAheadBudget>& budget) const override;
  // The facts and the read ahead from one opening of the file by libheif.
  PictureRead Visit(int fd, FileFacts& facts, const std::function<DecodeAsk(QSize natural)>& ask_for,
                    const std::shared_ptr<ReadAheadBudget>& budget) const override;
};

}  // namespace kadrion
