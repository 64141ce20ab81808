#pragma once

#include <QSize>
#include <cstdint>

#include "common/picture_failure.h"

namespace kadrion {

// What a look at a picture file tells without decoding it: whether it is there, its bytes, its
// natural size read from its header alone (the upright size, its sides swapped for a JPEG whose EXIF
// orientation turns it by a quarter), whether it is an animated GIF, and why it cannot be shown.
// Read off the interface thread (ReadFileFacts), kept with the open album's pictures (AlbumSession).
struct FileFacts {
  bool exists = false;
  int64_t bytes = 0;   // 0 unless a regular file
  QSize natural_size;  // invalid when failed
  bool animated = false;
  PictureFailure
      failure;  // a missing, empty, unreadable or damaged file, a size of zero or beyond the limits
};

// No file of that name, or something else than a file (a folder, a device, a FIFO): to the album's
// references (background, music, sounds) as good as an empty field, never a fault to tell.
inline bool NoFileThere(const PictureFailure& failure) {
  return failure.reason == PictureFailureReason::kMissing ||
         failure.reason == PictureFailureReason::kNotAFile;
}

}  // namespace kadrion
