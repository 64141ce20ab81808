#include "picture/heif_codec.h"

#include <libheif/heif.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QPointF>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "picture/exif_orientation.h"

namespace kadrion {
namespace {

using Reason = PictureFailureReason;

// The largest colour profile and EXIF block read from a file; real ones are a few kilobytes.
constexpr size_t kMaxProfileBytes = 4 * 1024 * 1024;
constexpr size_t kMaxExifBytes = 1024 * 1024;
// The largest side of a thumbnail item that is used; phones store 320 x 240.
constexpr int kMaxThumbnailSide = 1024;

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

PictureFailure HeifFailure(const heif_error& error) {
  PictureFailure failure{Reason::kDamaged};
  failure.decoder_code = static_cast<int>(error.code) * 1000 + static_cast<int>(error.subcode);
  return failure;
}

// libheif reads the open file through this, by position, never past the end it was told of. It reads
// a box header a few bytes at a time: those small reads are served from a window of the file read in
// one request (on a network disk each request is a round trip). A file that comes out shorter than
// it was (cut while it is read) is read as zeros from there and remembered as `short_read`: libheif
// stops the program on a read that fails.
constexpr int64_t kWindowBytes = 64 * 1024;

struct FileSource {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  std::vector<char> window;
  int64_t window_start = 0;
  int64_t window_bytes = 0;
  bool short_read = false;
  int64_t reading_ns = 0;  // spent in reads of the file
};

// Reads of `source` into `into`, timed.
int64_t TimedRead(FileSource& source, int64_t offset, char* into, int64_t count) {
  QElapsedTimer reading;
  reading.start();
  const int64_t got = ReadInto(source.fd, offset, into, count);
  source.reading_ns += reading.nsecsElapsed();
  return got;
}

int64_t SourcePosition(void* source) { return static_cast<FileSource*>(source)->position; }

int SourceRead(void* into, size_t size, void* data) {
  if (size == 0) return 0;  // libheif asks for nothing at times, into no buffer
  auto& source = *static_cast<FileSource*>(data);
  auto* to = static_cast<char*>(into);
  const auto wanted = static_cast<int64_t>(size);
  const int64_t left = std::max<int64_t>(0, source.size - source.position);
  int64_t got = 0;
  if (wanted < kWindowBytes) {
    if (source.position < source.window_start ||
        source.position + wanted > source.window_start + source.window_bytes) {
      source.window.resize(static_cast<size_t>(kWindowBytes));
      source.window_start = source.position;
      source.window_bytes =
          TimedRead(source, source.position, source.window.data(), std::min(kWindowBytes, left));
    }
    got = std::clamp<int64_t>(source.window_start + source.window_bytes - source.position, 0, wanted);
    std::memcpy(to, source.window.data() + (source.position - source.window_start), static_cast<size_t>(got));
  } else {
    got = TimedRead(source, source.position, to, std::min(wanted, left));
  }
  if (got < wanted) {
    source.short_read = true;
    std::memset(to + got, 0, static_cast<size_t>(wanted - got));
  }
  source.position += wanted;
  return 0;
}

int SourceSeek(int64_t position, void* data) {
  auto& source = *static_cast<FileSource*>(data);
  if (position < 0 || position > source.size) return 1;
  source.position = position;
  return 0;
}

heif_reader_grow_status SourceGrow(int64_t target_size, void* data) {
  return target_size > static_cast<FileSource*>(data)->size ? heif_reader_grow_status_size_beyond_eof
                                                            : heif_reader_grow_status_size_reached;
}

heif_reader FileReader() {
  heif_reader reader{};
  reader.reader_api_version = 1;
  reader.get_position = &SourcePosition;
  reader.read = &SourceRead;
  reader.seek = &SourceSeek;
  reader.wait_for_file_size = &SourceGrow;
  return reader;
}

// An opened file: its context reads through `reader` from `source` as long as it lives (libheif keeps
// both and reads as it decodes, not only while the file is opened).
struct HeifFile {
  FileSource source;
  heif_reader reader = FileReader();
  Context context;
  Handle primary;
};

// Opens the file or the bytes of `input` and finds its primary image, whose upright size is checked
// against the limits before anything is decoded.
// libheif allocates every plane of a picture, and of a picture derived from it, at the size the file
// claims before a line is decoded: a side of 16384 keeps one file's planes near a gigabyte.
constexpr int kMaxHeifSide = 16384;

PictureFailure Open(const PictureInput& input, HeifFile& file) {
  file.context.reset(heif_context_alloc());
  if (!file.context) return PictureFailure{Reason::kNoMemory};
  // The decode service runs decodes side by side already: a file's tiles are decoded on its thread,
  // but for a picture shown whole (see ShownWhole).
  heif_context_set_max_decoding_threads(file.context.get(), 0);
  heif_context_set_maximum_image_size_limit(file.context.get(), kMaxHeifSide);
  heif_error error{};
  if (input.bytes != nullptr) {
    error = heif_context_read_from_memory_without_copy(file.context.get(), input.bytes, input.size, nullptr);
  } else {
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) return CannotOpen(errno);
    file.source.fd = input.fd;
    file.source.size = info.st_size;
    error = heif_context_read_from_reader(file.context.get(), &file.reader, &file.source, nullptr);
  }
  if (error.code != heif_error_Ok) return HeifFailure(error);
  heif_image_handle* primary = nullptr;
  error = heif_context_get_primary_image_handle(file.context.get(), &primary);
  file.primary.reset(primary);
  if (error.code != heif_error_Ok) return HeifFailure(error);
  const int width = heif_image_handle_get_width(primary);
  const int height = heif_image_handle_get_height(primary);
  PictureFailure failure = CheckOutputSize(width, height);
  if (failure.failed()) return failure;
  // The coded picture is allocated before it is turned or cropped.
  return CheckOutputSize(heif_image_handle_get_ispe_width(primary),
                         heif_image_handle_get_ispe_height(primary));
}

// A picture larger than a cell (the viewer's, the properties window's) is waited for: the tiles of a
// phone's photo (a grid of 512 x 512) are decoded on as many threads as there are cores.
void ShownWhole(heif_context* context) {
  heif_context_set_max_decoding_threads(context,
                                        static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
}

// The picture's colours: its ICC profile, which rules where a file has an nclx description as well
// (libheif names only one of them, so both are read), or the nclx description.
QColorSpace ColourSpaceOf(const heif_image_handle* handle) {
  const size_t icc_size = heif_image_handle_get_raw_color_profile_size(handle);
  if (icc_size > 0 && icc_size <= kMaxProfileBytes) {
    QByteArray icc(static_cast<qsizetype>(icc_size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
      const QColorSpace space = QColorSpace::fromIccProfile(icc);
      if (space.isValid()) return space;
    }
  }
  heif_color_profile_nclx* raw = nullptr;
  // libheif may hand out a description and still say it failed (primaries it does not know): ours
  // to free either way.
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
  if (error.code != heif_error_Ok || !nclx) return {};
  QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
  float gamma = 0.0F;
  switch (nclx->transfer_characteristics) {
    case heif_transfer_characteristic_linear:
      transfer = QColorSpace::TransferFunction::Linear;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      transfer = QColorSpace::TransferFunction::Gamma;
      gamma = 2.2F;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      transfer = QColorSpace::TransferFunction::Gamma;
      gamma = 2.8F;
      break;
    default:
      // sRGB's curve, and the video curves (BT.709, BT.601, BT.2020) that displays show as sRGB.
      break;
  }
  if ((nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
       nclx->color_primaries == heif_color_primaries_unspecified) &&
      transfer == QColorSpace::TransferFunction::SRgb) {
    return {};
  }
  const QColorSpace space(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
                          QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
                          QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
                          QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y), transfer, gamma);
  return space.isValid() ? space : QColorSpace();
}

// The orientation the file's EXIF block states: phones write it beside the container's rotation,
// which is what turns the picture here; it only tells how a thumbnail item left unturned stands.
int ExifOrientationOf(const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return 1;
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size < 4 || size > kMaxExifBytes) return 1;
  std::vector<unsigned char> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return 1;
  // A big-endian offset from after itself to the TIFF header, which ReadExif wants after "Exif\0\0".
  const size_t offset = (size_t{block[0]} << 24 | size_t{block[1]} << 16 | size_t{block[2]} << 8 | block[3]);
  if (offset > size - 4) return 1;
  std::vector<unsigned char> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset), block.end());
  return ReadExif(app1.data(), app1.size()).orientation;
}

// `image` decoded from `handle` as 8-bit RGB(A), transformations applied, in a QImage of its own.
QImage DecodeHandle(const heif_image_handle* handle, PictureFailure& failure) {
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) {
    failure = PictureFailure{Reason::kNoMemory};
    return {};
  }
  // 10- and 12-bit pictures (AVIF, some cameras' HEIF) are shown at 8 bits.
  options->convert_hdr_to_8bit = 1;
  heif_image* raw = nullptr;
  const heif_error error =
      heif_decode_image(handle, &raw, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  const Image image(raw);
  if (error.code != heif_error_Ok || !image) {
    failure = HeifFailure(error);
    return {};
  }
  const int width = heif_image_get_width(raw, heif_channel_interleaved);
  const int height = heif_image_get_height(raw, heif_channel_interleaved);
  failure = CheckOutputSize(width, height);
  if (failure.failed()) return {};
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
  if (pixels == nullptr || stride < width * (alpha ? 4 : 3)) {
    failure = PictureFailure{Reason::kDamaged};
    return {};
  }
  const QImage view(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  QImage copy = view.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (copy.isNull()) failure = SizeFailure(Reason::kNoMemory, width, height);
  return copy;
}

bool SameShape(QSize a, QSize b) {
  // Within 1%: a thumbnail with bars of another shape does not show the whole picture.
  const qint64 cross = qint64(a.width()) * b.height() - qint64(a.height()) * b.width();
  return std::llabs(cross) * 100 <= qint64(a.width()) * b.height();
}

// The file's thumbnail item, upright, when it is at least `least` large and shows the whole picture
// of upright size `natural`; a null image otherwise.
QImage Thumbnail(const heif_image_handle* primary, QSize natural, QSize least) {
  if (heif_image_handle_get_number_of_thumbnails(primary) < 1) return {};
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1) return {};
  heif_image_handle* raw = nullptr;
  if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok) return {};
  const Handle handle(raw);
  QSize size(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw));
  if (size.isEmpty() || std::max(size.width(), size.height()) > kMaxThumbnailSide) return {};
  // libheif turns a thumbnail as its own boxes say, and some files turn only the primary image. The
  // shape shows a quarter turn left out, and phones state the turn in EXIF as well, which then
  // turns the thumbnail; a half turn or a mirror left out cannot be seen, so with EXIF saying one
  // the thumbnail is not trusted.
  const int orientation = ExifOrientationOf(primary);
  const bool square = SameShape(natural, natural.transposed());
  bool turn = false;
  if (SameShape(size, natural) && !square) {
    if (orientation != 1 && !SwapsSides(orientation)) return {};
  } else if (SameShape(size.transposed(), natural) && SwapsSides(orientation) && !square) {
    turn = true;
    size.transpose();
  } else if (!(square && SameShape(size, natural) && orientation == 1)) {
    return {};
  }
  if (size.width() < least.width() || size.height() < least.height() || size.width() > natural.width() ||
      size.height() > natural.height()) {
    return {};
  }
  PictureFailure failure;
  const QImage image = DecodeHandle(raw, failure);
  if (image.isNull()) return {};
  return turn ? Upright(image, orientation) : image;
}

// The smallest picture that serves `ask`.
QSize LeastOf(const DecodeAsk& ask) { return ask.least.isValid() ? ask.least : ask.wanted; }

// Whether a thumbnail item might serve `ask`: a cell's size, never a full-size decode.
bool ThumbnailMayServe(const DecodeAsk& ask) {
  const QSize least = LeastOf(ask);
  return least.isValid() && !least.isEmpty() && std::max(least.width(), least.height()) <= kMaxThumbnailSide;
}

// The thumbnail item of the opened `file` when it serves `ask` (see Thumbnail), in sRGB; a null image
// when it does not.
QImage ServingThumbnail(const HeifFile& file, QSize natural, const DecodeAsk& ask) {
  if (!ThumbnailMayServe(ask)) return {};
  QImage image = Thumbnail(file.primary.get(), natural, LeastOf(ask));
  if (image.isNull() || file.source.short_read) return {};
  ConvertToSrgb(image, ColourSpaceOf(file.primary.get()));
  return image;
}

PictureFailure Cancelled() { return PictureFailure{Reason::kCancelled}; }

// The facts of the opened `file`, into `facts`.
void FactsOf(const HeifFile& file, FileFacts& facts) {
  if (file.source.short_read) {
    facts.failure = PictureFailure{Reason::kDamaged};
    return;
  }
  facts.natural_size = QSize(heif_image_handle_get_width(file.primary.get()),
                             heif_image_handle_get_height(file.primary.get()));
}

// A cell's picture from the opened `file` when its thumbnail item serves `ask`, as a JPEG's preview
// is: libheif has read the file's boxes and the coded data of its pictures (it reads them as it opens
// a file), and the file is not read whole to be opened a second time. Nothing otherwise.
PictureRead ThumbnailRead(const HeifFile& file, const DecodeAsk& ask) {
  PictureRead read;
  const QSize natural(heif_image_handle_get_width(file.primary.get()),
                      heif_image_handle_get_height(file.primary.get()));
  if (QImage image = ServingThumbnail(file, natural, ask); !image.isNull()) {
    read.result.emplace();
    read.result->natural_size = natural;
    read.result->image = std::move(image);
  }
  return read;
}

// Of `elapsed_ns` spent with the opened `file`, what libheif did but read it (parsing, a thumbnail
// item's decode: milliseconds of the processor), which is not the disk's time.
int64_t ProcessorUs(const HeifFile& file, int64_t elapsed_ns) {
  return std::max<int64_t>(0, elapsed_ns - file.source.reading_ns) / 1000;
}

// The whole file `fd` of `bytes` when `budget` has room for it; nothing when it is to be read as it
// is decoded.
PictureRead WholeFile(int fd, int64_t bytes, const DecodeAsk& ask,
                      const std::shared_ptr<ReadAheadBudget>& budget) {
  PictureRead read;
  if (bytes <= 0 || (ask.cancelled && ask.cancelled())) return read;
  auto pages = std::make_unique<PictureRead::Pages>(static_cast<size_t>(bytes), budget);
  if (pages->size() != static_cast<size_t>(bytes) || ReadInto(fd, 0, pages->data(), bytes) != bytes)
    return read;  // no memory, or changed or failing: read as it decodes
  read.bytes = std::move(pages);
  return read;
}

}  // namespace

void HeifCodec::Probe(int fd, FileFacts& facts) const {
  HeifFile file;
  facts.failure = Open(PictureInput{fd}, file);
  if (!facts.failure.failed()) FactsOf(file, facts);
}

PictureRead HeifCodec::ReadAhead(int fd, int64_t bytes, const DecodeAsk& ask,
                                 const std::shared_ptr<ReadAheadBudget>& budget) const {
  if (!ThumbnailMayServe(ask)) return WholeFile(fd, bytes, ask, budget);
  QElapsedTimer opened;
  opened.start();
  HeifFile file;
  if (Open(PictureInput{fd}, file).failed()) return {};  // the decode says why
  PictureRead read = ThumbnailRead(file, ask);
  const int64_t processor_us = ProcessorUs(file, opened.nsecsElapsed());
  if (!read.result) read = WholeFile(fd, bytes, ask, budget);
  read.decoding_us = processor_us;
  return read;
}

PictureRead HeifCodec::Visit(int fd, FileFacts& facts, const std::function<DecodeAsk(QSize natural)>& ask_for,
                             const std::shared_ptr<ReadAheadBudget>& budget) const {
  // libheif reads the coded data of every picture of the file as it opens it: the facts and the
  // thumbnail item come from one opening.
  QElapsedTimer opened;
  opened.start();
  HeifFile file;
  facts.failure = Open(PictureInput{fd}, file);
  if (facts.failure.failed()) return {};
  FactsOf(file, facts);
  if (facts.failure.failed()) return {};
  const DecodeAsk ask = ask_for(facts.natural_size);
  PictureRead read = ThumbnailMayServe(ask) ? ThumbnailRead(file, ask) : PictureRead{};
  const int64_t processor_us = ProcessorUs(file, opened.nsecsElapsed());
  if (!read.result) read = WholeFile(fd, facts.bytes, ask, budget);
  read.decoding_us = processor_us;
  return read;
}

DecodeResult HeifCodec::Decode(const PictureInput& input, const DecodeAsk& ask) const {
  DecodeResult result;
  HeifFile file;
  result.failure = Open(input, file);
  if (result.failure.failed()) return result;
  const heif_image_handle* primary = file.primary.get();
  result.natural_size = QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
  result.image = ServingThumbnail(file, result.natural_size, ask);
  if (!result.image.isNull()) return result;
  if (ask.cancelled && ask.cancelled()) {
    result.failure = Cancelled();
    return result;
  }
  if (!ThumbnailMayServe(ask)) ShownWhole(file.context.get());
  QImage image = DecodeHandle(primary, result.failure);
  if (result.failure.failed()) return result;
  // The container's stated size (after its turns and crops) is what every window laid out; a
  // coded picture of another size, or one read from a file cut short meanwhile, is a damaged file,
  // not a picture to trust.
  if (image.size() != result.natural_size || file.source.short_read) {
    result.failure = PictureFailure{Reason::kDamaged};
    return result;
  }
  if (ask.cancelled && ask.cancelled()) {
    result.failure = Cancelled();
    return result;
  }
  ConvertToSrgb(image, ColourSpaceOf(primary));
  result.image = std::move(image);
  return result;
}

}  // namespace kadrion
