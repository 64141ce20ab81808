#pragma once

#include <cstdint>

namespace kadrion {

// Why a picture file could not be shown, with the numbers that say more. Made where the file is
// read (a decode worker); turned into words only where the user reads them (PictureFailureMessage).
enum class PictureFailureReason : uint8_t {
  kNone,
  kMissing,       // no file of that name
  kNotAFile,      // a folder, a device or a FIFO named like a picture
  kEmpty,         // zero bytes
  kUnknownType,   // the end of its name names no picture type the program reads
  kCannotOpen,    // `system_error` says why
  kNoPixels,      // the header claims `width` x `height` with a side of zero
  kTooLarge,      // the header claims `width` x `height`, beyond the program's limits
  kTooManyScans,  // a progressive JPEG of more than `limit` scans (a decoding bomb)
  kDamaged,       // the header or the data cannot be decoded; `decoder_code`: libjpeg's message number
  kEndsEarly,     // a bitmap whose file ends before its last pixel
  kNoMemory,      // no memory for `width` x `height` pixels
  kCancelled,     // nobody waited for it any more
};

struct PictureFailure {
  PictureFailureReason reason = PictureFailureReason::kNone;
  int64_t width = 0;
  int64_t height = 0;
  int64_t limit = 0;
  int system_error = 0;  // errno
  int decoder_code = 0;

  bool failed() const { return reason != PictureFailureReason::kNone; }
  friend bool operator==(const PictureFailure&, const PictureFailure&) = default;
};

}  // namespace kadrion
