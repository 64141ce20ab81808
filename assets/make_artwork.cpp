// Draws Kadrion's artwork: textures, splash, covers, icons and the about picture.
// Everything is computed (gradients, paths, a fixed-seed hash for noise), so a run always
// gives the same pictures apart from font rasterisation; the committed files are what ships.
//
// Usage: make_artwork OUTPUT_FOLDER

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// The colour every tintable picture is drawn for: the tint adds (colour - this) to each pixel.
constexpr int kBaseR = 198;
constexpr int kBaseG = 216;
constexpr int kBaseB = 245;

// Exact byte length of the written cover file: WriteCover pads the JPEG stream with comment
// segments until it reaches this size, and fails if no quality fits under it.
constexpr int kCoverFileSize = 47444;

// Outline colour behind InkPen, so every icon stroke uses one ink; Pencil also fills its lead with
// it.
const QColor kInk(30, 46, 86);

// ---------------------------------------------------------------------------------------------
// Deterministic noise

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  // Mixes both coordinates and the seed with multiplies and xor-shifts, so equal inputs always
  // give equal outputs while neighbouring cells give unrelated values; unsigned arithmetic wraps
  // modulo 2^32, so the large products are well defined.
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// Uniform in [-1, 1].
double Noise(int x, int y, uint32_t seed) {
  // Scales the 32-bit hash into [-1, 1]: 0 maps to -1 and 4294967295 maps to 4294967295 /
  // 2147483647.5 - 1 = 1. Negative coordinates convert to their modulo-2^32 values, so they still
  // hash deterministically.
  return static_cast<double>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed)) / 2147483647.5 -
         1.0;
}

// Smoothstep 3t² - 2t³: 0 at 0, 1 at 1, with zero slope at both ends, so the interpolation in
// PeriodicNoise shows no creases at cell borders. Expects t in [0, 1].
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise on a lattice of `cells` cells across `period` pixels, wrapping so the result tiles.
double PeriodicNoise(double x, double y, int period, int cells, uint32_t seed) {
  // Position in lattice units: with period 130 and 5 cells, x = 26 gives fx = 1.0, so ix = 1 and
  // tx = 0, exactly on a lattice point.
  const double fx = x * cells / period;
  const double fy = y * cells / period;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  const double tx = Smooth(fx - ix);
  const double ty = Smooth(fy - iy);
  // Wraps a cell index into [0, cells) also for negatives (-1 becomes cells - 1); x = period lands
  // on index cells, which wraps to 0, so the right edge repeats the left and the texture tiles.
  auto at = [&](int cx, int cy) {
    return Noise(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed);
  };
  // Bilinear blend of the four corner values, first along x on the upper and lower rows, then
  // between those two along y; the result stays within [-1, 1].
  const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return a + (b - a) * ty;
}

// Rounds to the nearest integer before clamping into a colour channel, so 250.5 becomes 251 and -3
// becomes 0.
int Clamp(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// ---------------------------------------------------------------------------------------------
// Output

bool SavePng(const QImage& image, const QString& path) {
  // On failure reports the path with the writer's own error text and returns false; Output::Png
  // folds that into its ok flag instead of stopping the run.
  QImageWriter writer(path, "png");
  if (!writer.write(image)) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
  }
  return true;
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
  // The writer encodes into this in-memory buffer, so callers get the whole stream and can measure
  // or pad it before anything touches disk.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(true);
  // Converted to RGB32 first so any alpha channel is dropped, since JPEG stores no transparency.
  writer.write(image.convertToFormat(QImage::Format_RGB32));
  return bytes;
}

// Brings a JPEG stream to exactly `size` bytes with comment segments. They go after the JFIF
// header (or after SOI when there is none), where every decoder skips them.
QByteArray PadJpeg(const QByteArray& jpeg, int size) {
  // Fails with an empty array when the stream is already too big, or when only 1 to 3 bytes are
  // missing: the smallest comment segment, marker and length with no payload, takes 4 bytes.
  int missing = size - static_cast<int>(jpeg.size());
  if (missing < 0 || (missing > 0 && missing < 4)) return {};
  // Default insertion point is right after the 2-byte SOI marker. When an APP0 (JFIF) segment
  // follows, its big-endian length counts its own two bytes and starts at offset 4, so a length of
  // 16 moves the insertion to 20.
  int insert_at = 2;
  if (jpeg.size() > 6 && static_cast<uint8_t>(jpeg[2]) == 0xFF && static_cast<uint8_t>(jpeg[3]) == 0xE0) {
    insert_at = 4 + ((static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]));
  }
  QByteArray padding;
  while (missing > 0) {
    // A segment is FF FE, a 2-byte length that counts itself, then the payload (at most 65533 bytes).
    int segment = std::min(missing, 65537);
    // A segment covers at most 65537 bytes, so its length field stays at most 65535. If that would
    // leave 1 to 3 bytes for the next round, 4 are held back: missing = 65539 gives 65533 now and
    // a 6-byte segment with 2 payload bytes after.
    if (missing - segment > 0 && missing - segment < 4) segment -= 4;
    // The length field excludes the FF FE marker but counts itself, hence segment - 2; the payload
    // is then length - 2 bytes of the repeated text.
    const int length = segment - 2;
    padding.append(static_cast<char>(0xFF));
    padding.append(static_cast<char>(0xFE));
    padding.append(static_cast<char>(length >> 8));
    padding.append(static_cast<char>(length & 0xFF));
    const QByteArray text = "Kadrion default album cover. ";
    for (int i = 0; i < length - 2; ++i) padding.append(text[i % text.size()]);
    missing -= segment;
  }
  // All segments go in as one block; the result is exactly `size` bytes because the segment sizes
  // add up to the original shortfall.
  QByteArray result = jpeg;
  result.insert(insert_at, padding);
  return result;
}

// GIF (89a) with one frame, global palette and plain LZW; Qt reads GIF but cannot write it.
QByteArray EncodeGif(const QImage& source) {
  // Reduces the picture to a palette of at most 256 colours; main decodes the GIF afterwards and
  // checks that this palette reproduced every pixel.
  const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::AvoidDither);
  QVector<QRgb> table = image.colorTable();
  // The header below always declares a 256-entry global table, so a shorter palette is padded with
  // black entries that no pixel uses.
  table.resize(256, qRgb(0, 0, 0));
  QByteArray out("GIF89a");
  auto put16 = [&out](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
  };
  // Logical screen descriptor: width and height as little-endian 16-bit values, then the packed
  // flags, background colour index 0 and aspect ratio 0.
  put16(image.width());
  put16(image.height());
  out.append(static_cast<char>(0xF7));  // global table of 256 colours, 8 bits per primary
  out.append('\0');
  out.append('\0');
  for (QRgb c : table) {
    out.append(static_cast<char>(qRed(c)));
    out.append(static_cast<char>(qGreen(c)));
    out.append(static_cast<char>(qBlue(c)));
  }
  // Image descriptor: ',' introducer, left and top at 0, the full size, and a zero flags byte (no
  // local table, not interlaced).
  out.append(',');
  put16(0);
  put16(0);
  put16(image.width());
  put16(image.height());
  out.append('\0');
  // Eight-bit pixel indices need a minimum code size of 8: codes 0-255 are literals, 256 is clear
  // and 257 end of information, and coding starts at 9 bits.
  const int min_code_size = 8;
  out.append(static_cast<char>(min_code_size));

  QByteArray data;
  uint32_t bit_buffer = 0;
  int bit_count = 0;
  // Packs codes least significant bit first, as GIF requires, flushing whole bytes as they fill;
  // up to 7 leftover bits plus a 12-bit code fit in the 32-bit buffer.
  auto emit_code = [&](int code, int width) {
    bit_buffer |= static_cast<uint32_t>(code) << bit_count;
    bit_count += width;
    while (bit_count >= 8) {
      data.append(static_cast<char>(bit_buffer & 0xFF));
      bit_buffer >>= 8;
      bit_count -= 8;
    }
  };
  const int clear_code = 1 << min_code_size;
  int code_size = min_code_size + 1;
  int max_code = clear_code + 1;
  // Maps (prefix code, next pixel) to the code of that string; a prefix below 4096 shifted left by
  // 8 and or-ed with a byte index makes every key unique.
  std::unordered_map<uint32_t, int> dictionary;
  emit_code(clear_code, code_size);
  // -1 marks that no string is open yet; the first pixel only starts one.
  int current = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const int pixel = line[x];
      if (current < 0) {
        current = pixel;
        continue;
      }
      const uint32_t key = (static_cast<uint32_t>(current) << 8) | static_cast<uint32_t>(pixel);
      auto found = dictionary.find(key);
      // A known string is extended by one pixel and its code becomes the new prefix, without
      // emitting anything.
      if (found != dictionary.end()) {
        current = found->second;
        continue;
      }
      // An unknown string: emit the code of its longest known prefix, give the whole string the
      // next free code and restart from the current pixel.
      emit_code(current, code_size);
      dictionary[key] = ++max_code;
      // Widens codes once the newest code no longer fits the current width: code 512 takes
      // code_size from 9 to 10.
      if (max_code >= (1 << code_size)) ++code_size;
      // At code 4095 the 12-bit table is full, so a clear code resets the table and the code width
      // to their starting state on both encoder and decoder side.
      if (max_code == 4095) {
        emit_code(clear_code, code_size);
        dictionary.clear();
        code_size = min_code_size + 1;
        max_code = clear_code + 1;
      }
      current = pixel;
    }
  }
  // Flushes the open string, then a clear code and the end-of-information code; after a clear the
  // decoder reads 9-bit codes, hence min_code_size + 1 for the last one.
  emit_code(current, code_size);
  emit_code(clear_code, code_size);
  emit_code(clear_code + 1, min_code_size + 1);
  // Remaining bits go out in one last byte, zero-filled above them.
  if (bit_count > 0) data.append(static_cast<char>(bit_buffer & 0xFF));
  // LZW data is split into sub-blocks of at most 255 bytes, each preceded by its length, ended by
  // a zero-length block and the ';' trailer.
  for (int i = 0; i < data.size(); i += 255) {
    const int n = std::min<int>(255, static_cast<int>(data.size()) - i);
    out.append(static_cast<char>(n));
    out.append(data.mid(i, n));
  }
  out.append('\0');
  out.append(';');
  return out;
}

bool WriteBytes(const QByteArray& bytes, const QString& path) {
  QFile file(path);
  // A short write counts as a failure just like a failed open.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Textures: light, mid-tone grain around the base colour, so any tint keeps the grain.

// `weight` spreads one grain value over the channels; blue sits close to 255 and moves least.
QImage GrainTexture(int size, double offset, const std::function<double(int, int)>& grain) {
  QImage image(size, size, QImage::Format_RGB888);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double v = offset + grain(x, y);
      // Each pixel is the base colour plus the grain, weighted 1 on red, 0.9 on green and 0.55 on
      // blue: v = 10 gives (208, 225, 251), the blue 250.5 rounding up.
      image.setPixel(x, y, qRgb(Clamp(kBaseR + v), Clamp(kBaseG + v * 0.9), Clamp(kBaseB + v * 0.55)));
    }
  }
  return image;
}

QImage SheetTexture() {
  // 130-pixel tile; the periodic terms below all repeat at this size, so the linen continues
  // across tile edges.
  constexpr int kSize = 130;
  // Linen: every thread row and column has its own shade, over a soft cloudy ground.
  std::vector<double> rows(kSize), cols(kSize);
  // One random shade per thread row and per thread column, from separate seeds.
  for (int i = 0; i < kSize; ++i) {
    rows[i] = Noise(i, 0, 11);
    cols[i] = Noise(0, i, 12);
  }
  // Blends a thread with both neighbours (0.5, 0.25, 0.25), wrapping at the tile edge so thread 0
  // also mixes with thread 129.
  auto thread = [&](const std::vector<double>& v, int i) {
    return 0.5 * v[i] + 0.25 * v[(i + 1) % kSize] + 0.25 * v[(i + kSize - 1) % kSize];
  };
  return GrainTexture(kSize, 0.0, [&](int x, int y) {
    // The grain stays within about ±11.3: 2.6 + 1.2 for the cloud, 3.2 twice for the weave, 1.1
    // for the fine noise.
    const double cloud = 2.6 * PeriodicNoise(x, y, kSize, 5, 13) + 1.2 * PeriodicNoise(x, y, kSize, 13, 14);
    const double weave = 3.2 * thread(rows, y) + 3.2 * thread(cols, x);
    const double fine = 1.1 * Noise(x, y, 15);
    return cloud + weave + fine;
  });
}

QImage ToolbarTexture() {
  // A fine twill, a shade deeper than the sheet so the bar stands apart.
  return GrainTexture(10, -9.0, [](int x, int y) {
    // Offset -9 makes the whole tile darker than the sheet. d = (x + 2y) mod 5 runs along
    // diagonals: one bright line, one half-bright, three shaded; 10 is a multiple of 5 both ways,
    // so the diagonals continue across tile edges.
    const int d = (x + 2 * y) % 5;
    const double twill = d == 0 ? 2.2 : (d == 1 ? 0.8 : -0.6);
    return twill + 0.8 * Noise(x, y, 21);
  });
}

// Offset +5 lightens the base; the (x + y) mod 2 checker has period 2, which divides the 10-pixel
// tile, and the grain spans only -1.3 to 1.9.
QImage CaptionTexture() {
  // Captions are read on this one: almost flat, a breath lighter than the sheet.
  return GrainTexture(10, 5.0, [](int x, int y) { return 1.3 * Noise(x, y, 31) + 0.6 * ((x + y) % 2); });
}

QImage DialogTexture() {
  // Both periodic octaves wrap at 64 pixels, so the dialog ground tiles; the per-pixel noise adds
  // fine grain on top.
  constexpr int kSize = 64;
  return GrainTexture(kSize, 3.0, [](int x, int y) {
    return 1.4 * PeriodicNoise(x, y, kSize, 8, 41) + 1.4 * PeriodicNoise(x, y, kSize, 16, 42) +
           1.2 * Noise(x, y, 43);
  });
}

// ---------------------------------------------------------------------------------------------
// Little landscapes used inside photo prints, the splash, the cover and the icons.

enum class Scene { kSunset, kMountains, kMeadow };

// Clipping to r keeps overhanging shapes, such as the sun's glow, inside the picture; save and
// restore hand the caller back its clip, pen and brush.
void DrawScene(QPainter& p, const QRectF& r, Scene scene) {
  p.save();
  p.setClipRect(r);
  p.setPen(Qt::NoPen);
  const double w = r.width();
  const double h = r.height();
  // `at` takes fractions of the rectangle: at(0.5, 0.6) is the point half across and 60% down, so
  // every scene scales with r.
  auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * w, r.top() + fy * h); };
  switch (scene) {
    case Scene::kSunset: {
      QLinearGradient sky(r.topLeft(), r.bottomLeft());
      sky.setColorAt(0.0, QColor(70, 80, 150));
      sky.setColorAt(0.45, QColor(226, 128, 120));
      sky.setColorAt(0.62, QColor(250, 196, 120));
      p.fillRect(r, sky);
      // The sun sits at 60% height, just above the sea's top edge at 62%, and the sea drawn
      // afterwards covers most of its lower part.
      QRadialGradient sun(at(0.5, 0.6), 0.18 * w);
      sun.setColorAt(0.0, QColor(255, 246, 210));
      sun.setColorAt(0.55, QColor(255, 214, 130));
      sun.setColorAt(1.0, QColor(255, 200, 120, 0));
      p.setBrush(sun);
      p.drawEllipse(at(0.5, 0.6), 0.18 * w, 0.18 * w);
      QLinearGradient sea(at(0, 0.62), at(0, 1));
      sea.setColorAt(0.0, QColor(60, 70, 130));
      sea.setColorAt(1.0, QColor(28, 34, 80));
      p.fillRect(QRectF(at(0, 0.62), at(1, 1)), sea);
      p.setBrush(QColor(255, 214, 150, 170));
      // Five reflection streaks under the sun, each 0.065 lower and 0.025 narrower per side than
      // the last: the fifth lies at y = 0.92 with half-width 0.06.
      for (int i = 0; i < 5; ++i) {
        const double y = 0.66 + i * 0.065;
        const double half = 0.16 - i * 0.025;
        p.drawRect(QRectF(at(0.5 - half, y), at(0.5 + half, y + 0.018)));
      }
      break;
    }
    case Scene::kMountains: {
      QLinearGradient sky(r.topLeft(), r.bottomLeft());
      sky.setColorAt(0.0, QColor(92, 150, 222));
      sky.setColorAt(0.7, QColor(196, 224, 248));
      p.fillRect(r, sky);
      // Far range as a closed polygon; the snow caps below start from its peaks at (0.52, 0.22)
      // and (0.18, 0.42), so moving a peak means moving its cap too.
      QPainterPath far;
      far.moveTo(at(0, 0.75));
      far.lineTo(at(0.18, 0.42));
      far.lineTo(at(0.3, 0.52));
      far.lineTo(at(0.52, 0.22));
      far.lineTo(at(0.78, 0.55));
      far.lineTo(at(0.9, 0.45));
      far.lineTo(at(1, 0.58));
      far.lineTo(at(1, 1));
      far.lineTo(at(0, 1));
      QLinearGradient rock(at(0, 0.2), at(0, 0.8));
      rock.setColorAt(0.0, QColor(120, 132, 170));
      rock.setColorAt(1.0, QColor(80, 92, 132));
      p.setBrush(rock);
      p.drawPath(far);
      QPainterPath snow;
      snow.moveTo(at(0.52, 0.22));
      snow.lineTo(at(0.61, 0.33));
      snow.lineTo(at(0.56, 0.31));
      snow.lineTo(at(0.52, 0.36));
      snow.lineTo(at(0.47, 0.31));
      snow.lineTo(at(0.43, 0.33));
      snow.closeSubpath();
      snow.moveTo(at(0.18, 0.42));
      snow.lineTo(at(0.235, 0.49));
      snow.lineTo(at(0.19, 0.48));
      snow.lineTo(at(0.14, 0.49));
      snow.closeSubpath();
      p.setBrush(QColor(250, 252, 255));
      p.drawPath(snow);
      // Drawn last so the grassy slope overlaps the foot of the range.
      QPainterPath near;
      near.moveTo(at(0, 0.8));
      near.cubicTo(at(0.3, 0.66), at(0.6, 0.9), at(1, 0.72));
      near.lineTo(at(1, 1));
      near.lineTo(at(0, 1));
      QLinearGradient grass(at(0, 0.7), at(0, 1));
      grass.setColorAt(0.0, QColor(110, 170, 90));
      grass.setColorAt(1.0, QColor(52, 110, 60));
      p.setBrush(grass);
      p.drawPath(near);
      break;
    }
    case Scene::kMeadow: {
      QLinearGradient sky(r.topLeft(), r.bottomLeft());
      sky.setColorAt(0.0, QColor(120, 180, 236));
      sky.setColorAt(0.65, QColor(214, 236, 250));
      p.fillRect(r, sky);
      p.setBrush(QColor(255, 255, 255, 220));
      // Three overlapping ellipses make one cloud.
      for (const auto& c : {QPointF(0.22, 0.2), QPointF(0.3, 0.17), QPointF(0.37, 0.21)}) {
        p.drawEllipse(at(c.x(), c.y()), 0.09 * w, 0.055 * h);
      }
      QPainterPath hill1;
      hill1.moveTo(at(0, 0.62));
      hill1.cubicTo(at(0.3, 0.5), at(0.6, 0.6), at(1, 0.56));
      hill1.lineTo(at(1, 1));
      hill1.lineTo(at(0, 1));
      p.setBrush(QColor(140, 196, 100));
      p.drawPath(hill1);
      QPainterPath hill2;
      hill2.moveTo(at(0, 0.86));
      hill2.cubicTo(at(0.35, 0.68), at(0.7, 0.8), at(1, 0.74));
      hill2.lineTo(at(1, 1));
      hill2.lineTo(at(0, 1));
      QLinearGradient grass(at(0, 0.7), at(0, 1));
      grass.setColorAt(0.0, QColor(96, 168, 72));
      grass.setColorAt(1.0, QColor(58, 124, 52));
      p.setBrush(grass);
      p.drawPath(hill2);
      // Trunk first, then the crown over its top.
      p.setBrush(QColor(110, 80, 50));
      p.drawRect(QRectF(at(0.7, 0.42), at(0.735, 0.68)));
      QRadialGradient crown(at(0.7, 0.34), 0.16 * w);
      crown.setColorAt(0.0, QColor(96, 170, 70));
      crown.setColorAt(1.0, QColor(40, 110, 50));
      p.setBrush(crown);
      p.drawEllipse(at(0.718, 0.38), 0.12 * w, 0.14 * h);
      break;
    }
  }
  p.restore();
}

// A photo print with a white border and a soft shadow, centred at `centre`.
void DrawPrint(QPainter& p, QPointF centre, double w, double h, double angle, Scene scene,
               double border = 0.06) {
  // The painter is moved to the centre and rotated, so the frame is laid out around the origin and
  // turns about its own centre.
  p.save();
  p.translate(centre);
  p.rotate(angle);
  const QRectF frame(-w / 2, -h / 2, w, h);
  p.setPen(Qt::NoPen);
  // Six rounded rectangles, each 1 unit larger than the last, offset down and right at 12/255
  // opacity: near the print all six overlap, so the shadow is darkest there and fades outward.
  for (int i = 6; i >= 1; --i) {
    p.setBrush(QColor(10, 20, 50, 12));
    p.drawRoundedRect(frame.translated(2.5, 3.5).adjusted(-i, -i, i, i), 2 + i, 2 + i);
  }
  QLinearGradient paper(frame.topLeft(), frame.bottomRight());
  paper.setColorAt(0.0, QColor(255, 254, 250));
  paper.setColorAt(1.0, QColor(236, 232, 222));
  p.setBrush(paper);
  p.setPen(QPen(QColor(150, 150, 150, 120), 0.8));
  p.drawRect(frame);
  // The border is a fraction of the width, with 2.6 times as much at the bottom: w = 128 and
  // border 0.06 give 7.68 on three sides and about 20 below.
  const double b = border * w;
  const QRectF picture = frame.adjusted(b, b, -b, -b * 2.6);
  DrawScene(p, picture, scene);
  p.setPen(QPen(QColor(0, 0, 0, 60), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(picture);
  p.restore();
}

// ---------------------------------------------------------------------------------------------
// Splash: 350 x 400, its opaque area is the window's outline.

QPainterPath SplashOutline() {
  // Logical units; the top-right corner is cut off diagonally by 46 and the bottom-left corner is
  // rounded with radius 44.
  constexpr double kW = 350, kH = 400, kCut = 46, kRadius = 44;
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(kW - kCut, 0);
  path.lineTo(kW, kCut);
  path.lineTo(kW, kH);
  path.lineTo(kRadius, kH);
  // Quarter arc from the bottom of its box (270°) sweeping -90° to its left side, ending at (0, kH
  // - kRadius); closeSubpath then runs straight up to the start.
  path.arcTo(QRectF(0, kH - 2 * kRadius, 2 * kRadius, 2 * kRadius), 270, -90);
  path.closeSubpath();
  return path;
}

void DrawTitle(QPainter& p, const QRectF& box, const QString& text, const QFont& font, QColor colour,
               QColor shadow) {
  // The shadow copy is drawn first, offset by (1.5, 2), so the main text covers all of it but a
  // lower-right fringe.
  p.setFont(font);
  p.setPen(shadow);
  p.drawText(box.translated(1.5, 2), Qt::AlignCenter, text);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, text);
}

// `scale` device pixels to a logical one: 1 for the 350 x 400 picture, 2 for its @2x twin.
QImage Splash(int scale) {
  // The ratio set on the image makes the painter work in logical 350 × 400 coordinates at either
  // scale, so one drawing serves both 1x and 2x.
  QImage image(350 * scale, 400 * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // Starts fully transparent: only what the outline clip lets through becomes opaque.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The ground: a deep blue gradient with a glow behind the prints and a fine grain against banding.
  QImage ground(350 * scale, 400 * scale, QImage::Format_RGB32);
  ground.setDevicePixelRatio(scale);
  {
    QPainter g(&ground);
    // The sky gradient runs from the top-left corner slightly rightwards down to y = 400.
    QLinearGradient sky(0, 0, 120, 400);
    sky.setColorAt(0.0, QColor(26, 44, 92));
    sky.setColorAt(0.55, QColor(46, 80, 146));
    sky.setColorAt(1.0, QColor(98, 140, 206));
    g.fillRect(ground.rect(), sky);
    QRadialGradient glow(QPointF(175, 150), 190);
    glow.setColorAt(0.0, QColor(170, 200, 250, 90));
    glow.setColorAt(1.0, QColor(170, 200, 250, 0));
    g.fillRect(ground.rect(), glow);
  }
  // The grain is one device pixel fine.
  for (int y = 0; y < ground.height(); ++y) {
    for (int x = 0; x < ground.width(); ++x) {
      if (Noise(x, y, 51) > 0.55) ground.setPixel(x, y, QColor(ground.pixel(x, y)).lighter(103).rgb());
    }
  }
  const QPainterPath outline = SplashOutline();
  // Everything up to the text is clipped to the outline, so the corners outside it stay
  // transparent.
  p.setClipPath(outline);
  p.drawImage(0, 0, ground);
  // Back to front: the sunset and meadow prints tilt apart, and the mountains print goes on top,
  // nearly straight.
  DrawPrint(p, QPointF(112, 158), 128, 142, -13, Scene::kSunset);
  DrawPrint(p, QPointF(244, 150), 128, 142, 11, Scene::kMeadow);
  DrawPrint(p, QPointF(178, 134), 138, 152, -1.5, Scene::kMountains);

  QFont title("DejaVu Serif", 10, QFont::Bold);
  title.setPixelSize(50);
  title.setLetterSpacing(QFont::PercentageSpacing, 104);
  DrawTitle(p, QRectF(0, 248, 350, 70), QString::fromUtf8("Кадрион"), title, QColor(252, 244, 222),
            QColor(8, 16, 40, 150));
  QFont sub("DejaVu Sans", 10);
  sub.setPixelSize(15);
  sub.setLetterSpacing(QFont::PercentageSpacing, 112);
  p.setFont(sub);
  p.setPen(QColor(206, 222, 248));
  p.drawText(QRectF(0, 312, 350, 24), Qt::AlignCenter, QString::fromUtf8("ваши фотоальбомы"));
  p.setPen(QPen(QColor(226, 200, 140, 200), 1.2));
  p.drawLine(QPointF(125, 344), QPointF(225, 344));
  QFont small("DejaVu Sans", 8);
  small.setPixelSize(12);
  p.setFont(small);
  p.setPen(QColor(232, 240, 252));
  p.drawText(QRectF(0, 366, 330, 20), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("Версия 3.0"));
  p.setClipping(false);
  // A light rim just inside the outline, then a dark edge on it.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(190, 210, 245, 110), 2.0));
  p.save();
  // The 2-unit pen is centred on the path, and clipping to the outline keeps only its inner half,
  // so the rim lies wholly within the opaque area.
  p.setClipPath(outline);
  p.drawPath(outline);
  p.restore();
  // 1/scale logical units is one device pixel at either scale; clipped like the rim, only the
  // inner half of the line remains.
  p.setPen(QPen(QColor(14, 24, 56), 1.0 / scale));
  p.save();
  p.setClipPath(outline);
  p.drawPath(outline);
  p.restore();
  p.end();
  // Converted back from the premultiplied painting format to plain ARGB32 before saving.
  return image.convertToFormat(QImage::Format_ARGB32);
}

// ---------------------------------------------------------------------------------------------
// Default album cover: deep blue bookcloth with a gold frame and a photo window.

QImage Cover() {
  constexpr int kW = 300, kH = 400;
  QImage image(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Cloth: a coarse periodic blotch, per-pixel noise, noise shared by each pair of columns (x
      // / 2) and a rib on every third diagonal; the blue channel takes 1.3 times this grain.
      const double cloth = 7 * PeriodicNoise(x, y, 300, 12, 61) + 5 * Noise(x, y, 62) +
                           4 * Noise(x / 2, y, 63) + 3 * ((x + y) % 3 == 0 ? 1 : 0);
      const double dx = (x - kW / 2.0) / kW;
      const double dy = (y - kH / 2.0) / kH;
      // Darkens towards the edges by the squared distance from the centre in fractions of the
      // size: a corner has dx = dy = 0.5 and loses 35 on every channel.
      const double vignette = -70 * (dx * dx + dy * dy);
      image.setPixel(x, y,
                     qRgb(Clamp(32 + cloth + vignette), Clamp(54 + cloth + vignette),
                          Clamp(108 + cloth * 1.3 + vignette)));
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor gold(222, 184, 108);
  const QColor gold_dark(150, 112, 52);
  // Embossed double frame.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(10, 18, 40, 160), 2.4));
  p.drawRect(QRectF(19, 19, kW - 36, kH - 36));
  p.setPen(QPen(gold, 2.0));
  p.drawRect(QRectF(18, 18, kW - 36, kH - 36));
  p.setPen(QPen(gold, 0.9));
  p.drawRect(QRectF(25, 25, kW - 50, kH - 50));
  // Corner ornaments: a small diamond in each corner.
  for (const QPointF c :
       {QPointF(18, 18), QPointF(kW - 18, 18), QPointF(18, kH - 18), QPointF(kW - 18, kH - 18)}) {
    // Each diamond is centred on a corner of the outer gold frame, covering the point where its
    // lines meet.
    QPainterPath diamond;
    diamond.moveTo(c + QPointF(0, -7));
    diamond.lineTo(c + QPointF(7, 0));
    diamond.lineTo(c + QPointF(0, 7));
    diamond.lineTo(c + QPointF(-7, 0));
    diamond.closeSubpath();
    QLinearGradient shine(c + QPointF(-7, -7), c + QPointF(7, 7));
    shine.setColorAt(0, QColor(250, 226, 160));
    shine.setColorAt(1, gold_dark);
    p.setBrush(shine);
    p.setPen(QPen(gold_dark, 0.8));
    p.drawPath(diamond);
  }
  // Title in gold with a pressed-in shadow.
  QFont title("DejaVu Serif", 10, QFont::Bold);
  title.setPixelSize(30);
  title.setLetterSpacing(QFont::PercentageSpacing, 104);
  DrawTitle(p, QRectF(0, 52, kW, 50), QString::fromUtf8("Фотоальбом"), title, gold, QColor(6, 12, 30, 190));
  p.setPen(QPen(gold, 1.0));
  p.drawLine(QPointF(95, 112), QPointF(205, 112));
  p.setBrush(gold);
  p.drawEllipse(QPointF(150, 112), 2.6, 2.6);
  // The photo window, set into the cloth with a gold rim.
  const QRectF window(66, 134, 168, 190);
  // The window is built in layers: a dark shadow reaching further down and right, a light mat 8
  // units around it, then the scene; the rims are stroked over them afterwards.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(8, 14, 34, 150));
  p.drawRoundedRect(window.adjusted(-6, -6, 8, 8), 6, 6);
  p.setBrush(QColor(244, 238, 222));
  p.drawRoundedRect(window.adjusted(-8, -8, 8, 8), 5, 5);
  DrawScene(p, window, Scene::kMountains);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(gold_dark, 1.2));
  p.drawRoundedRect(window.adjusted(-8, -8, 8, 8), 5, 5);
  p.setPen(QPen(QColor(0, 0, 0, 70), 1.0));
  p.drawRect(window);
  QFont small("DejaVu Serif", 10);
  small.setPixelSize(13);
  small.setItalic(true);
  p.setFont(small);
  p.setPen(QColor(214, 190, 140));
  p.drawText(QRectF(0, 340, kW, 24), Qt::AlignCenter, QString::fromUtf8("на долгую память"));
  p.end();
  return image;
}

// ---------------------------------------------------------------------------------------------
// "Cannot be opened": a grey picture card torn in two.

QImage CantOpen(int scale) {
  // Logical 160 × 120 card; with the image's ratio set to `scale`, the drawing below is the same
  // at both sizes.
  constexpr int kW = 160, kH = 120;
  QImage image(kW * scale, kH * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 0, kH);
  ground.setColorAt(0, QColor(236, 238, 242));
  ground.setColorAt(1, QColor(214, 218, 226));
  p.fillRect(image.rect(), ground);
  // A border one device pixel wide, inset by half a device pixel, so the line falls exactly on the
  // outermost pixel rows and columns.
  p.setPen(QPen(QColor(176, 182, 194), 1.0 / scale));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5 / scale, 0.5 / scale, kW - 1.0 / scale, kH - 1.0 / scale));

  // Builds one half of the torn print: both halves share the same jagged edge, so they fit
  // together, and reach out to x = 40 or x = 120 on their outer side.
  auto half = [&](bool left) {
    QPainterPath tear;
    const QPointF jag[] = {{86, 22}, {78, 38}, {88, 50}, {76, 64}, {86, 78}, {78, 98}};
    if (left) {
      tear.moveTo(40, 22);
      for (const QPointF& q : jag) tear.lineTo(q);
      tear.lineTo(40, 98);
    } else {
      tear.moveTo(120, 22);
      for (const QPointF& q : jag) tear.lineTo(q);
      tear.lineTo(120, 98);
    }
    tear.closeSubpath();
    return tear;
  };
  // The torn print fills most of the card, so it still reads when a cell shrinks it.
  p.translate(80, 60);
  p.scale(1.3, 1.3);
  p.translate(-80, -60);
  for (bool left : {true, false}) {
    p.save();
    // The halves shift 5 units apart and 1 unit vertically in opposite directions, then tilt ±3°,
    // opening the tear.
    p.translate(left ? -5 : 5, left ? 1 : -1);
    p.rotate(left ? -3 : 3);
    const QPainterPath piece = half(left);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 70, 90, 40));
    // Soft shadow: the same outline moved by (2, 3) at low alpha, before the paper.
    p.drawPath(piece.translated(2, 3));
    p.setBrush(QColor(250, 250, 248));
    p.drawPath(piece);
    // Limits the faded scene to this half; setClipping(false) below lifts the clip before the
    // outline is stroked.
    p.setClipPath(piece);
    // A 76 × 60 logical scene rendered at the card's scale; placed at (42, 26), it spans x = 42 to
    // 118, across both halves.
    QImage scene(76 * scale, 60 * scale, QImage::Format_RGB32);
    scene.setDevicePixelRatio(scale);
    {
      QPainter s(&scene);
      s.setRenderHint(QPainter::Antialiasing);
      DrawScene(s, QRectF(0, 0, 76, 60), Scene::kMountains);
    }
    // Faded to grey: the picture is not there.
    QImage faded = scene.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    p.setOpacity(0.75);
    p.drawImage(QPointF(42, 26), faded);
    p.setOpacity(1.0);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(140, 146, 160), 1.1));
    p.drawPath(piece);
    p.restore();
  }
  p.end();
  // Grey only: the card is neutral, and a GIF palette then holds every shade exactly.
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
  grey.setDevicePixelRatio(1);  // the files carry no ratio: the @2x name says it
  return grey;
}

// ---------------------------------------------------------------------------------------------
// Icons: one style, drawn on a logical grid and rendered straight at the target size (no
// downscaling blur): soft vertical shading, dark ink outline of one device pixel.

struct Icon {
  // The painter the icon is drawn with; RenderIcon has already scaled it to the logical grid.
  QPainter& p;
  double line;  // one device pixel in logical units

  // Width is given in device pixels, so the outline stays `pixels` device pixels thick at whatever
  // size the icon is rendered.
  QPen InkPen(double pixels = 1.0) const {
    return QPen(kInk, line * pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  }

  // Fills with a top-to-bottom gradient over the path's bounding box, lighter() and darker()
  // taking percentages: 150 makes the top 1.5 times as bright, 112 darkens the bottom by that
  // factor; then strokes with the ink pen.
  void Shape(const QPainterPath& path, QColor base, double light = 150, double dark = 112) const {
    const QRectF b = path.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, base.lighter(static_cast<int>(light)));
    g.setColorAt(1, base.darker(static_cast<int>(dark)));
    p.setBrush(g);
    p.setPen(InkPen());
    p.drawPath(path);
  }
  void Rect(const QRectF& r, QColor base, double radius = 1.5) const {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    Shape(path, base);
  }
  // Circles use a flatter gradient, 145 and 118.
  void Circle(QPointF c, double r, QColor base) const {
    QPainterPath path;
    path.addEllipse(c, r, r);
    Shape(path, base, 145, 118);
  }
};

const QColor kAlbumBlue(58, 98, 176);
const QColor kGreen(66, 164, 74);
const QColor kRed(214, 62, 52);
const QColor kGold(236, 186, 70);
const QColor kFolder(240, 196, 92);
const QColor kSteel(150, 164, 186);
const QColor kPaper(250, 250, 246);

void PictureFrame(const Icon& ic, const QRectF& r, Scene scene = Scene::kMountains) {
  ic.Rect(r, kPaper, 1.0);
  // Inner border is 10% of the width but never below 1.6 units: width 21 gives 2.1, width 15 gives
  // 1.6.
  const double b = std::max(1.6, r.width() * 0.1);
  const QRectF inner = r.adjusted(b, b, -b, -b);
  DrawScene(ic.p, inner, scene);
  ic.p.setBrush(Qt::NoBrush);
  ic.p.setPen(QPen(QColor(0, 0, 0, 90), ic.line * 0.8));
  ic.p.drawRect(inner);
}

void Album(const Icon& ic, const QRectF& r, bool photo, bool big_photo = false) {
  // Page edges peeking out at the right and bottom, then the cover with its spine.
  ic.Rect(r.adjusted(2.5, 2, 1.5, 1.5), QColor(244, 238, 220), 1.5);
  ic.Rect(r, kAlbumBlue, 2.0);
  QPainterPath spine;
  spine.addRect(QRectF(r.left() + 2.8, r.top() + 0.5, 1.0, r.height() - 1.0));
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(QColor(20, 36, 80, 120));
  ic.p.drawPath(spine);
  if (photo) {
    // A big photo fills the cover inside margins; otherwise it takes the upper 42% of the height:
    // album_box (5, 4, 19, 23) gives a frame at (11.5, 8) of 8.5 × 9.66.
    const QRectF pr = big_photo ? QRectF(r.left() + 5.5, r.top() + 3.5, r.width() - 8.5, r.height() - 9)
                                : QRectF(r.left() + 6.5, r.top() + 4, r.width() - 10.5, r.height() * 0.42);
    PictureFrame(ic, pr, big_photo ? Scene::kMeadow : Scene::kMountains);
  }
}

// A translucent white disc 1.2 device pixels larger than the badge parts it from the drawing
// underneath.
void Badge(const Icon& ic, QPointF c, double r, QColor colour) {
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(QColor(255, 255, 255, 200));
  ic.p.drawEllipse(c, r + 1.2 * ic.line, r + 1.2 * ic.line);
  ic.Circle(c, r, colour);
}

// Defaults place the badge in the lower right of the 32-unit grid; bar widths follow r, so a
// smaller badge gets thinner bars.
void PlusBadge(const Icon& ic, QPointF c = {24, 24}, double r = 6.5) {
  Badge(ic, c, r, kGreen);
  ic.p.setPen(QPen(Qt::white, r * 0.36, Qt::SolidLine, Qt::RoundCap));
  ic.p.drawLine(c + QPointF(-r * 0.5, 0), c + QPointF(r * 0.5, 0));
  ic.p.drawLine(c + QPointF(0, -r * 0.5), c + QPointF(0, r * 0.5));
}

void CrossBadge(const Icon& ic, QPointF c = {24, 24}, double r = 6.5) {
  Badge(ic, c, r, kRed);
  ic.p.setPen(QPen(Qt::white, r * 0.32, Qt::SolidLine, Qt::RoundCap));
  // Each cross arm reaches 0.38r along both axes from the centre.
  const double k = r * 0.38;
  ic.p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
  ic.p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
}

void MinusBadge(const Icon& ic, QPointF c = {24, 24}, double r = 6.5) {
  Badge(ic, c, r, kRed);
  ic.p.setPen(QPen(Qt::white, r * 0.38, Qt::SolidLine, Qt::RoundCap));
  ic.p.drawLine(c + QPointF(-r * 0.5, 0), c + QPointF(r * 0.5, 0));
}

void PlayBadge(const Icon& ic, QPointF c = {24, 24}, double r = 6.5) {
  Badge(ic, c, r, kGreen);
  QPainterPath tri;
  tri.moveTo(c + QPointF(-r * 0.3, -r * 0.48));
  tri.lineTo(c + QPointF(r * 0.52, 0));
  tri.lineTo(c + QPointF(-r * 0.3, r * 0.48));
  tri.closeSubpath();
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(Qt::white);
  ic.p.drawPath(tri);
}

void Pencil(const Icon& ic) {
  ic.p.save();
  // Rotating 45° about (22, 19) lays the pencil diagonally, with its tip at local (0, 11) landing
  // near (14.2, 26.8) in the lower left.
  ic.p.translate(22, 19);
  ic.p.rotate(45);
  QPainterPath body;
  body.addRect(QRectF(-3, -11, 6, 16));
  // Body, tip, lead and eraser follow in that order, each overlapping the previous at shared
  // edges.
  ic.Shape(body, kGold);
  QPainterPath tip;
  tip.moveTo(-3, 5);
  tip.lineTo(3, 5);
  tip.lineTo(0, 11);
  tip.closeSubpath();
  ic.Shape(tip, QColor(240, 214, 170));
  QPainterPath lead;
  lead.moveTo(-1.1, 8.8);
  lead.lineTo(1.1, 8.8);
  lead.lineTo(0, 11);
  lead.closeSubpath();
  ic.p.setBrush(kInk);
  ic.p.drawPath(lead);
  QPainterPath eraser;
  eraser.addRoundedRect(QRectF(-3, -14, 6, 3.5), 1, 1);
  ic.Shape(eraser, QColor(232, 120, 130));
  ic.p.restore();
}

// dx moves the whole speaker sideways; every call here passes -1.
void Speaker(const Icon& ic, double dx = 0) {
  QPainterPath body;
  body.moveTo(3 + dx, 12);
  body.lineTo(9 + dx, 12);
  body.lineTo(16 + dx, 5.5);
  body.lineTo(16 + dx, 26.5);
  body.lineTo(9 + dx, 20);
  body.lineTo(3 + dx, 20);
  body.closeSubpath();
  ic.Shape(body, kSteel, 140, 118);
}

void Waves(const Icon& ic) {
  ic.p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    // Three arcs with radii 4.5, 8.7 and 12.9 around (16, 16), each spanning 48° either side of
    // the rightward direction; Qt takes these angles in sixteenths of a degree.
    const double r = 4.5 + i * 4.2;
    // This pen width is in logical units, not device pixels, so the waves thin out along with the
    // icon.
    ic.p.setPen(QPen(QColor(46, 96, 186), 2.1, Qt::SolidLine, Qt::RoundCap));
    ic.p.drawArc(QRectF(16 - r, 16 - r, 2 * r, 2 * r), -48 * 16, 96 * 16);
  }
}

void Note(const Icon& ic) {
  QPainterPath note;
  note.addEllipse(QPointF(9, 24.5), 4.6, 3.5);
  note.addEllipse(QPointF(23, 21.5), 4.6, 3.5);
  note.addRect(QRectF(12.2, 7, 2.2, 17));
  note.addRect(QRectF(26.2, 4, 2.2, 17));
  QPainterPath beam;
  beam.moveTo(12.2, 6.5);
  beam.lineTo(28.4, 2.5);
  beam.lineTo(28.4, 7.5);
  beam.lineTo(12.2, 11.5);
  beam.closeSubpath();
  // Uniting heads, stems and beam gives one outline, so the ink pen draws no seams inside the
  // note.
  note = note.united(beam);
  ic.Shape(note, QColor(88, 84, 196));
}

// A globe with its meridians and parallels: the web.
void Globe(const Icon& ic, QPointF c, double r) {
  ic.Circle(c, r, kAlbumBlue);
  ic.p.setBrush(Qt::NoBrush);
  ic.p.setPen(QPen(QColor(228, 238, 255), ic.line * 0.9));
  // Meridian and axes are pulled in by half a device pixel so their ends stay inside the globe's
  // outline.
  ic.p.drawEllipse(c, r * 0.42, r - ic.line * 0.5);
  ic.p.drawLine(QPointF(c.x(), c.y() - r + ic.line * 0.5), QPointF(c.x(), c.y() + r - ic.line * 0.5));
  ic.p.drawLine(QPointF(c.x() - r + ic.line * 0.5, c.y()), QPointF(c.x() + r - ic.line * 0.5, c.y()));
  for (const double at : {-0.5, 0.5}) {
    // Parallels at ±r/2 reach r·√(1 − 0.25) ≈ 0.866r from the axis, where they meet the circle: r
    // = 8.5 gives about 7.36, less the half pixel.
    const double half = r * std::sqrt(1 - at * at) - ic.line * 0.5;
    ic.p.drawLine(QPointF(c.x() - half, c.y() + at * r), QPointF(c.x() + half, c.y() + at * r));
  }
}

void Screen(const Icon& ic) {
  ic.p.setPen(ic.InkPen());
  // The stand's legs go first so the monitor body covers their top ends.
  ic.p.drawLine(QPointF(16, 24), QPointF(10, 30));
  ic.p.drawLine(QPointF(16, 24), QPointF(22, 30));
  ic.Rect(QRectF(2.5, 4.5, 27, 19), QColor(90, 98, 118), 1.5);
  const QRectF inner(5, 7, 22, 14);
  DrawScene(ic.p, inner, Scene::kSunset);
}

void Folder(const Icon& ic, const QRectF& r) {
  // Back panel with a tab along the left 35% of the top, sloping down to full height at 42%.
  QPainterPath back;
  back.moveTo(r.left(), r.top() + 2);
  back.lineTo(r.left() + r.width() * 0.35, r.top() + 2);
  back.lineTo(r.left() + r.width() * 0.42, r.top() + 4.5);
  back.lineTo(r.right(), r.top() + 4.5);
  back.lineTo(r.right(), r.bottom());
  back.lineTo(r.left(), r.bottom());
  back.closeSubpath();
  ic.Shape(back, kFolder.darker(115));
  QPainterPath front;
  // The front panel starts 8 units down and is wider at its top than at its bottom, so it looks
  // tipped forward.
  front.moveTo(r.left() + 2.5, r.top() + 8);
  front.lineTo(r.right() + 1.5, r.top() + 8);
  front.lineTo(r.right(), r.bottom());
  front.lineTo(r.left(), r.bottom());
  front.closeSubpath();
  ic.Shape(front, kFolder, 135, 108);
}

void Gear(const Icon& ic) {
  QPainterPath gear;
  constexpr int kTeeth = 8;
  // Four vertices per tooth: steps 0 and 1 on the tip radius 14, steps 2 and 3 on the root radius
  // 10.6; the half-step offset centres tooth 0 on angle 0.
  for (int i = 0; i < kTeeth * 4; ++i) {
    const double a = (i - 0.5) * M_PI * 2 / (kTeeth * 4);
    const double r = (i % 4 == 0 || i % 4 == 1) ? 14.0 : 10.6;
    const QPointF q(16 + r * std::cos(a), 16 + r * std::sin(a));
    if (i == 0) {
      gear.moveTo(q);
    } else {
      gear.lineTo(q);
    }
  }
  gear.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(QPointF(16, 16), 4.2, 4.2);
  // Subtracting the hole leaves it transparent instead of painted over.
  ic.Shape(gear.subtracted(hole), kSteel, 135, 120);
}

void InfoCircle(const Icon& ic) {
  ic.Circle(QPointF(16, 16), 13, QColor(52, 110, 206));
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(Qt::white);
  ic.p.drawEllipse(QPointF(16, 9.2), 2.3, 2.3);
  ic.p.drawRoundedRect(QRectF(13.9, 13, 4.2, 11.5), 1.2, 1.2);
}

void Floppy(const Icon& ic) {
  QPainterPath body;
  body.moveTo(4, 3.5);
  body.lineTo(24, 3.5);
  body.lineTo(28.5, 8);
  body.lineTo(28.5, 28.5);
  body.lineTo(4, 28.5);
  body.closeSubpath();
  ic.Shape(body, QColor(56, 76, 136));
  ic.Rect(QRectF(9, 3.5, 14, 9), QColor(196, 204, 216), 0.5);
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(QColor(60, 70, 96));
  ic.p.drawRect(QRectF(17.5, 5, 3, 6));
  ic.Rect(QRectF(7.5, 17, 17.5, 11.5), kPaper, 0.5);
}

void Trash(const Icon& ic) {
  QPainterPath can;
  can.moveTo(6.5, 9);
  can.lineTo(25.5, 9);
  can.lineTo(23.5, 29);
  can.lineTo(8.5, 29);
  can.closeSubpath();
  ic.Shape(can, kSteel, 140, 118);
  ic.p.setPen(QPen(QColor(70, 82, 108), ic.line * 1.2));
  // Three ribs whose lower ends lean towards x = 16 by a tenth of their offset: the rib at x = 12
  // ends at 12.4.
  for (double x : {12.0, 16.0, 20.0}) ic.p.drawLine(QPointF(x, 12.5), QPointF(x - (x - 16) * 0.1, 26));
  // Lid and handle last, so they overlap the can's top edge.
  ic.Rect(QRectF(4.5, 5.5, 23, 3.5), kSteel, 1.0);
  ic.Rect(QRectF(12.5, 2.5, 7, 3), kSteel, 1.0);
}

void Sheet(const Icon& ic) {
  QPainterPath sheet;
  sheet.moveTo(6, 2.5);
  sheet.lineTo(20, 2.5);
  sheet.lineTo(26.5, 9);
  sheet.lineTo(26.5, 29.5);
  sheet.lineTo(6, 29.5);
  sheet.closeSubpath();
  ic.Shape(sheet, kPaper, 104, 106);
  QPainterPath fold;
  fold.moveTo(20, 2.5);
  fold.lineTo(20, 9);
  fold.lineTo(26.5, 9);
  ic.p.setBrush(QColor(220, 222, 228));
  ic.p.drawPath(fold);
  ic.p.setPen(QPen(QColor(90, 120, 180), 2.0, Qt::SolidLine, Qt::FlatCap));
  // The last of the three text lines is shorter, ending at 18 instead of 23.
  for (double y : {13.0, 17.5, 22.0}) ic.p.drawLine(QPointF(10, y), QPointF(y > 20 ? 18 : 23, y));
}

void Check(const Icon& ic) {
  QPainterPath check;
  check.moveTo(3, 17);
  check.lineTo(8, 12);
  check.lineTo(13, 17);
  check.lineTo(25, 4);
  check.lineTo(30, 9);
  check.lineTo(13, 27);
  check.closeSubpath();
  ic.Shape(check, kGreen, 140, 112);
}

void Cross(const Icon& ic) {
  const double k = 3.6;
  // A rotated plus built from two bars.
  QPainterPath a;
  // A 26 × 7.2 bar centred on the origin, rotated ±45° about (16, 16) and united so the crossing
  // has no inner outline.
  a.addRoundedRect(QRectF(-13, -k, 26, 2 * k), 1.5, 1.5);
  QTransform t1;
  t1.translate(16, 16);
  t1.rotate(45);
  QTransform t2;
  t2.translate(16, 16);
  t2.rotate(-45);
  ic.Shape(t1.map(a).united(t2.map(a)), kRed, 135, 112);
}

void Arrow(const Icon& ic, bool right, QColor colour, const QRectF& box) {
  QPainterPath arrow;
  const double cy = box.center().y();
  const double h = box.height();
  // Shaft 36% of the box height, head from 55% of the width to the right edge.
  arrow.moveTo(box.left(), cy - h * 0.18);
  arrow.lineTo(box.left() + box.width() * 0.55, cy - h * 0.18);
  arrow.lineTo(box.left() + box.width() * 0.55, box.top());
  arrow.lineTo(box.right(), cy);
  arrow.lineTo(box.left() + box.width() * 0.55, box.bottom());
  arrow.lineTo(box.left() + box.width() * 0.55, cy + h * 0.18);
  arrow.lineTo(box.left(), cy + h * 0.18);
  arrow.closeSubpath();
  if (!right) {
    QTransform mirror;
    // Mirrors about the box's vertical centre line: x maps to left + right − x.
    mirror.translate(box.left() + box.right(), 0);
    mirror.scale(-1, 1);
    arrow = mirror.map(arrow);
  }
  ic.Shape(arrow, colour, 145, 112);
}

void StepButton(const Icon& ic, bool right) {
  ic.Circle(QPointF(16, 16), 13.5, QColor(52, 110, 206));
  QPainterPath chevron;
  // s flips the chevron: +1 points it right, −1 left.
  const double s = right ? 1 : -1;
  chevron.moveTo(16 - s * 4.5, 8);
  chevron.lineTo(16 + s * 5.5, 16);
  chevron.lineTo(16 - s * 4.5, 24);
  ic.p.setBrush(Qt::NoBrush);
  ic.p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  ic.p.drawPath(chevron);
}

void Calendar(const Icon& ic) {
  ic.Rect(QRectF(3.5, 5.5, 25, 23), kPaper, 2);
  QPainterPath top;
  top.addRoundedRect(QRectF(3.5, 5.5, 25, 7), 2, 2);
  ic.Shape(top, kRed, 130, 110);
  ic.p.setPen(Qt::NoPen);
  ic.p.setBrush(QColor(90, 110, 150));
  // A 3 × 4 grid of day cells; the cell in row 1, column 2 is then painted red over its grey one.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) ic.p.drawRect(QRectF(7 + c * 5.2, 15 + r * 4.4, 3, 2.6));
  ic.p.setBrush(kRed);
  ic.p.drawRect(QRectF(7 + 2 * 5.2, 15 + 4.4, 3, 2.6));
  // Binder rings drawn last, reaching above the red header.
  ic.Rect(QRectF(9, 2.5, 2.5, 6), kSteel, 1);
  ic.Rect(QRectF(20.5, 2.5, 2.5, 6), kSteel, 1);
}

void ScrollTriangle(const Icon& ic, bool right) {
  QPainterPath tri;
  if (right) {
    tri.moveTo(10, 6);
    tri.lineTo(22, 16);
    tri.lineTo(10, 26);
  } else {
    tri.moveTo(22, 6);
    tri.lineTo(10, 16);
    tri.lineTo(22, 26);
  }
  tri.closeSubpath();
  ic.Shape(tri, QColor(52, 100, 190), 145, 112);
}

void FontGlyphs(const Icon& ic) {
  QFont serif("DejaVu Serif", 10, QFont::Bold);
  serif.setPixelSize(27);
  QPainterPath big;
  // Glyphs are added as outlines, so they get the same shading and ink outline as every other
  // shape; their exact form depends on the font found on the system.
  big.addText(QPointF(0.5, 26), serif, QString::fromUtf8("А"));
  QFont small = serif;
  small.setPixelSize(18);
  QPainterPath little;
  little.addText(QPointF(17.5, 26), small, QString::fromUtf8("а"));
  ic.Shape(big.united(little), QColor(44, 70, 140), 150, 110);
  ic.p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
  ic.p.drawLine(QPointF(3, 29.5), QPointF(29, 29.5));
}

// The program's own mark: a blue album with a photo on its cover and a print tucked in behind.
void KadrionMark(const Icon& ic, bool detailed) {
  QPainter& p = ic.p;
  // The tucked-in print is drawn first so the album covers its lower part.
  if (detailed) {
    p.save();
    p.translate(21.5, 11);
    p.rotate(14);
    const QRectF print(-8.5, -9, 17, 19);
    ic.Rect(print, kPaper, 0.6);
    DrawScene(p, print.adjusted(1.6, 1.6, -1.6, -4), Scene::kSunset);
    p.restore();
  }
  // The simple form used at 16 pixels has a larger album and no print behind it, leaving more
  // pixels for the cover.
  const QRectF r = detailed ? QRectF(3.5, 7.5, 21, 22) : QRectF(4, 3.5, 22, 25);
  ic.Rect(r.adjusted(2.5, 1.5, 2, 1.5), QColor(244, 238, 220), 2);
  ic.Rect(r, kAlbumBlue, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 36, 80, 110));
  p.drawRect(QRectF(r.left() + 3, r.top() + 0.6, 1.1, r.height() - 1.2));
  if (detailed) {
    p.setBrush(kGold);
    for (const QPointF c : {r.topRight() + QPointF(-0.6, 0.6), r.bottomRight() + QPointF(-0.6, -0.6)}) {
      QPainterPath corner;
      corner.moveTo(c);
      corner.lineTo(c + QPointF(-4, 0));
      // A right-angled corner triangle pointing into the cover: downward from the top corner,
      // upward from the bottom one.
      corner.lineTo(c + QPointF(0, c.y() < r.center().y() ? 4 : -4));
      corner.closeSubpath();
      p.setPen(QPen(QColor(150, 110, 40), ic.line * 0.8));
      p.drawPath(corner);
    }
  }
  const QRectF photo(r.left() + 6.5, r.top() + 4.5, r.width() - 10, r.height() * 0.5);
  PictureFrame(ic, photo, Scene::kMountains);
  if (detailed) {
    p.setPen(QPen(QColor(236, 196, 110), ic.line * 1.5));
    p.drawLine(QPointF(photo.left() + 2, r.bottom() - 4.5), QPointF(photo.right() - 2, r.bottom() - 4.5));
  }
}

using IconDraw = std::function<void(const Icon&)>;

// Renders a drawing made for a `logical_w` x 32 grid at `width` x `height` pixels.
QImage RenderIcon(int width, int height, double logical_w, const IconDraw& draw) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fits the logical_w × 32 grid into the image and centres it: 16 × 16 gives scale 0.5, and a 20
  // × 32 image on a 20-unit grid gives 1.
  const double scale = std::min(width / logical_w, height / 32.0);
  p.translate((width - logical_w * scale) / 2, (height - 32 * scale) / 2);
  p.scale(scale, scale);
  // line = 1 / scale is one device pixel in grid units: 2 at 16 pixels, 1 at 32, 0.5 at 64.
  const Icon ic{p, 1.0 / scale};
  draw(ic);
  p.end();
  // Converted out of the premultiplied painting format before saving.
  return image.convertToFormat(QImage::Format_ARGB32);
}

// ---------------------------------------------------------------------------------------------
// About picture: 425 x 282, drawn for the default colour scheme.

QImage About() {
  constexpr int kW = 425, kH = 282;
  QImage image(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Vertical fade: y = 0 gives (224, 234, 250), the bottom about (194, 212, 244), blue
      // changing least; the same grain is added to every channel.
      const double t = static_cast<double>(y) / kH;
      const double grain = 1.6 * Noise(x, y, 71) + 2.5 * PeriodicNoise(x, y, 425, 9, 72);
      image.setPixel(
          x, y, qRgb(Clamp(224 - 30 * t + grain), Clamp(234 - 22 * t + grain), Clamp(250 - 6 * t + grain)));
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Prints on the left; a quiet footer band under the close button.
  QLinearGradient footer(0, 236, 0, kH);
  footer.setColorAt(0, QColor(176, 198, 236));
  footer.setColorAt(1, QColor(150, 176, 224));
  p.fillRect(QRectF(0, 236, kW, kH - 236), footer);
  p.setPen(QPen(QColor(226, 200, 140), 1.0));
  // At y = 235.5 a 1-unit pen covers exactly pixel row 235, just above the footer.
  p.drawLine(QPointF(0, 235.5), QPointF(kW, 235.5));
  // Two overlapping prints on the left, the mountains one in front.
  DrawPrint(p, QPointF(72, 102), 92, 102, -10, Scene::kSunset);
  DrawPrint(p, QPointF(102, 122), 92, 102, 7, Scene::kMountains);

  QFont title("DejaVu Serif", 10, QFont::Bold);
  title.setPixelSize(36);
  DrawTitle(p, QRectF(170, 22, kW - 175, 50), QString::fromUtf8("Кадрион"), title, QColor(28, 48, 104),
            QColor(255, 255, 255, 160));
  QFont text("DejaVu Sans", 10);
  text.setPixelSize(13);
  p.setFont(text);
  p.setPen(QColor(40, 56, 96));
  p.drawText(QRectF(170, 72, kW - 175, 20), Qt::AlignCenter, QString::fromUtf8("Версия 3.0"));
  p.setPen(QPen(QColor(150, 120, 60), 1.0));
  p.drawLine(QPointF(245, 98), QPointF(345, 98));
  p.setPen(QColor(40, 56, 96));
  p.drawText(QRectF(170, 106, kW - 175, 60), Qt::AlignCenter | Qt::TextWordWrap,
             QString::fromUtf8("Хранитель фотоальбомов:\nснимки, подписи, звуки и музыка\nв одном месте"));
  QFont note = text;
  note.setPixelSize(11);
  p.setFont(note);
  p.setPen(QColor(70, 86, 126));
  p.drawText(QRectF(170, 168, kW - 175, 20), Qt::AlignCenter,
             QString::fromUtf8("Свободная программа для Linux"));
  // The mail link area of the about window lies over (96, 200), 273 x 25.
  const QRectF link(96, 200, 273, 25);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  // Translucent panel, then a border inset by half a pixel so the 1-unit line lands on whole
  // pixels.
  p.drawRoundedRect(link, 6, 6);
  p.setPen(QPen(QColor(150, 170, 210), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(link.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QFont mail("DejaVu Sans", 10, QFont::Bold);
  mail.setPixelSize(13);
  mail.setUnderline(true);
  p.setFont(mail);
  p.setPen(QColor(0, 0, 128));
  p.drawText(link, Qt::AlignCenter, QString::fromUtf8("Написать разработчикам"));
  p.end();
  // RGB888 drops the alpha byte, which this opaque picture does not need.
  return image.convertToFormat(QImage::Format_RGB888);
}

// main writes these bytes unchanged to nextversion.htm; the page declares UTF-8 itself.
const char kNextVersionHtml[] = R"(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>Дальнейшие разработки</title>
</head>
<body style="background-color: #eef3fc; color: #1e2e56; font-family: 'DejaVu Sans', sans-serif; margin: 14px;">
<h2 style="color: #1e3a7a; font-family: 'DejaVu Serif', serif; margin-bottom: 4px;">Кадрион: что будет дальше</h2>
<p style="color: #4a5a80; margin-top: 0;">Мы продолжаем работу. В следующих версиях программы появятся:</p>
<ul style="margin-top: 6px;">
<li style="margin-bottom: 5px;"><b>Поиск</b> по подписям, датам и описаниям снимков во всех альбомах сразу.</li>
<li style="margin-bottom: 5px;"><b>Перетаскивание</b> снимков мышью, чтобы менять их порядок в альбоме.</li>
<li style="margin-bottom: 5px;"><b>Поворот</b> снимков на 90 градусов прямо в просмотре.</li>
<li style="margin-bottom: 5px;"><b>Печать</b> страниц альбома с подписями под снимками.</li>
<li style="margin-bottom: 5px;"><b>Переходы</b> между снимками в слайд-шоу: плавное появление и сдвиг.</li>
<li style="margin-bottom: 5px;"><b>Новые форматы</b>: PNG и TIFF наряду с BMP, JPEG и GIF.</li>
<li style="margin-bottom: 5px;"><b>Экспорт альбома</b> в виде веб-страницы для показа друзьям.</li>
<li style="margin-bottom: 5px;"><b>Справка</b> по всем возможностям программы.</li>
</ul>
<p style="color: #4a5a80;">Пожелания и замечания присылайте разработчикам: адрес есть в окне
<i>«О программе»</i>.</p>
</body>
</html>
)";

// ---------------------------------------------------------------------------------------------

struct Output {
  // Folder every file name is resolved against.
  QDir dir;
  // Cleared by any failed write and never set back, so main's exit code tells whether every file
  // was written.
  bool ok = true;

  // SavePng comes first in the && so the file is still written after an earlier failure.
  void Png(const QString& name, const QImage& image) { ok = SavePng(image, dir.filePath(name)) && ok; }
  // A picture of the interface at 1x as `name` and at 2x beside it as `name@2x`, which Qt picks on a
  // screen of a higher density. The 2x one is drawn anew, with lines one device pixel wide.
  void Twins(const QString& name, const std::function<QImage(int scale)>& draw) {
    // Draws each scale separately; the 2x name is made by replacing ".png" with "@2x.png".
    Png(name, draw(1));
    Png(QString(name).replace(QLatin1String(".png"), QLatin1String("@2x.png")), draw(2));
  }
  void Icons(const QString& name, int width, int height, double logical_w, const IconDraw& draw) {
    // Width and height are multiplied by the scale while logical_w stays, so the 2x icon is the
    // same drawing at twice the pixels.
    Twins(name, [&](int scale) { return RenderIcon(width * scale, height * scale, logical_w, draw); });
  }
  void Icon32(const QString& name, const IconDraw& draw) { Icons(name, 32, 32, 32, draw); }
  // Square icons on the standard 32-unit grid at any pixel size.
  void Icon(const QString& name, int size, const IconDraw& draw) { Icons(name, size, size, 32, draw); }
};

bool WriteCover(const QString& path) {
  const QImage cover = Cover();
  // Tries qualities from 95 down and keeps the first whose stream can be padded to exactly
  // kCoverFileSize; PadJpeg refuses streams that are too big or 1 to 3 bytes short, so those
  // qualities are skipped.
  for (int quality = 95; quality >= 40; --quality) {
    const QByteArray padded = PadJpeg(EncodeJpeg(cover, quality), kCoverFileSize);
    if (padded.isEmpty()) continue;
    QImage decoded;
    // Decodes the padded bytes to check that the inserted comment segments left a readable JPEG of
    // the right size; a failure here ends the search instead of trying a lower quality.
    if (!decoded.loadFromData(padded, "JPEG") || decoded.size() != cover.size()) {
      std::fprintf(stderr, "the padded cover does not decode\n");
      return false;
    }
    std::printf("obl.jpg: quality %d\n", quality);
    return WriteBytes(padded, path);
  }
  std::fprintf(stderr, "the cover does not fit into %d bytes\n", kCoverFileSize);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Picks the offscreen platform unless one is set, before QGuiApplication starts, so the tool
  // runs without a display; the application object is needed for fonts and text painting.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Exit code 2 for bad usage, 1 for a folder or file that could not be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_artwork OUTPUT_FOLDER\n");
    return 2;
  }
  Output out{QDir(QString::fromLocal8Bit(argv[1]))};
  // Creates the folder along with any missing parents.
  if (!out.dir.exists() && !QDir().mkpath(out.dir.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  out.Png("sheet.png", SheetTexture());
  out.Png("toolbar.png", ToolbarTexture());
  out.Png("caption.png", CaptionTexture());
  out.Png("dialog.png", DialogTexture());
  out.Twins("splash.png", Splash);
  out.Png("about_picture.png", About());
  // Same accumulation as Output::Png: the cover is written even if an earlier file failed.
  out.ok = WriteCover(out.dir.filePath("obl.jpg")) && out.ok;

  for (const int scale : {1, 2}) {
    // Each scale is drawn anew and saved both as JPEG and as GIF.
    const QImage cant_open = CantOpen(scale);
    const QString name = scale == 1 ? QStringLiteral("cant_open") : QStringLiteral("cant_open@2x");
    out.ok = WriteBytes(EncodeJpeg(cant_open, 92), out.dir.filePath(name + ".jpg")) && out.ok;
    const QByteArray gif = EncodeGif(cant_open);
    // Our own encoder: read the file back and insist on the very pixels that went in.
    QImage decoded;
    // Compares both sides in RGB32, so only pixel values count, not formats; a mismatch marks the
    // run failed, but the GIF is still written.
    if (!decoded.loadFromData(gif, "GIF") ||
        decoded.convertToFormat(QImage::Format_RGB32) != cant_open.convertToFormat(QImage::Format_RGB32)) {
      std::fprintf(stderr, "%s.gif does not decode to its picture\n", qPrintable(name));
      out.ok = false;
    }
    out.ok = WriteBytes(gif, out.dir.filePath(name + ".gif")) && out.ok;
  }

  // Toolbar of the main window.
  const QRectF album_box(5, 4, 19, 23);
  // add_album and delete_album share album_box so their albums line up; rename_album moves its
  // album 2 units left to make room for the pencil.
  out.Icon32("add_album.png", [&](const Icon& ic) {
    Album(ic, album_box, true);
    PlusBadge(ic);
  });
  out.Icon32("rename_album.png", [&](const Icon& ic) {
    Album(ic, QRectF(3, 4, 19, 23), true);
    Pencil(ic);
  });
  out.Icon32("delete_album.png", [&](const Icon& ic) {
    Album(ic, album_box, true);
    CrossBadge(ic);
  });
  out.Icon32("sound_on.png", [](const Icon& ic) {
    Speaker(ic, -1);
    Waves(ic);
  });
  out.Icon32("sound_off.png", [](const Icon& ic) {
    Speaker(ic, -1);
    CrossBadge(ic, {24, 20}, 6);
  });
  out.Icon32("cover.png", [&](const Icon& ic) { Album(ic, QRectF(5, 3, 21, 25), true, true); });
  out.Icon32("background.png", [](const Icon& ic) {
    ic.Rect(QRectF(2.5, 5.5, 27, 21), QColor(196, 150, 84), 1.0);
    const QRectF inner(5.5, 8.5, 21, 15);
    DrawScene(ic.p, inner, Scene::kMeadow);
    ic.p.setBrush(Qt::NoBrush);
    ic.p.setPen(ic.InkPen(0.8));
    ic.p.drawRect(inner);
  });
  out.Icon32("music.png", [](const Icon& ic) { Note(ic); });
  out.Icon32("slide_show.png", [](const Icon& ic) {
    Screen(ic);
    PlayBadge(ic, {24.5, 23.5}, 6.2);
  });
  out.Icon32("add_pictures.png", [](const Icon& ic) {
    Folder(ic, QRectF(2.5, 8, 24, 19));
    ic.p.save();
    ic.p.translate(13, 12);
    ic.p.rotate(-8);
    PictureFrame(ic, QRectF(-8, -8, 15, 12), Scene::kMeadow);
    ic.p.restore();
    PlusBadge(ic, {24.5, 24}, 6.2);
  });
  // A 48 × 32 icon on a 48-unit grid: album and arrow first, then the folder after shifting the
  // painter 29.5 units right.
  out.Icons("export.png", 48, 32, 48, [](const Icon& ic) {
    Album(ic, QRectF(2, 5, 16, 21), true);
    Arrow(ic, true, kGreen, QRectF(19.5, 10, 11, 12));
    ic.p.translate(29.5, 0);
    Folder(ic, QRectF(0.5, 8, 16, 17));
  });
  out.Icon32("web_album.png", [](const Icon& ic) {
    PictureFrame(ic, QRectF(2.5, 3.5, 21, 17), Scene::kMeadow);
    Globe(ic, {21.5, 21.5}, 8.5);
  });
  out.Icon32("settings.png", [](const Icon& ic) { Gear(ic); });
  out.Icon32("about.png", [](const Icon& ic) { InfoCircle(ic); });

  // Picture menu.
  out.Icon("menu_sound.png", 16, [](const Icon& ic) {
    Speaker(ic, -1);
    Waves(ic);
  });
  // Menu icons render a 32-unit drawing at 16 pixels, so each logical unit is half a device pixel;
  // InkPen still keeps outlines one device pixel wide.
  out.Icon("menu_cover.png", 16, [](const Icon& ic) { Album(ic, QRectF(4, 2.5, 22, 26), true, true); });
  out.Icon("menu_background.png", 16, [](const Icon& ic) {
    ic.Rect(QRectF(1.5, 4.5, 29, 23), QColor(196, 150, 84), 1.0);
    const QRectF inner(5.5, 8.5, 21, 15);
    DrawScene(ic.p, inner, Scene::kMeadow);
  });
  out.Icon("menu_floppy.png", 16, [](const Icon& ic) { Floppy(ic); });
  out.Icon("menu_remove.png", 16, [](const Icon& ic) {
    PictureFrame(ic, QRectF(1.5, 3.5, 24, 20));
    MinusBadge(ic, {23, 23}, 8);
  });
  out.Icon("menu_delete_file.png", 16, [](const Icon& ic) { Trash(ic); });
  out.Icon("menu_properties.png", 16, [](const Icon& ic) { Sheet(ic); });

  // Settings dialog.
  out.Icon("font.png", 24, [](const Icon& ic) { FontGlyphs(ic); });
  out.Icon("choose_cover.png", 24, [](const Icon& ic) {
    Album(ic, QRectF(3, 2.5, 20, 24), true, true);
    Folder(ic, QRectF(15, 17, 15, 12));
  });
  out.Icon("apply.png", 24, [](const Icon& ic) { Check(ic); });
  out.Icon("cancel.png", 24, [](const Icon& ic) { Cross(ic); });

  // Viewer tool bar, and the caption panels' date and text-scroll buttons (main window and viewer).
  out.Icon32("viewer_prev.png", [](const Icon& ic) { StepButton(ic, false); });
  out.Icon32("viewer_next.png", [](const Icon& ic) { StepButton(ic, true); });
  out.Icon32("viewer_slide_show.png", [](const Icon& ic) {
    Screen(ic);
    PlayBadge(ic, {24.5, 23.5}, 6.2);
  });
  out.Icon32("viewer_sound_on.png", [](const Icon& ic) {
    Speaker(ic, -1);
    Waves(ic);
  });
  out.Icon32("viewer_sound_off.png", [](const Icon& ic) {
    Speaker(ic, -1);
    CrossBadge(ic, {24, 20}, 6);
  });
  out.Icon("date.png", 16, [](const Icon& ic) { Calendar(ic); });
  // 10 × 16 pixels on a 20-unit grid (scale 0.5): the triangle spans x 10 to 22 of the 32 grid,
  // and the shift by −6 puts it at 4 to 16, centred on the 20-unit width.
  out.Icons("scroll_left.png", 10, 16, 20, [](const Icon& ic) {
    ic.p.translate(-6, 0);
    ScrollTriangle(ic, false);
  });
  out.Icons("scroll_right.png", 10, 16, 20, [](const Icon& ic) {
    ic.p.translate(-6, 0);
    ScrollTriangle(ic, true);
  });

  // Program icon (window, tray), and the desktop's icon set: every size of the icon theme, the
  // doubled ones for its @2 folders of high-density screens among them. The smallest has less detail.
  out.Png("kadrion.png", RenderIcon(256, 256, 32, [](const Icon& ic) { KadrionMark(ic, true); }));
  // The loop adds every theme size next to the 256-pixel kadrion.png; only the 16-pixel one gets
  // the simple mark.
  for (const int size : {16, 24, 32, 48, 64, 96, 128, 512}) {
    out.Png(QStringLiteral("kadrion_%1.png").arg(size),
            RenderIcon(size, size, 32, [size](const Icon& ic) { KadrionMark(ic, size > 16); }));
  }

  {
    QFile html(out.dir.filePath("nextversion.htm"));
    // html.write(const char*) writes up to the terminating zero; a failed open or write marks the
    // run failed without printing a message.
    if (!html.open(QIODevice::WriteOnly) || html.write(kNextVersionHtml) < 0) out.ok = false;
  }
  return out.ok ? 0 : 1;
}
