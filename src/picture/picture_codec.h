#pragma once

#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/file_facts.h"
#include "common/file_handle.h"
#include "common/picture_failure.h"
#include "picture/picture_decoder.h"

namespace kadrion {

// What a decode is asked for (see DecodePicture): the size the picture is shown at, upright (invalid
// or empty for full size); the smallest embedded preview that serves (invalid: `wanted`); and a check
// that may stop the decode part-way.
struct DecodeAsk {
  QSize wanted;
  QSize least;
  CancelCheck cancelled;
};

// Where a codec reads a picture from: the open file `fd` from its start (it stays the caller's), or
// the bytes of the whole file read before (`bytes` not null).
struct PictureInput {
  int fd = -1;
  const char* bytes = nullptr;
  size_t size = 0;
};

// One family of picture files and the one way they are decoded. Every codec gives upright pictures
// in sRGB, checks a header's claims against the limits of picture_decoder.h before it allocates, and
// says why a file cannot be shown in a PictureFailure. Codecs hold no state: one serves all threads.
class PictureCodec {
 public:
  virtual ~PictureCodec() = default;

  // The facts read from the head of the open file `fd`: its upright natural size, whether it is
  // animated, or the reason it cannot be shown (in `facts.failure`).
  virtual void Probe(int fd, FileFacts& facts) const = 0;
  // The picture decoded as `ask` says.
  virtual DecodeResult Decode(const PictureInput& input, const DecodeAsk& ask) const = 0;
  // The file `fd` of `bytes` read ahead of its decode (see ReadPicture), for a thread that may wait on
  // the disk: an embedded preview that serves, or the file's bytes when `budget` has room for them.
  // Called only where ReadsAhead says so; otherwise the decode reads the file as it goes.
  virtual bool ReadsAhead() const { return false; }
  virtual PictureRead ReadAhead(int fd, int64_t bytes, const DecodeAsk& ask,
                                const std::shared_ptr<ReadAheadBudget>& budget) const;
  // Probe and ReadAhead of the open file `fd` (of `facts.bytes`) from one look at it, the read asked as
  // `ask_for` says for the natural size found; nothing read when the facts say it cannot be shown.
  // A codec that opens a file at a cost overrides it to open the file once.
  virtual PictureRead Visit(int fd, FileFacts& facts, const std::function<DecodeAsk(QSize natural)>& ask_for,
                            const std::shared_ptr<ReadAheadBudget>& budget) const;
};

// The codec that decodes pictures of `format`; null for a format nothing here decodes.
const PictureCodec* CodecFor(PictureKind format);

// ---- What the codecs share ----

PictureFailure SizeFailure(PictureFailureReason reason, qint64 width, qint64 height);
// Checks a decoded image's size before it is allocated.
PictureFailure CheckOutputSize(qint64 width, qint64 height);
PictureFailure CannotOpen(int error);
// A descriptor of its own of the open file `fd`, at the file's start; none, with the reason in
// `failure`, when it cannot be had.
FileHandle FromStart(int fd, PictureFailure& failure);
// Reads up to `count` bytes of `fd` from `offset` into `into`; fewer where the file ends or a read
// fails. Returns how many.
int64_t ReadInto(int fd, int64_t offset, char* into, int64_t count);
// Every picture is held in sRGB from its decode on, so cells, viewer, covers and the thumbnail cache
// show its true colours. A picture without a profile is taken as sRGB already; a profile that is
// damaged, or of a kind Qt cannot convert from (CMYK, grey, lookup tables), is ignored.
void ConvertToSrgb(QImage& image, const QColorSpace& space);

}  // namespace kadrion
