#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/file_facts.h"
#include "common/picture_failure.h"
#include "common/picture_formats.h"

namespace kadrion {

// The decoder a picture file gets: one per format of the table of formats (picture_formats.h). The
// program knows a file's type only by the end of its name.
enum class PictureKind { kUnknown, kJpeg, kBmp, kGif, kPng, kWebp, kHeic, kAvif, kTiff };

// Limits on what a picture may claim. A header is checked against them before anything is
// allocated for its pixels, so a damaged or hostile file cannot make the program ask for gigabytes.
inline constexpr int kMaxOutputSide = 32768;                    // each side of a decoded image
inline constexpr int64_t kMaxOutputPixels = 120'000'000;        // width * height of a decoded image
inline constexpr int kMaxJpegSide = 65500;                      // each side a JPEG header may claim
inline constexpr int64_t kMaxJpegPixels = 500'000'000;          // full-size area a JPEG header may claim
inline constexpr long kMaxJpegWorkMemory = 512L * 1024 * 1024;  // libjpeg's buffers (progressive files)
inline constexpr int kMaxJpegScans = 500;                       // progressive scans; more is a decoding bomb

// The format the path names under `rule`. kAllFormats: the one its whole extension names in the table of
// formats (".jpeg", ".HEIC", ".png"), or else the one its last three letters name ("photojpg" is a
// JPEG, as the program has always read it). kClassic: BMP, JPG or GIF by the last three letters, and
// JPEG for names ending ".jpeg" or ".jpe" (shown as still pictures), as the program has always read
// them. kUnknown for anything else.
PictureKind KindOf(const QString& path, FormatRule rule = FormatRule::kAllFormats);
// Whether pictures of `kind` may hold several frames, as the table of formats says (GIF, WebP); the
// file's facts say whether one does, and are then always read from the file.
bool MayAnimate(PictureKind kind);

// The facts of the file at `path`, read from its head.
FileFacts ReadFileFacts(const QString& path);
// The same with the decoder given by the caller (the default cover "Obl.dat" is a JPEG).
FileFacts ReadFileFacts(const QString& path, PictureKind kind);

// The natural size of ReadFileFacts, or none, with the reason in *failure when not null.
std::optional<QSize> ProbePictureSize(const QString& path, PictureFailure* failure = nullptr);
std::optional<QSize> ProbePictureSize(const QString& path, PictureKind kind,
                                      PictureFailure* failure = nullptr);

// Asked now and then while a picture is decoded; true stops the decode part-way. Called on the thread
// that decodes.
using CancelCheck = std::function<bool()>;

struct DecodeResult {
  QImage image;        // Format_RGB32, or Format_ARGB32 for a BMP or GIF with transparency; null on failure
  QSize natural_size;  // the picture's real size upright, whatever size `image` was decoded at
  PictureFailure failure;  // kCancelled when stopped by the CancelCheck
  // libjpeg's words when the file ended early or held corrupt data; `image` shows what could be decoded
  QString warning;
  bool ok() const { return !failure.failed() && !image.isNull(); }
  bool cancelled() const { return failure.reason == PictureFailureReason::kCancelled; }
  bool damaged() const { return !warning.isEmpty(); }
};

// Decodes a picture for display at `wanted` (the size it will be drawn at, in pixels). A JPEG whose
// EXIF orientation says it is stored turned or mirrored comes out upright; `wanted` is the upright size.
// A JPEG whose EXIF block holds the camera's preview at least `wanted` large, of the picture's
// proportions, is shown from that preview instead (far less to decode).
// JPEG: decoded with DCT scaling at the smallest scale M/8 (M = 1..8) whose output is at least `wanted`
// in both directions, or at full size when no scale below 8/8 is large enough, never above full size.
// An invalid or empty `wanted` means full size. BMP and GIF (its first frame) are always decoded at
// full size: their readers cannot save work by scaling. The caller scales the result to its final
// size (see StretchSmooth).
// A truncated JPEG, or one with corrupt entropy data, is accepted as most viewers do: the part that
// could be decoded is returned (the rest is grey) with `warning` set. A JPEG whose header or tables
// are damaged, or that ends before its first scan, fails. A BMP that ends before its last pixel
// fails; a GIF cut short gives what Qt's reader decoded, the rest filled with the background.
DecodeResult DecodePicture(const QString& path, QSize wanted = {});
// The same with the decoder given by the caller, and a check that may stop the decode part-way (a
// JPEG between rows or scans, a BMP or GIF between reads of the file). A camera's preview at least
// `least` large serves even when `wanted` is larger (an invalid `least` is `wanted`): the caller
// would rather have the head of the file only than the larger picture.
DecodeResult DecodePicture(const QString& path, PictureKind kind, QSize wanted = {},
                           const CancelCheck& cancelled = {}, QSize least = {});

// The bytes that files read ahead of their decodes hold together, shared by every read at once: a
// read takes its room before it allocates and gives it back when its bytes go. Past the limit a file
// is read as it is decoded.
class ReadAheadBudget {
 public:
  explicit ReadAheadBudget(int64_t limit) : limit_(limit) {}
  // Takes room for `bytes`; false when there is not that much left.
  bool Take(int64_t bytes);
  void Give(int64_t bytes) { held_.fetch_sub(bytes); }
  int64_t Held() const { return held_.load(); }

 private:
  const int64_t limit_;
  std::atomic<int64_t> held_{0};
};

// A picture file read ahead of its decode by a thread that may wait on the disk, so that the thread
// that decodes it never does: a JPEG's head (the camera's preview decoded when it serves `least`, see
// DecodePicture) and otherwise the whole file when `budget` has room for it. Other kinds, and larger
// or failing files, are read as they are decoded.
struct PictureRead {
  // Bytes in pages of their own, given back to the system as soon as they are let go of: a large
  // buffer freed by another thread than the one that made it would otherwise stay with the allocator.
  class Pages {
   public:
    // None when the pages cannot be had, or `budget` (when given) has no room for them.
    explicit Pages(size_t size, std::shared_ptr<ReadAheadBudget> budget = nullptr);
    ~Pages();
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    char* data() const { return static_cast<char*>(pages_); }
    size_t size() const { return size_; }

   private:
    void* pages_ = nullptr;
    size_t size_ = 0;
    std::shared_ptr<ReadAheadBudget> budget_;  // given back its room by the destructor
  };
  std::optional<DecodeResult> result;  // the read answered: a failure, or the preview
  std::unique_ptr<Pages> bytes;        // the whole file; none when it is read as it is decoded
  // The status of the file as it was opened (seconds since the epoch, bytes); -1 when it was not.
  int64_t mtime = -1;
  int64_t file_bytes = -1;
  // Of the read's time, what went to the processor rather than to the disk (libheif parsing a HEIC and
  // decoding its thumbnail item: milliseconds): the reading pool is sized to the disk.
  int64_t decoding_us = 0;
  int64_t Size() const { return bytes ? static_cast<int64_t>(bytes->size()) : 0; }
};
PictureRead ReadPicture(const QString& path, PictureKind kind, QSize wanted, QSize least,
                        const CancelCheck& cancelled, const std::shared_ptr<ReadAheadBudget>& budget);
// What a picture of a natural size is decoded at: `wanted` and `least` of DecodePicture.
struct DecodeSizes {
  QSize wanted;
  QSize least;
};
// Whether a file of `kind` is looked at and read ahead of its decode in one visit (VisitPicture): its
// codec reads ahead, and its facts never need the whole file (an animation's do).
bool VisitsOnce(PictureKind kind);
// ReadFileFacts and ReadPicture from one visit of the file, for a picture whose size is not known yet:
// the file is opened once, its head asked for in one request, its facts (into `facts`) read from the
// head, and the picture read ahead at the sizes `sizes` gives for its natural size. For a `kind` that
// VisitsOnce.
PictureRead VisitPicture(const QString& path, PictureKind kind,
                         const std::function<DecodeSizes(QSize natural)>& sizes, const CancelCheck& cancelled,
                         const std::shared_ptr<ReadAheadBudget>& budget, FileFacts& facts);
// DecodePicture after ReadPicture: from the bytes read, or from the file where none were.
DecodeResult DecodeRead(const QString& path, PictureKind kind, const PictureRead& read, QSize wanted,
                        const CancelCheck& cancelled, QSize least);

// True when the file is a GIF with more than one frame.
bool IsAnimatedGif(const QString& path);

// `image` stretched to exactly `bounds` (the caller has already fitted the bounds to the picture's
// proportions) with smooth filtering; a null image for empty bounds.
QImage StretchSmooth(const QImage& image, QSize bounds);

}  // namespace kadrion
