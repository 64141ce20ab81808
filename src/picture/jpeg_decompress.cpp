#include "picture/jpeg_decompress.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

#include "common/file_handle.h"

namespace kadrion {

namespace {

using Reason = PictureFailureReason;

constexpr size_t kJpegDecodeBuffer = 256 * 1024;  // keeps the Huffman decoder on its fast path

// Output straight into QImage::Format_RGB32 scan lines. The X variants leave the fourth byte
// undefined; Format_RGB32 needs it to be 0xFF.
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_ARGB;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRA;
#endif

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// libjpeg's default prints to stderr; here the first warning is kept for the caller and trace
// messages are dropped.
void JpegEmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (!err->warned) {
    (*cinfo->err->format_message)(cinfo, err->warning);
    err->warned = true;
  }
  ++cinfo->err->num_warnings;
}

void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegFileSource*>(cinfo->src)->start_of_file = true;
}

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
  size_t read = std::fread(src->buffer, 1, src->buffer_size, src->file);
  if (read == 0) {
    if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    read = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = read;
  src->start_of_file = false;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    JpegFillInputBuffer(cinfo);  // an early end gives the two bytes of an end marker
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

void JpegTermSource(j_decompress_ptr) {}

// Called by libjpeg for every row batch and every scan. A progressive file can hold thousands of
// tiny scans, each of which costs a pass over the whole coefficient buffer: a few kilobytes that
// take minutes to decode. A decode nobody waits for any more stops here too.
void JpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  auto* monitor = reinterpret_cast<JpegProgressMonitor*>(cinfo->progress);
  if (*monitor->cancelled && (*monitor->cancelled)()) {
    monitor->stopped = true;
    std::snprintf(err->message, sizeof err->message, "cancelled");
    std::longjmp(err->jump, 1);
  }
  if (dinfo->input_scan_number > kMaxJpegScans) {
    monitor->too_many_scans = true;
    std::longjmp(err->jump, 1);
  }
}

void ConvertCmykRow(uchar* row, int width, bool adobe_inverted) {
  for (int x = 0; x < width; ++x) {
    uchar* p = row + 4 * x;
    int c = p[0], m = p[1], y = p[2], k = p[3];
    // Photoshop writes CMYK with every channel inverted and marks such files with an Adobe segment.
    if (!adobe_inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    const QRgb rgb = qRgb(c * k / 255, m * k / 255, y * k / 255);
    std::memcpy(p, &rgb, sizeof rgb);
  }
}

// A libjpeg error longjmps back to the setjmp here, so no object with a destructor may be alive in
// this frame across a libjpeg call, and all state changed after setjmp lives in `job`.
bool RunJpeg(JpegJob& job) {
  if (setjmp(job.err.jump)) {
    if (job.progress.stopped) job.stop = JpegStop::kCancelled;
    if (job.progress.too_many_scans) job.stop = JpegStop::kTooManyScans;
    if (job.stop == JpegStop::kNone) job.stop = JpegStop::kLibjpeg;
    return false;
  }
  jpeg_decompress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = JpegErrorExit;
  job.err.pub.emit_message = JpegEmitMessage;
  job.err.pub.output_message = JpegOutputMessage;
  jpeg_create_decompress(&cinfo);
  job.created = true;
  // Buffers beyond this (a whole-picture coefficient buffer) fail cleanly instead of swapping.
  cinfo.mem->max_memory_to_use = kMaxJpegWorkMemory;
  job.progress.pub.progress_monitor = JpegProgress;
  job.progress.cancelled = &job.cancelled;
  cinfo.progress = &job.progress.pub;
  job.source.pub.init_source = JpegInitSource;
  job.source.pub.fill_input_buffer = JpegFillInputBuffer;
  job.source.pub.skip_input_data = JpegSkipInputData;
  job.source.pub.resync_to_restart = jpeg_resync_to_restart;
  job.source.pub.term_source = JpegTermSource;
  job.source.pub.bytes_in_buffer = 0;
  job.source.pub.next_input_byte = nullptr;
  job.source.file = job.file;
  job.source.buffer = job.head_buffer.data();
  job.source.buffer_size = job.head_buffer.size();
  cinfo.src = &job.source.pub;
  // The camera's EXIF block says which way round the picture is stored.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (!job.probe_only) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (!job.probe_only) {
    // A damaged profile only makes libjpeg warn; it is ignored, so its warning must not mark the
    // picture as damaged.
    const bool warned = job.err.warned;
    jpeg_read_icc_profile(&cinfo, &job.icc, &job.icc_length);
    job.err.warned = warned;
    job.rgb_source = cinfo.jpeg_color_space == JCS_RGB || cinfo.jpeg_color_space == JCS_YCbCr;
  }
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      job.exif = ReadExif(marker->data, marker->data_length, job.thumbnail_allowed);
      job.orientation = job.exif.orientation;
      break;
    }
  }

  job.natural = QSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
  if (CheckJpegSize(cinfo.image_width, cinfo.image_height).failed()) {
    job.stop = JpegStop::kNaturalSize;
    return false;
  }
  if (job.probe_only) return true;
  if (job.thumbnail_allowed && !job.exif.thumbnail.isEmpty()) {
    job.stopped_for_thumbnail = true;
    return true;
  }
  if (job.preview_only) return true;

  // What is left of the head block is read first; `head_buffer` stays alive for it. The rest of the
  // file is read through, so the system may read ahead of the decoder.
  if (const int fd = ::fileno(job.file); fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  job.buffer.resize(kJpegDecodeBuffer);
  job.source.buffer = job.buffer.data();
  job.source.buffer_size = job.buffer.size();

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
  cinfo.scale_denom = 8;
  cinfo.scale_num = 8;
  if (job.wanted.isValid() && !job.wanted.isEmpty()) {
    // The wanted size is the upright picture's; the decoder works on the stored one.
    const QSize stored_wanted = UprightSize(job.wanted, job.orientation);
    for (unsigned int m = 1; m <= 8; ++m) {
      cinfo.scale_num = m;
      jpeg_calc_output_dimensions(&cinfo);
      if (cinfo.output_width >= static_cast<JDIMENSION>(stored_wanted.width()) &&
          cinfo.output_height >= static_cast<JDIMENSION>(stored_wanted.height())) {
        break;
      }
    }
  }
  if (cinfo.scale_num < 8) {
    // A reduced picture is scaled smoothly again to the size it is shown at: the fast integer
    // transform and plain chroma upsampling cost nothing visible there and save decoding time.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
  }
  jpeg_calc_output_dimensions(&cinfo);
  job.output = QSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  if (CheckOutputSize(cinfo.output_width, cinfo.output_height).failed()) {
    job.stop = JpegStop::kOutputSize;
    return false;
  }
  job.image = QImage(job.output, QImage::Format_RGB32);
  if (job.image.isNull()) {
    job.stop = JpegStop::kNoMemory;
    return false;
  }

  jpeg_start_decompress(&cinfo);
  // Both colour spaces asked for above give four bytes a pixel, the layout of a Format_RGB32 line.
  if (cinfo.output_components != 4 || cinfo.output_width != static_cast<JDIMENSION>(job.output.width()) ||
      cinfo.output_height != static_cast<JDIMENSION>(job.output.height())) {
    return false;
  }
  uchar* const bits = job.image.bits();
  const qsizetype stride = job.image.bytesPerLine();
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kBatch, cinfo.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = bits + (first + i) * stride;
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
    if (read == 0) {
      // Only a suspending data source returns no rows; stdio never suspends.
      return false;
    }
    if (cmyk) {
      for (JDIMENSION i = 0; i < read; ++i) {
        ConvertCmykRow(rows[i], job.output.width(), cinfo.saw_Adobe_marker);
      }
    }
  }
  // jpeg_finish_decompress is skipped on purpose: every line is in, and whatever follows the last
  // scan can only add warnings (or errors that would throw the picture away).
  return true;
}

// `job.file` reads the open file `fd` from its start; `fd` stays open.
PictureFailure OpenJpegFile(JpegJob& job, int fd) {
  PictureFailure failure;
  FileHandle own = FromStart(fd, failure);
  if (!own) return failure;
  job.file = ::fdopen(own.get(), "rb");
  if (!job.file) return CannotOpen(errno);
  own.Release();
  // The source reads in blocks of its own: stdio's buffer would split them. Nothing is read ahead
  // of the head until the decode needs more than it (see RunJpeg).
  std::setvbuf(job.file, nullptr, _IONBF, 0);
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return {};
}

}  // namespace

PictureFailure CheckJpegSize(qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) return SizeFailure(Reason::kNoPixels, width, height);
  if (width > kMaxJpegSide || height > kMaxJpegSide || width * height > kMaxJpegPixels)
    return SizeFailure(Reason::kTooLarge, width, height);
  return {};
}

PictureFailure RunJpegJob(JpegJob& job, const PictureInput& input) {
  if (input.bytes != nullptr) {
    if (input.size == 0) return PictureFailure{Reason::kEmpty};
    // Read only: the buffer is never written through this stream.
    job.file = ::fmemopen(const_cast<char*>(input.bytes), input.size, "rb");
    if (!job.file) return CannotOpen(errno);
  } else if (PictureFailure failure = OpenJpegFile(job, input.fd); failure.failed()) {
    return failure;
  }
  job.head_buffer.resize(kJpegProbeBuffer);
  const bool ok = RunJpeg(job);
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (!job.icc) job.icc_length = 0;
  job.icc_profile = QByteArray(reinterpret_cast<const char*>(job.icc), job.icc_length);
  std::free(job.icc);
  job.icc = nullptr;
  std::fclose(job.file);
  job.file = nullptr;
  if (ok) return {};
  switch (job.stop) {
    case JpegStop::kNaturalSize:
      return CheckJpegSize(job.natural.width(), job.natural.height());
    case JpegStop::kOutputSize:
      return CheckOutputSize(job.output.width(), job.output.height());
    case JpegStop::kNoMemory:
      return SizeFailure(Reason::kNoMemory, job.output.width(), job.output.height());
    case JpegStop::kCancelled:
      return PictureFailure{Reason::kCancelled};
    case JpegStop::kTooManyScans: {
      PictureFailure failure{Reason::kTooManyScans};
      failure.limit = kMaxJpegScans;
      return failure;
    }
    case JpegStop::kNone:
    case JpegStop::kLibjpeg:
      break;
  }
  // A progressive picture is buffered whole; past kMaxJpegWorkMemory libjpeg asks for a backing store.
  if (job.err.pub.msg_code == JERR_NO_BACKING_STORE || job.err.pub.msg_code == JERR_OUT_OF_MEMORY) {
    PictureFailure failure = SizeFailure(Reason::kNoMemory, job.natural.width(), job.natural.height());
    failure.limit = kMaxJpegWorkMemory / (1024 * 1024);
    return failure;
  }
  PictureFailure failure{Reason::kDamaged};
  failure.decoder_code = job.err.pub.msg_code;
  return failure;
}

}  // namespace kadrion
