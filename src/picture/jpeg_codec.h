#pragma once

#include "picture/picture_codec.h"

namespace kadrion {

// JPEG through libjpeg-turbo: decoded with DCT scaling to the size asked for, turned upright by its
// EXIF orientation, in sRGB by its ICC profile; a camera's preview in the EXIF block stands in for
// the decode where it is large enough; read ahead as its head (which holds the preview) and then,
// when the preview does not serve, the whole file.
class JpegCodec : public PictureCodec {
 public:
  void Probe(int fd, FileFacts& facts) const override;
  DecodeResult Decode(const PictureInput& input, const DecodeAsk& ask) const override;
  bool ReadsAhead() const override { return true; }
  PictureRead ReadAhead(int fd, int64_t bytes, const DecodeAsk& ask,
                        const std::shared_ptr<ReadAheadBudget>& budget) const override;
};

}  // namespace kadrion
