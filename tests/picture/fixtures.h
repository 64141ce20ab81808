#pragma once

// Picture files built byte by byte (or by libjpeg's compressor) for the picture tests.

#include <jpeglib.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <cstdio>
#include <vector>

namespace kadrion::test {

// A picture of `size` busy in every pixel, as a photo's detail is: costly to code and to decode.
inline QImage Busy(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x ^ y) % 241);
  }
  return image;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct JpegOptions {
  J_COLOR_SPACE in_space = JCS_RGB;      // what `pixels` hold
  J_COLOR_SPACE file_space = JCS_YCbCr;  // what the file stores
  bool adobe_marker = true;              // for CMYK/YCCK: libjpeg writes one unless told not to
  bool progressive = false;
  int quality = 95;
  QByteArray icc_profile = {};  // written as APP2 ICC chunks when not empty
};

// A JPEG of `width` x `height` from tightly packed pixels of the components `options.in_space` needs.
inline QByteArray EncodeJpeg(const QByteArray& pixels, int width, int height, int components,
                             const JpegOptions& options = {}) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = options.in_space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, options.file_space);
  if (options.file_space == JCS_CMYK || options.file_space == JCS_YCCK) {
    cinfo.write_Adobe_marker = options.adobe_marker ? TRUE : FALSE;
  }
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (!options.icc_profile.isEmpty()) {
    jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(options.icc_profile.constData()),
                           static_cast<unsigned int>(options.icc_profile.size()));
  }
  const int stride = width * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(pixels.constData())) +
                   static_cast<size_t>(cinfo.next_scanline) * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return bytes;
}

// A JPEG of an RGB picture.
inline QByteArray EncodeJpeg(const QImage& image, const JpegOptions& options = {}) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QByteArray pixels;
  pixels.reserve(static_cast<qsizetype>(rgb.width()) * rgb.height() * 3);
  for (int y = 0; y < rgb.height(); ++y) {
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
  }
  return EncodeJpeg(pixels, rgb.width(), rgb.height(), 3, options);
}

// The payload of an EXIF APP1 segment holding one entry in its first IFD: the orientation (a SHORT).
// Byte offsets into it, for tests that damage it: 10 the IFD's offset, 14 the entry count, 18 the
// entry's type, 20 its count, 24 its value.
inline QByteArray ExifOrientationBlock(int orientation, bool big_endian = false) {
  QByteArray tiff("Exif", 4);
  tiff.append('\0').append('\0');
  const auto put16 = [&tiff, big_endian](int value) {
    const char hi = static_cast<char>((value >> 8) & 0xFF), lo = static_cast<char>(value & 0xFF);
    tiff.append(big_endian ? hi : lo).append(big_endian ? lo : hi);
  };
  const auto put32 = [&put16, big_endian](quint32 value) {
    put16(static_cast<int>(big_endian ? value >> 16 : value & 0xFFFF));
    put16(static_cast<int>(big_endian ? value & 0xFFFF : value >> 16));
  };
  tiff.append(big_endian ? "MM" : "II");
  put16(42);
  put32(8);       // the first IFD follows the header
  put16(1);       // one entry
  put16(0x0112);  // Orientation
  put16(3);       // SHORT
  put32(1);
  put16(orientation);
  put16(0);
  put32(0);  // no next IFD
  return tiff;
}

// An EXIF block (little-endian) with the orientation in its first IFD and the camera's preview
// `thumbnail` (a JPEG) named by the second.
inline QByteArray ExifBlockWithThumbnail(int orientation, const QByteArray& thumbnail) {
  QByteArray tiff("Exif\0\0II\x2A\0", 10);
  const auto put16 = [&tiff](int value) {
    tiff.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
  };
  const auto put32 = [&put16](qint64 value) {
    put16(static_cast<int>(value & 0xFFFF));
    put16(static_cast<int>((value >> 16) & 0xFFFF));
  };
  put32(8);  // IFD0 at 8: one entry, then IFD1 at 26
  put16(1);
  put16(0x0112);
  put16(3);
  put32(1);
  put16(orientation);
  put16(0);
  put32(26);
  put16(2);  // IFD1: where the preview starts (56) and how long it is
  put16(0x0201);
  put16(4);
  put32(1);
  put32(56);
  put16(0x0202);
  put16(4);
  put32(1);
  put32(thumbnail.size());
  put32(0);
  return tiff + thumbnail;
}

// The JPEG with an APP1 segment holding `payload` right after its start marker.
inline QByteArray WithApp1(const QByteArray& jpeg, const QByteArray& payload) {
  QByteArray segment("\xFF\xE1", 2);
  const int length = static_cast<int>(payload.size()) + 2;
  segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
  segment.append(payload);
  return jpeg.left(2) + segment + jpeg.mid(2);
}

// Offset of the first marker 0xFF `code` in a JPEG, or -1.
inline qsizetype FindMarker(const QByteArray& jpeg, unsigned char code) {
  for (qsizetype i = 2; i + 1 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code)
      return i;
  }
  return -1;
}

// The JPEG with the width and height of its SOF0 or SOF2 frame header replaced.
inline QByteArray PatchJpegSize(QByteArray jpeg, int width, int height) {
  qsizetype sof = FindMarker(jpeg, 0xC0);
  if (sof < 0) sof = FindMarker(jpeg, 0xC2);
  if (sof < 0) return {};
  // FF C0, length (2), precision (1), height (2), width (2), all big-endian.
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

inline void AppendLe16(QByteArray& bytes, int value) {
  bytes.append(static_cast<char>(value & 0xFF));
  bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void AppendLe32(QByteArray& bytes, qint64 value) {
  for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The headers of a 24-bit BMP that claims `width` x `height`, followed by `pixel_bytes` bytes of 0x7F.
inline QByteArray BmpWithHeader(qint64 width, qint64 height, int pixel_bytes) {
  QByteArray bytes("BM");
  AppendLe32(bytes, 54 + pixel_bytes);
  AppendLe32(bytes, 0);
  AppendLe32(bytes, 54);
  AppendLe32(bytes, 40);
  AppendLe32(bytes, width);
  AppendLe32(bytes, height);
  AppendLe16(bytes, 1);
  AppendLe16(bytes, 24);
  AppendLe32(bytes, 0);  // no compression
  AppendLe32(bytes, 0);
  AppendLe32(bytes, 2835);
  AppendLe32(bytes, 2835);
  AppendLe32(bytes, 0);
  AppendLe32(bytes, 0);
  bytes.append(pixel_bytes, '\x7F');
  return bytes;
}

struct GifFrame {
  std::vector<unsigned char> indices;  // width * height indices into the palette (0..3)
  int transparent_index = -1;
  int delay = 10;
};

// LZW data of a frame with a minimum code size of 2. A clear code after every two pixel codes keeps the
// table so small that every code stays three bits wide, which makes the encoder trivial.
inline QByteArray GifLzw(const std::vector<unsigned char>& indices) {
  std::vector<int> codes;
  codes.push_back(4);
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0 && i % 2 == 0) codes.push_back(4);
    codes.push_back(indices[i]);
  }
  codes.push_back(5);
  QByteArray data;
  unsigned int bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= static_cast<unsigned int>(code) << count;
    count += 3;
    while (count >= 8) {
      data.append(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.append(static_cast<char>(bits & 0xFF));
  QByteArray blocks;
  blocks.append('\x02');  // minimum code size
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    blocks.append(static_cast<char>(block.size()));
    blocks.append(block);
  }
  blocks.append('\0');
  return blocks;
}

// A GIF89a with a four-colour palette (red, blue, green, white) and the given frames, each covering the
// whole logical screen.
inline QByteArray EncodeGif(int width, int height, const QList<GifFrame>& frames) {
  QByteArray bytes("GIF89a");
  AppendLe16(bytes, width);
  AppendLe16(bytes, height);
  bytes.append('\x81');  // global colour table of 4 entries
  bytes.append('\0');
  bytes.append('\0');
  bytes.append(
      QByteArray::fromHex("ff0000"
                          "0000ff"
                          "00ff00"
                          "ffffff"));
  if (frames.size() > 1) {
    bytes.append(QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
                 QByteArray::fromHex("03010000"
                                     "00"));
  }
  for (const GifFrame& frame : frames) {
    bytes.append(QByteArray::fromHex("21f904"));
    bytes.append(frame.transparent_index >= 0 ? '\x09' : '\x08');  // restore to background; transparency flag
    AppendLe16(bytes, frame.delay);
    bytes.append(static_cast<char>(frame.transparent_index >= 0 ? frame.transparent_index : 0));
    bytes.append('\0');
    bytes.append(',');
    AppendLe16(bytes, 0);
    AppendLe16(bytes, 0);
    AppendLe16(bytes, width);
    AppendLe16(bytes, height);
    bytes.append('\0');
    bytes.append(GifLzw(frame.indices));
  }
  bytes.append(';');
  return bytes;
}

}  // namespace kadrion::test
