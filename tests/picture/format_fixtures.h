#pragma once

// Picture files of the formats beyond JPEG, BMP and GIF for the tests, the benchmark and the fuzzers'
// seeds: HEIC and AVIF made by libheif's encoders (x265 for HEVC, aom for AV1), and an animated WebP
// (Qt's writer makes still ones only).

#include <libheif/heif.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstring>
#include <memory>

namespace kadrion::test {

struct HeifOptions {
  bool avif = false;         // AV1 rather than HEVC
  int bit_depth = 8;         // 8, or 10 for a picture of 10 bits a channel
  int orientation = 1;       // the container's turn, as EXIF numbers it: `image` is stored, shown turned
  int exif_orientation = 0;  // an EXIF block stating this orientation; 0: none
  QByteArray icc;            // an ICC profile
  bool nclx_p3 = false;      // an nclx description of Display P3 (with `icc`: both are written)
  int thumbnail_side = 0;    // a thumbnail item of this largest side made from `thumbnail`; 0: none
  QImage thumbnail;          // what the thumbnail item shows (the picture itself when null)
  int quality = 90;
  bool fast = false;  // the encoder's fastest preset (x265's "ultrafast"): for many large pictures
};

namespace heif_detail {

struct Writer {
  static heif_error Write(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
  }
};

// `image` as a libheif picture of interleaved RGB, 8 bits or `bit_depth` bits in 16-bit words.
inline heif_image* ToHeifImage(const QImage& source, int bit_depth) {
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  const bool deep = bit_depth > 8;
  heif_image* out = nullptr;
  if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                        deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &out)
          .code != heif_error_Ok) {
    return nullptr;
  }
  heif_image_add_plane(out, heif_channel_interleaved, image.width(), image.height(), bit_depth);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    uint8_t* to = plane + static_cast<ptrdiff_t>(y) * stride;
    if (!deep) {
      std::memcpy(to, row, static_cast<size_t>(image.width()) * 3);
      continue;
    }
    for (int i = 0; i < image.width() * 3; ++i) {
      // 8 bits spread over `bit_depth`, little-endian.
      const int value = row[i] * ((1 << bit_depth) - 1) / 255;
      to[2 * i] = static_cast<uint8_t>(value & 0xFF);
      to[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
  return out;
}

// An EXIF block as HEIF stores it: a 4-byte offset (0) and a little-endian TIFF structure with
// one entry, the orientation.
inline QByteArray ExifBlock(int orientation) {
  const unsigned char tiff[] = {'I',
                                'I',
                                42,
                                0,
                                8,
                                0,
                                0,
                                0,  // header, IFD at 8
                                1,
                                0,  // one entry
                                0x12,
                                0x01,
                                3,
                                0,
                                1,
                                0,
                                0,
                                0,  // Orientation, SHORT, 1
                                static_cast<unsigned char>(orientation),
                                0,
                                0,
                                0,  // its value
                                0,
                                0,
                                0,
                                0};  // no next IFD
  return QByteArray(4, '\0') + QByteArray(reinterpret_cast<const char*>(tiff), sizeof tiff);
}

}  // namespace heif_detail

// The file's bytes; empty when libheif could not make it (no encoder for the format).
inline QByteArray EncodeHeif(const QImage& image, const HeifOptions& options = {}) {
  using namespace heif_detail;
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), &heif_context_free);
  heif_encoder* raw_encoder = nullptr;
  if (heif_context_get_encoder_for_format(
          context.get(), options.avif ? heif_compression_AV1 : heif_compression_HEVC, &raw_encoder)
          .code != heif_error_Ok) {
    return {};
  }
  std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(raw_encoder, &heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder.get(), options.quality);
  // Debian's libheif 1.15 hands aom the chroma the other way round: "422" gives 4:2:0, whose own
  // name trips an assertion in aom.
  if (options.avif) heif_encoder_set_parameter_string(encoder.get(), "chroma", "422");
  if (options.fast && !options.avif) heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");
  std::unique_ptr<heif_image, void (*)(const heif_image*)> picture(ToHeifImage(image, options.bit_depth),
                                                                   &heif_image_release);
  if (!picture) return {};
  if (!options.icc.isEmpty()) {
    heif_image_set_raw_color_profile(picture.get(), "prof", options.icc.constData(),
                                     static_cast<size_t>(options.icc.size()));
  }
  std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
      heif_nclx_color_profile_alloc(), &heif_nclx_color_profile_free);
  if (options.nclx_p3) {
    heif_nclx_color_profile_set_color_primaries(nclx.get(), heif_color_primaries_SMPTE_EG_432_1);
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(),
                                                         heif_transfer_characteristic_IEC_61966_2_1);
    heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), heif_matrix_coefficients_ITU_R_BT_601_6);
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(picture.get(), nclx.get());
  }
  std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> encoding(
      heif_encoding_options_alloc(), &heif_encoding_options_free);
  encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
  if (options.nclx_p3) {
    // Written as a box of its own (libheif leaves it out for old macOS unless told).
    encoding->output_nclx_profile = nclx.get();
    encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
  }
  encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
  heif_image_handle* handle = nullptr;
  if (heif_context_encode_image(context.get(), picture.get(), encoder.get(), encoding.get(), &handle).code !=
      heif_error_Ok) {
    return {};
  }
  if (options.thumbnail_side > 0) {
    std::unique_ptr<heif_image, void (*)(const heif_image*)> thumbnail(
        ToHeifImage(options.thumbnail.isNull() ? image : options.thumbnail, 8), &heif_image_release);
    heif_image_handle* thumbnail_handle = nullptr;
    heif_context_encode_thumbnail(context.get(), thumbnail.get(), handle, encoder.get(), encoding.get(),
                                  options.thumbnail_side, &thumbnail_handle);
    if (thumbnail_handle != nullptr) heif_image_handle_release(thumbnail_handle);
  }
  if (options.exif_orientation > 0) {
    const QByteArray exif = ExifBlock(options.exif_orientation);
    heif_context_add_exif_metadata(context.get(), handle, exif.constData(), static_cast<int>(exif.size()));
  }
  heif_image_handle_release(handle);
  QByteArray bytes;
  heif_writer writer{1, &Writer::Write};
  if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) return {};
  return bytes;
}

// Three frames of 16 x 12, red, blue and green, made by ImageMagick with libwebp.
inline QByteArray AnimatedWebp() {
  return QByteArray(
      "\x52\x49\x46\x46\xb4\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x58\x0a\x00\x00\x00\x02\x00\x00\x00"
      "\x0f\x00\x00\x0b\x00\x00\x41\x4e\x49\x4d\x06\x00\x00\x00\xff\xff\xff\xff\x00\x00\x41\x4e\x4d\x46"
      "\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x00\x00\x0b\x00\x00\x64\x00\x00\x02\x56\x50\x38\x4c"
      "\x0f\x00\x00\x00\x2f\x0f\xc0\x02\x00\x07\x10\xfd\x8f\xfe\x07\x22\xa2\xff\x01\x00\x41\x4e\x4d\x46"
      "\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x00\x00\x0b\x00\x00\x64\x00\x00\x00\x56\x50\x38\x4c"
      "\x0f\x00\x00\x00\x2f\x0f\xc0\x02\x00\x07\x10\xd1\xff\xfe\x07\x22\xa2\xff\x01\x00\x41\x4e\x4d\x46"
      "\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x00\x00\x0b\x00\x00\x64\x00\x00\x00\x56\x50\x38\x4c"
      "\x0f\x00\x00\x00\x2f\x0f\xc0\x02\x00\x07\xd0\xff\x88\xfe\x07\x22\xa2\xff\x01\x00\x52\x49\x46\x46"
      "\x1c\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x0f\x00\x00\x00\x2f\x0f\xc0\x02\x00\x07\x10\xfd"
      "\x8f\xfe\x07\x22\xa2\xff\x01\x00",
      224);
}

}  // namespace kadrion::test
