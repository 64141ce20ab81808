#include "picture/png_chunks.h"

#include <csetjmp>
#include <cstring>

#include "png.h"

namespace kadrion::png_chunks {
namespace {

// Chunks a thumbnail needs besides its pixels (IHDR, PLTE, tRNS, gAMA, the texts, IEND...);
// more is not a thumbnail.
constexpr int kMaxAncillaryChunks = 48;
// A compressed chunk (zTXt, iTXt, iCCP) expands in libpng before anything can look at it: a few
// kilobytes of the keys' texts are plenty; more may expand to gigabytes.
constexpr quint32 kMaxCompressedChunkBytes = 8 * 1024;
// What libpng may allocate for one chunk read before the pixels (a text as it expands).
constexpr png_alloc_size_t kMaxTextBytes = 64 * 1024;
// Every PNG ends with its IEND chunk: length 0, the type and its CRC. A file cut short lacks it.
constexpr char kPngEnd[] = "\x00\x00\x00\x00IEND\xAE\x42\x60\x82";
static_assert(sizeof kPngEnd - 1 == kEndBytes);

quint32 BigEndian32(const char* bytes) {
  return (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) |
         (quint32(uchar(bytes[2])) << 8) | quint32(uchar(bytes[3]));
}

// Walks the chunks of a PNG before libpng sees it: a chunk running past the end, more chunks
// than a thumbnail has, or a compressed chunk larger than a thumbnail's texts make the file no
// thumbnail to decode.
bool PlainChunks(QByteArrayView bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  constexpr qsizetype kSignatureSize = sizeof kSignature - 1;
  if (bytes.size() < kSignatureSize ||
      bytes.first(kSignatureSize) != QByteArrayView(kSignature, kSignatureSize))
    return false;
  qsizetype at = kSignatureSize;
  int ancillary = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 12) return false;
    const quint32 length = BigEndian32(bytes.data() + at);
    const QByteArrayView type = bytes.sliced(at + 4, 4);
    if (length > quint64(bytes.size() - at - 12)) return false;
    if (type == "IEND") return true;
    if (type != "IDAT" && ++ancillary > kMaxAncillaryChunks) return false;
    if ((type == "zTXt" || type == "iTXt" || type == "iCCP") && length > kMaxCompressedChunkBytes)
      return false;
    at += 12 + qsizetype(length);
  }
  return false;
}

// The entry's bytes as libpng reads them.
struct PngInput {
  QByteArrayView bytes;
  qsizetype at = 0;
};

void ReadPngInput(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > size_t(input->bytes.size() - input->at)) png_error(png, "cut short");
  std::memcpy(out, input->bytes.data() + input->at, length);
  input->at += qsizetype(length);
}

[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarned(png_structp, png_const_charp) {}

// Reads the chunks up to the pixels; false when libpng refuses them. Nothing of C++ lives across
// the jump.
bool ReadPngInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  return true;
}

}  // namespace

QSize PlainSize(QByteArrayView bytes, int max_side) {
  if (bytes.size() < kEndBytes || !bytes.endsWith(QByteArrayView(kPngEnd, kEndBytes)) || !PlainChunks(bytes))
    return {};
  // PlainChunks saw the signature and a whole first chunk.
  if (bytes.sliced(12, 4) != "IHDR" || BigEndian32(bytes.data() + 8) != 13) return {};
  const quint32 width = BigEndian32(bytes.data() + 16);
  const quint32 height = BigEndian32(bytes.data() + 20);
  if (width == 0 || height == 0 || width > quint32(max_side) || height > quint32(max_side)) return {};
  return QSize(int(width), int(height));
}

std::optional<QHash<QString, QString>> LeadingTexts(QByteArrayView bytes, int max_side) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  PngInput input{bytes};
  std::optional<QHash<QString, QString>> texts;
  if (info) {
    png_set_read_fn(png, &input, ReadPngInput);
    // The chunks were walked before; libpng caps again what they may make it allocate.
    png_set_user_limits(png, png_uint_32(max_side), png_uint_32(max_side));
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
    png_set_chunk_malloc_max(png, kMaxTextBytes);
    if (ReadPngInfo(png, info)) {
      texts.emplace();
      png_textp text = nullptr;
      const int count = png_get_text(png, info, &text, nullptr);
      for (int i = 0; i < count; ++i) {
        const bool international = text[i].compression >= PNG_ITXT_COMPRESSION_NONE;
        const size_t length = international ? text[i].itxt_length : text[i].text_length;
        const QByteArrayView value(text[i].text, qsizetype(length));
        texts->insert(QString::fromLatin1(text[i].key),
                      international ? QString::fromUtf8(value) : QString::fromLatin1(value));
      }
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return texts;
}

}  // namespace kadrion::png_chunks
