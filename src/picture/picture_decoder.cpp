#include "picture/picture_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

#include "common/file_handle.h"
#include "common/path_text_qt.h"
#include "picture/exif_orientation.h"

namespace kadrion {

namespace {

using Reason = PictureFailureReason;

PictureFailure Failed(Reason reason) { return PictureFailure{reason}; }

PictureFailure SizeFailure(Reason reason, qint64 width, qint64 height) {
  PictureFailure failure{reason};
  failure.width = width;
  failure.height = height;
  return failure;
}

// Checks a decoded image's size before it is allocated.
PictureFailure CheckOutputSize(qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) return SizeFailure(Reason::kNoPixels, width, height);
  if (width > kMaxOutputSide || height > kMaxOutputSide || width * height > kMaxOutputPixels)
    return SizeFailure(Reason::kTooLarge, width, height);
  return {};
}

PictureFailure CheckJpegSize(qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) return SizeFailure(Reason::kNoPixels, width, height);
  if (width > kMaxJpegSide || height > kMaxJpegSide || width * height > kMaxJpegPixels)
    return SizeFailure(Reason::kTooLarge, width, height);
  return {};
}

PictureFailure CannotOpen(int error) {
  PictureFailure failure{Reason::kCannotOpen};
  failure.system_error = error;
  return failure;
}

// A picture file opened for reading, with its facts so far; not open when `facts` says it cannot be
// read. The only place a picture file's kind and size are looked at: the file is opened once and
// looked at through its descriptor, since on a network disk every look up of a path costs a round
// trip.
struct PictureFile {
  FileHandle handle;
  FileFacts facts;
  int64_t mtime = 0;  // seconds since the epoch
};

// Reads up to `count` bytes of `fd` from `offset` into `into`; fewer where the file ends or a read
// fails. Returns how many.
int64_t ReadInto(int fd, int64_t offset, char* into, int64_t count) {
  int64_t have = 0;
  while (have < count) {
    const ssize_t got =
        ::pread(fd, into + have, static_cast<size_t>(count - have), static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += got;
  }
  return have;
}

QByteArray ReadAt(int fd, int64_t offset, int64_t count) {
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  bytes.truncate(static_cast<qsizetype>(ReadInto(fd, offset, bytes.data(), count)));
  return bytes;
}

PictureFile OpenPicture(const QString& path, PictureKind kind) {
  PictureFile file;
  FileFacts& facts = file.facts;
  // The open itself never blocks: a FIFO or a device named like a picture would block or never end.
  OpenedFile opened = OpenRegularForReading(std::filesystem::path(QFile::encodeName(path).toStdString()));
  facts.exists = opened.error != ENOENT && opened.error != ENOTDIR;
  if (!facts.exists) {
    facts.failure = Failed(Reason::kMissing);
    return file;
  }
  if (opened.error == kNotRegularFile) {
    facts.failure = Failed(Reason::kNotAFile);
    return file;
  }
  if (opened.error != 0) {
    facts.failure = CannotOpen(opened.error);
    return file;
  }
  facts.bytes = static_cast<int64_t>(opened.info.st_size);
  file.mtime = static_cast<int64_t>(opened.info.st_mtime);
  if (facts.bytes == 0)
    facts.failure = Failed(Reason::kEmpty);
  else if (kind == PictureKind::kUnknown)
    facts.failure = Failed(Reason::kUnknownType);
  else
    file.handle = std::move(opened.file);
  return file;
}

// Every picture is held in sRGB from its decode on, so cells, viewer, covers and the thumbnail cache
// show its true colours. A picture without a profile is taken as sRGB already; a profile that is
// damaged, or of a kind Qt cannot convert from (CMYK, grey, lookup tables), is ignored.
void ConvertToSrgb(QImage& image, const QColorSpace& space) {
  if (image.isNull() || !space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return;
  image.setColorSpace(space);
  image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
}

// ---- JPEG through libjpeg-turbo ----

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer converts back to this struct
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
  bool warned;
};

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
// A header read ahead of its decode grows by at least this much when its markers say it goes on.
constexpr int64_t kJpegHeadGrowth = 64 * 1024;
// Past this a header is not read ahead: the decode reads it as it goes.
constexpr int64_t kMaxJpegHead = 1024 * 1024;
constexpr size_t kJpegDecodeBuffer = 256 * 1024;  // keeps the Huffman decoder on its fast path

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

struct JpegProgressMonitor {
  jpeg_progress_mgr pub;  // first, so that libjpeg's pointer converts back to this struct
  const CancelCheck* cancelled;
  bool stopped;
  bool too_many_scans;
};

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

// A descriptor of its own of the open file `fd`, at the file's start; none, with the reason in
// `failure`, when it cannot be had.
FileHandle FromStart(int fd, PictureFailure& failure) {
  FileHandle own(::lseek(fd, 0, SEEK_SET) == 0 ? ::dup(fd) : -1);
  if (!own) failure = CannotOpen(errno);
  return own;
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

// Where a JPEG job reads from: the open file `fd` from its start (it stays open), or the file's
// bytes read before.
struct JpegInput {
  int fd = -1;
  const char* bytes = nullptr;
  size_t size = 0;
};

// Runs a JPEG job on its input and cleans up after it; returns the reason of a failure.
PictureFailure RunJpegJob(JpegJob& job, const JpegInput& input) {
  if (input.bytes != nullptr) {
    if (input.size == 0) return Failed(Reason::kEmpty);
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
      return Failed(Reason::kCancelled);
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

std::optional<QSize> ProbeJpeg(int fd, PictureFailure* failure) {
  JpegJob job;
  job.probe_only = true;
  *failure = RunJpegJob(job, JpegInput{fd});
  if (failure->failed()) return std::nullopt;
  return UprightSize(job.natural, job.orientation);
}

// The largest side of an embedded preview that is read; cameras store 160 x 120 or a little more.
constexpr int kMaxExifThumbnailSide = 1024;

// The camera's preview (a JPEG in the EXIF block, stored the same way round as the picture) when it
// is at least `wanted` large and shows the whole picture of `natural` size (a preview padded with
// bars to another shape does not); a null image otherwise.
QImage ExifThumbnail(const QByteArray& bytes, QSize natural, QSize wanted) {
  // A preview cut short would show grey where its end is missing: it must end with its end marker
  // (cameras may pad it with zeros).
  qsizetype end = bytes.size();
  while (end > 0 && bytes[end - 1] == '\0') --end;
  if (end < 4 || bytes[end - 2] != '\xFF' || bytes[end - 1] != '\xD9') return {};
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, "jpeg");
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  // No allocation limit is set here: QImageReader has one for the whole process, and 16 MB would
  // make every other reader (an animation, a cached thumbnail) refuse a large picture. The
  // preview's size is checked below before anything is decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || size.width() > kMaxExifThumbnailSide ||
      size.height() > kMaxExifThumbnailSide || size.width() > natural.width() ||
      size.height() > natural.height() || size.width() < wanted.width() || size.height() < wanted.height()) {
    return {};
  }
  // Within 1% of the picture's proportions.
  const qint64 cross = qint64(size.width()) * natural.height() - qint64(size.height()) * natural.width();
  if (std::llabs(cross) * 100 > qint64(size.width()) * natural.height()) return {};
  QImage image;
  if (!reader.read(&image) || image.size() != size) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

// `least`: the smallest preview that serves (see DecodePicture). With `preview_missed`, only the
// preview is looked at: it is set, and nothing is returned, when the preview does not serve.
DecodeResult DecodeJpeg(const JpegInput& input, QSize wanted, QSize least, const CancelCheck& cancelled,
                        bool thumbnail_allowed = true, bool* preview_missed = nullptr) {
  JpegJob job;
  job.wanted = wanted;
  job.cancelled = cancelled;
  job.thumbnail_allowed = thumbnail_allowed && least.isValid() && !least.isEmpty() &&
                          std::max(least.width(), least.height()) <= kMaxExifThumbnailSide;
  job.preview_only = preview_missed != nullptr;
  // When the preview does not serve: said, or the picture decoded instead.
  const auto without_preview = [&]() -> DecodeResult {
    if (preview_missed == nullptr) return DecodeJpeg(input, wanted, least, cancelled, false);
    *preview_missed = true;
    return {};
  };
  DecodeResult result;
  const PictureFailure failure = RunJpegJob(job, input);
  if (preview_missed != nullptr && (failure.failed() || !job.stopped_for_thumbnail)) return without_preview();
  result.natural_size = UprightSize(job.natural, job.orientation);
  const QColorSpace space = job.rgb_source && !job.icc_profile.isEmpty()
                                ? QColorSpace::fromIccProfile(job.icc_profile)
                                : QColorSpace();
  if (!failure.failed() && job.stopped_for_thumbnail) {
    QImage preview = ExifThumbnail(job.exif.thumbnail, job.natural, UprightSize(least, job.orientation));
    if (preview.isNull()) return without_preview();
    // The camera stores its preview in the picture's colours.
    ConvertToSrgb(preview, space);
    result.image = Upright(preview, job.orientation);
    if (result.image.isNull()) return without_preview();
    return result;
  }
  if (failure.failed()) {
    result.failure = failure;
    return result;
  }
  ConvertToSrgb(job.image, space);
  result.image = Upright(job.image, job.orientation);
  if (result.image.isNull()) {
    result.failure =
        SizeFailure(Reason::kNoMemory, result.natural_size.width(), result.natural_size.height());
    return result;
  }
  job.image = QImage();
  if (job.err.warned) result.warning = QString::fromLocal8Bit(job.err.warning);
  return result;
}

// ---- BMP and GIF through Qt's readers ----

// The readers' own allocation limit, in megabytes, matching kMaxOutputPixels of 32-bit pixels.
constexpr int kReaderAllocationLimitMb = static_cast<int>((kMaxOutputPixels * 4 + (1 << 20) - 1) / (1 << 20));

void PrepareReader(QImageReader& reader) {
  // The extension alone decides the decoder; a GIF named .bmp does not open as a bitmap.
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kReaderAllocationLimitMb);
}

QByteArray ReaderFormat(PictureKind kind) { return kind == PictureKind::kGif ? "gif" : "bmp"; }

// Qt's readers say "Unknown error" for most damage, including sizes they refuse themselves.
PictureFailure ReaderError() { return Failed(Reason::kDamaged); }

// The header's size checked against the limits; the reason goes to *failure.
std::optional<QSize> ReaderSize(QImageReader& reader, PictureFailure* failure) {
  const QSize size = reader.canRead() ? reader.size() : QSize();
  if (!size.isValid()) {
    *failure = ReaderError();
    return std::nullopt;
  }
  *failure = CheckOutputSize(size.width(), size.height());
  if (failure->failed()) return std::nullopt;
  return size;
}

// Qt's BMP reader stops at the first short read and still reports success, leaving the rows it never
// read uninitialised: whatever was in memory would be shown as the picture. Read unbuffered, every read
// is one the reader asked for, and a short one means the file ended before the picture did.
// A read refused because the decode was cancelled makes the reader give up part-way.
class EndWatchingFile : public QFile {
 public:
  explicit EndWatchingFile(const CancelCheck& cancelled) : cancelled_(cancelled) {}
  bool ended_early() const { return ended_early_; }
  bool stopped() const { return stopped_; }

 protected:
  qint64 readData(char* data, qint64 max_size) override {
    if (stopped_ || (cancelled_ && cancelled_())) {
      stopped_ = true;
      return -1;
    }
    const qint64 read = QFile::readData(data, max_size);
    if (read < max_size) ended_early_ = true;
    return read;
  }

 private:
  const CancelCheck& cancelled_;
  bool ended_early_ = false;
  bool stopped_ = false;
};

// `file` reads the open file `fd` from its start (`fd` stays open), or says why it cannot.
PictureFailure OpenFile(QFile& file, int fd, QIODevice::OpenMode mode) {
  PictureFailure failure;
  FileHandle own = FromStart(fd, failure);
  if (!own) return failure;
  if (!file.open(own.get(), mode, QFileDevice::AutoCloseHandle)) return CannotOpen(EIO);
  own.Release();
  return {};
}

std::optional<QSize> ProbeWithReader(int fd, PictureKind kind, PictureFailure* failure) {
  QFile file;
  *failure = OpenFile(file, fd, QIODevice::ReadOnly);
  if (failure->failed()) return std::nullopt;
  QImageReader reader(&file, ReaderFormat(kind));
  PrepareReader(reader);
  return ReaderSize(reader, failure);
}

DecodeResult DecodeWithReader(int fd, PictureKind kind, const CancelCheck& cancelled) {
  DecodeResult result;
  EndWatchingFile file(cancelled);
  // Only the BMP reader needs watching; the GIF reader reads ahead in chunks and fills what it
  // could not decode with the background.
  const QIODevice::OpenMode mode =
      kind == PictureKind::kBmp ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly;
  result.failure = OpenFile(file, fd, mode);
  if (result.failure.failed()) return result;
  QImageReader reader(&file, ReaderFormat(kind));
  PrepareReader(reader);
  PictureFailure failure;
  const std::optional<QSize> size = ReaderSize(reader, &failure);
  QImage image;
  const bool read = size && reader.read(&image);
  // A reader whose reads were refused reports damage of its own; the refusal is the reason.
  if (file.stopped()) {
    result.failure = Failed(Reason::kCancelled);
    return result;
  }
  if (!size) {
    result.failure = failure;
    return result;
  }
  result.natural_size = *size;
  if (!read || image.isNull()) {
    result.failure = ReaderError();
    return result;
  }
  if (kind == PictureKind::kBmp && file.ended_early()) {
    result.failure = Failed(Reason::kEndsEarly);
    return result;
  }
  // The header's size was checked; the frame read must be no larger (a GIF frame may be placed
  // anywhere on its screen, but Qt gives the whole screen).
  result.failure = CheckOutputSize(image.width(), image.height());
  if (result.failure.failed()) return result;
  result.natural_size = image.size();
  result.image =
      image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  ConvertToSrgb(result.image, image.colorSpace());
  if (result.image.isNull()) result.failure = SizeFailure(Reason::kNoMemory, image.width(), image.height());
  return result;
}

}  // namespace

PictureKind KindOf(const QString& path) {
  const QString extension = ExtensionOf(path).toUpper();
  if (extension == QLatin1String("JPG")) return PictureKind::kJpeg;
  if (extension == QLatin1String("BMP")) return PictureKind::kBmp;
  if (extension == QLatin1String("GIF")) return PictureKind::kGif;
  if (path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
      path.endsWith(QLatin1String(".jpe"), Qt::CaseInsensitive)) {
    return PictureKind::kJpeg;
  }
  return PictureKind::kUnknown;
}

std::optional<QSize> ProbePictureSize(const QString& path, PictureFailure* failure) {
  return ProbePictureSize(path, KindOf(path), failure);
}

std::optional<QSize> ProbePictureSize(const QString& path, PictureKind kind, PictureFailure* failure) {
  const FileFacts facts = ReadFileFacts(path, kind);
  if (failure != nullptr) *failure = facts.failure;
  if (facts.failure.failed()) return std::nullopt;
  return facts.natural_size;
}

FileFacts ReadFileFacts(const QString& path) { return ReadFileFacts(path, KindOf(path)); }

FileFacts ReadFileFacts(const QString& path, PictureKind kind) { return ReadFileFacts(path, kind, {}); }

FileFacts ReadFileFacts(const QString& path, PictureKind kind, const KnownSize& known) {
  PictureFile file = OpenPicture(path, kind);
  FileFacts& facts = file.facts;
  if (facts.failure.failed()) return facts;
  if (known && kind != PictureKind::kGif) {
    if (const std::optional<QSize> size = known(file.mtime, facts.bytes)) {
      facts.natural_size = *size;
      return facts;
    }
  }
  const int fd = file.handle.get();
  const std::optional<QSize> size =
      kind == PictureKind::kJpeg ? ProbeJpeg(fd, &facts.failure) : ProbeWithReader(fd, kind, &facts.failure);
  facts.natural_size = size.value_or(QSize());
  QFile gif;
  if (size && kind == PictureKind::kGif && !OpenFile(gif, fd, QIODevice::ReadOnly).failed()) {
    QImageReader reader(&gif, "gif");
    PrepareReader(reader);
    facts.animated = reader.imageCount() > 1;
  }
  return facts;
}

DecodeResult DecodePicture(const QString& path, QSize wanted) {
  return DecodePicture(path, KindOf(path), wanted);
}

DecodeResult DecodePicture(const QString& path, PictureKind kind, QSize wanted, const CancelCheck& cancelled,
                           QSize least) {
  const PictureFile file = OpenPicture(path, kind);
  if (file.facts.failure.failed()) {
    DecodeResult result;
    result.failure = file.facts.failure;
    return result;
  }
  if (!least.isValid() || least.isEmpty() || !wanted.isValid() || wanted.isEmpty()) least = wanted;
  return kind == PictureKind::kJpeg ? DecodeJpeg(JpegInput{file.handle.get()}, wanted, least, cancelled)
                                    : DecodeWithReader(file.handle.get(), kind, cancelled);
}

// How many bytes from the start of a JPEG its segments up to the first scan's header take, as far
// as `head` shows them: more than `head` holds when they go on beyond it, and no more than it holds
// when they end in it or are not a JPEG's (the decoder says why).
int64_t JpegHeadNeeds(const QByteArray& head) {
  const auto byte = [&head](int64_t at) {
    return static_cast<unsigned char>(head[static_cast<qsizetype>(at)]);
  };
  const int64_t size = head.size();
  if (size < 2 || byte(0) != 0xFF || byte(1) != 0xD8) return size;
  int64_t at = 2;
  while (true) {
    if (at + 4 > size) return at + 4;
    if (byte(at) != 0xFF) return size;
    const unsigned char marker = byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const int64_t end = at + 2 + (int64_t{byte(at + 2)} << 8 | byte(at + 3));
    if (marker == 0xDA) return end;  // the first scan's header: the data follows
    if (marker == 0xD9 || end > kMaxJpegHead) return size;
    at = end;
  }
}

PictureRead::Pages::Pages(size_t size) {
  if (size == 0) return;
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  pages_ = pages;
  size_ = size;
}

PictureRead::Pages::~Pages() {
  if (pages_ != nullptr) ::munmap(pages_, size_);
}

PictureRead ReadPicture(const QString& path, PictureKind kind, QSize wanted, QSize least,
                        const CancelCheck& cancelled, int64_t max_bytes) {
  PictureRead read;
  if (kind != PictureKind::kJpeg) return read;
  const PictureFile file = OpenPicture(path, kind);
  if (file.facts.failure.failed()) {
    read.result.emplace();
    read.result->failure = file.facts.failure;
    return read;
  }
  const int fd = file.handle.get();
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  QByteArray head = ReadAt(fd, 0, std::min<int64_t>(file.facts.bytes, kJpegProbeBuffer));
  if (head.isEmpty()) return read;
  // The segments before the picture's data, all of them, in as few requests as they allow.
  for (int64_t needed = JpegHeadNeeds(head); needed > head.size() && needed <= kMaxJpegHead;
       needed = JpegHeadNeeds(head)) {
    const int64_t more = std::min<int64_t>(std::max<int64_t>(needed - head.size(), kJpegHeadGrowth),
                                           file.facts.bytes - head.size());
    if (more <= 0) break;
    const QByteArray next = ReadAt(fd, head.size(), more);
    if (next.size() != more) return read;  // changed or failing: read as it decodes
    head += next;
  }
  const auto keep = [&read](const QByteArray& bytes, int64_t size) {
    auto pages = std::make_unique<PictureRead::Pages>(static_cast<size_t>(size));
    if (pages->size() != static_cast<size_t>(size)) return false;
    std::memcpy(pages->data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    read.bytes = std::move(pages);
    return true;
  };
  if (head.size() == file.facts.bytes) {
    keep(head, head.size());
    return read;
  }
  if (!least.isValid() || least.isEmpty()) least = wanted;
  bool missed = false;
  DecodeResult preview = DecodeJpeg(JpegInput{-1, head.constData(), static_cast<size_t>(head.size())}, wanted,
                                    least, cancelled, true, &missed);
  if (!missed) {
    read.result = std::move(preview);
    return read;
  }
  if (file.facts.bytes > max_bytes || (cancelled && cancelled())) return read;
  // The rest in one request: the system reads a large request ahead in parallel.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!keep(head, file.facts.bytes)) return read;
  const int64_t rest = file.facts.bytes - head.size();
  if (ReadInto(fd, head.size(), read.bytes->data() + head.size(), rest) != rest)
    read.bytes.reset();  // changed or failing: read as it decodes
  return read;
}

DecodeResult DecodeRead(const QString& path, PictureKind kind, const PictureRead& read, QSize wanted,
                        const CancelCheck& cancelled, QSize least) {
  if (read.result) return *read.result;
  if (!read.bytes) return DecodePicture(path, kind, wanted, cancelled, least);
  // The preview was looked at already.
  return DecodeJpeg(JpegInput{-1, read.bytes->data(), read.bytes->size()}, wanted, least, cancelled,
                    read.bytes->size() <= kJpegProbeBuffer);
}

bool IsAnimatedGif(const QString& path) { return ReadFileFacts(path, PictureKind::kGif).animated; }

QImage StretchSmooth(const QImage& image, QSize bounds) {
  if (bounds.isEmpty() || image.isNull()) return {};
  if (image.size() == bounds) return image;
  return image.scaled(bounds, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace kadrion
