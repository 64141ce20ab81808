#pragma once

// libjpeg-turbo driven for the JPEG codec. A libjpeg error longjmps back into the frame that called
// setjmp, so every piece of state a decode changes lives in a JpegJob, outside that frame.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "common/picture_failure.h"
#include "picture/exif_orientation.h"
#include "picture/picture_codec.h"

namespace kadrion {

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer converts back to this struct
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
  bool warned;
};

enum class JpegStop { kNone, kLibjpeg, kNaturalSize, kOutputSize, kNoMemory, kCancelled, kTooManyScans };

// libjpeg-turbo decodes Huffman data on its fast path only while a few kilobytes of the file are
// buffered ahead of it; behind jpeg_stdio_src's 4 KB buffer that is seldom, and a camera picture
// takes about twice as long to decode. This source reads the file in large blocks instead, and
// otherwise behaves as the stdio source does: an empty file is an error, and a file that ends early
// gets an end marker and a warning.
struct JpegFileSource {
  jpeg_source_mgr pub;  // first, so that libjpeg's pointer converts back to this struct
  std::FILE* file;
  JOCTET* buffer;
  size_t buffer_size;
  bool start_of_file;
};

// A camera's header with its EXIF block and preview mostly fits in the first 16 KB: read in requests
// of that size, since on a network disk each read is a round trip, and no more, so that a picture
// shown from its preview costs only the head of its file.
constexpr size_t kJpegProbeBuffer = 16 * 1024;
struct JpegProgressMonitor {
  jpeg_progress_mgr pub;  // first, so that libjpeg's pointer converts back to this struct
  const CancelCheck* cancelled;
  bool stopped;
  bool too_many_scans;
};

// Everything that RunJpeg changes lives here, outside the frame that calls setjmp, so that a
// longjmp back into that frame finds it intact.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager err{};
  JpegProgressMonitor progress{};
  CancelCheck cancelled;
  std::FILE* file = nullptr;
  JpegFileSource source{};
  // The header (and a camera's preview in it) is read in small blocks, so that a picture shown from
  // its preview costs only the head of its file; the rest in large ones.
  std::vector<JOCTET> head_buffer;
  std::vector<JOCTET> buffer;
  bool created = false;
  bool probe_only = false;
  QSize wanted;         // upright
  int orientation = 1;  // from the EXIF block, when the file has a valid one
  // The camera's own small preview may stand in for a decode: the job then stops after the header
  // with `exif.thumbnail` kept.
  bool thumbnail_allowed = false;
  bool stopped_for_thumbnail = false;
  bool preview_only = false;  // stops after the header whether the preview serves or not
  ExifFacts exif;
  // The embedded colour profile (the APP2 ICC chunks joined), allocated by libjpeg with malloc.
  JOCTET* icc = nullptr;
  unsigned int icc_length = 0;
  QByteArray icc_profile;   // the same, copied once libjpeg is done
  bool rgb_source = false;  // the file holds RGB or YCbCr, the only kind a profile is applied to
  QSize natural;            // as stored, before the orientation is applied
  QSize output;
  QImage image;
  JpegStop stop = JpegStop::kNone;
};

// Runs a JPEG job on its input and cleans up after it (the file stays the caller's); returns the
// reason of a failure.
PictureFailure RunJpegJob(JpegJob& job, const PictureInput& input);

PictureFailure CheckJpegSize(qint64 width, qint64 height);

}  // namespace kadrion
