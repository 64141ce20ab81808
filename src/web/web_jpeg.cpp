#include "web/web_jpeg.h"

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <unistd.h>

#include <QBuffer>
#include <QPainter>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/file_handle.h"
#include "options/colour.h"

namespace kadrion {
namespace {

constexpr size_t kExifHead = 160 * 1024;

// libjpeg's error manager with the jump back to the call; nothing with a destructor lives in the
// frame that jumps.
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
  std::longjmp(errors->jump, 1);
}

void Quiet(j_common_ptr, int) {}

// Compresses `rows` RGB rows of `width` pixels into *out (malloc'd by libjpeg, *size bytes). False
// when libjpeg gave up.
bool Compress(const QImage& rgb, std::string_view exif, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info{};
  JumpingErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = Quiet;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(rgb.width());
  info.image_height = static_cast<JDIMENSION>(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kWebJpegQuality, TRUE);
  info.optimize_coding = TRUE;
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (!exif.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string EncodeWebJpeg(const QImage& image, std::string_view exif) {
  if (image.isNull() || exif.size() > 65533) return {};
  QImage rgb;
  if (image.hasAlphaChannel()) {
    rgb = QImage(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    QPainter painter(&rgb);
    painter.drawImage(0, 0, image);
  } else {
    rgb = image.convertToFormat(QImage::Format_RGB888);
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool done = Compress(rgb, exif, &out, &size);
  std::string bytes;
  if (done && out != nullptr) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

std::string UprightExif(const std::string& path) {
  // The block is in the file's head: an APP1 segment holds at most 64 KB.
  const OpenedFile in = OpenRegularForReading(path);
  if (!in) return {};
  std::string head(kExifHead, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(in.file.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
      exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.data()),
                              static_cast<unsigned>(got)),
      exif_data_unref);
  if (!data) return {};
  bool any = false;
  for (const ExifContent* content : data->ifd) any = any || (content != nullptr && content->count > 0);
  if (!any) return {};
  if (ExifEntry* orientation = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION)) {
    if (orientation->format == EXIF_FORMAT_SHORT && orientation->components == 1 && orientation->size >= 2)
      exif_set_short(orientation->data, exif_data_get_byte_order(data.get()), 1);
  }
  if (data->data != nullptr) {
    std::free(data->data);
    data->data = nullptr;
    data->size = 0;
  }
  unsigned char* saved = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data.get(), &saved, &size);
  std::string bytes;
  if (saved != nullptr) bytes.assign(reinterpret_cast<const char*>(saved), size);
  std::free(saved);
  return bytes;
}

std::string TintedTexturePng(const QImage& master, std::uint32_t colour) {
  if (master.isNull()) return {};
  QImage tinted = master.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < tinted.height(); ++y)
    TintPixels(reinterpret_cast<std::uint32_t*>(tinted.scanLine(y)), static_cast<size_t>(tinted.width()),
               colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!tinted.save(&buffer, "PNG")) return {};
  return png.toStdString();
}

}  // namespace kadrion
