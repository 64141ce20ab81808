/*
 * Exercises the picture decoder end to end on files written into one temporary directory. JPEG,
 * BMP and GIF bytes built by the fixture helpers, often patched or cut short, are decoded with
 * DecodePicture, probed with ProbePictureSize or ReadFileFacts, or read ahead with ReadPicture and
 * then decoded with DecodeRead. Checks cover kind detection by name, DCT scaling to the smallest
 * M/8 that covers a wanted size, colour spaces and ICC profiles, EXIF orientation and camera
 * previews, size, memory and scan limits, cancellation, and the failure reason each bad file
 * reports. Local helpers compare colours within a tolerance and turn failures into check messages.
 */
#include "picture/picture_decoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "picture/exif_orientation.h"
#include "picture/fixtures.h"
// After jpeglib.h (in fixtures.h), for libjpeg's message numbers.
#include <jerror.h>

using namespace kadrion;
using namespace kadrion::test;

// Lets PictureKind be a QTest data column in kindOf_data; addColumn and QFETCH need the type known
// to the meta-type system.
Q_DECLARE_METATYPE(kadrion::PictureKind)

namespace {

// Colours that survive JPEG compression well enough to be told apart.
const QRgb kRed = qRgb(230, 20, 20);
const QRgb kGreen = qRgb(20, 200, 40);
const QRgb kBlue = qRgb(20, 30, 220);
const QRgb kYellow = qRgb(240, 230, 30);

// The right and lower quadrants take width - width / 2 and height - height / 2, so odd sizes are
// fully covered: 37 x 21 gives columns of 18 and 19 and bands of 10 and 11.
QImage Quadrants(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, QColor(kRed));
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(kGreen));
  painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(kBlue));
  painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(kYellow));
  return image;
}

// True when red, green and blue each differ by at most tolerance; alpha is never compared, so
// callers check it separately where it matters.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Hexadecimal of the whole QRgb, alpha byte included, for failure messages.
QString Hex(QRgb rgb) { return QString::number(rgb, 16); }

// The failure's reason and numbers, for a failed check's message.
QString Why(const PictureFailure& failure) {
  // Prints every numeric field whatever the reason, so one message format serves all failures.
  return QStringLiteral("reason %1 (%2 x %3, limit %4, errno %5, libjpeg %6)")
      .arg(int(failure.reason))
      .arg(failure.width)
      .arg(failure.height)
      .arg(failure.limit)
      .arg(failure.system_error)
      .arg(failure.decoder_code);
}
QString Why(const DecodeResult& result) { return Why(result.failure); }

}  // namespace

// Every slot writes into dir_, so a name used by several rows, such as colour.jpg or damaged.jpg,
// is overwritten by each row before it is decoded.
class PictureDecoderTest : public QObject {
  Q_OBJECT

 private:
  // One directory for the whole run; QTemporaryDir removes it and its files when the test object
  // goes.
  QTemporaryDir dir_;
  QString big_jpeg_;  // 4000 x 3000, four coloured quadrants

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Stops the whole run with qFatal rather than failing one check, since every later check would
  // read a missing file; returns the path so writing and decoding fit in one expression.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Path(name);
    if (!WriteFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Written once for all dctScale rows; 4000 x 3000 divides by 8 exactly, so every M/8 output
    // has whole sides.
    big_jpeg_ = Write("big.jpg", EncodeJpeg(Quadrants(4000, 3000), {.quality = 80}));
  }

  // KindOf decides from the end of the path without regard to case: photojpg with no dot is still
  // a JPEG, while .peg, .jpg.bak, .psd and an empty path are unknown.
  void kindOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<PictureKind>("kind");
    QTest::newRow("jpg") << "/a/b.jpg" << PictureKind::kJpeg;
    QTest::newRow("JPG") << "/a/B.JPG" << PictureKind::kJpeg;
    QTest::newRow("mixed case") << "/a/b.jPg" << PictureKind::kJpeg;
    QTest::newRow("jpeg") << "/a/b.jpeg" << PictureKind::kJpeg;
    QTest::newRow("JPE") << "/a/b.JPE" << PictureKind::kJpeg;
    QTest::newRow("no dot, last three characters") << "/a/photojpg" << PictureKind::kJpeg;
    QTest::newRow("bmp") << "/a/b.bmp" << PictureKind::kBmp;
    QTest::newRow("gif lower case") << "/a/b.gif" << PictureKind::kGif;
    // A non-ASCII path with an upper-case extension maps like any other.
    QTest::newRow("Cyrillic name") << QString::fromUtf8("/а/снимок.GIF") << PictureKind::kGif;
    QTest::newRow("png") << "/a/b.png" << PictureKind::kPng;
    QTest::newRow("HEIC") << "/a/IMG_0001.HEIC" << PictureKind::kHeic;
    QTest::newRow("psd") << "/a/b.psd" << PictureKind::kUnknown;
    QTest::newRow("jpg then more") << "/a/b.jpg.bak" << PictureKind::kUnknown;
    QTest::newRow("peg without jpeg") << "/a/b.peg" << PictureKind::kUnknown;
    QTest::newRow("Obl.dat") << "/a/Obl.dat" << PictureKind::kUnknown;
    QTest::newRow("empty") << "" << PictureKind::kUnknown;
  }
  void kindOf() {
    QFETCH(QString, path);
    QFETCH(PictureKind, kind);
    QCOMPARE(KindOf(path), kind);
  }

  // The smallest scale M/8 whose output covers the wanted size in both directions.
  void dctScale_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("decoded");
    // From 4000 x 3000, scale M/8 gives 500M x 375M: 1/8 is 500 x 375 and covers anything up to
    // that, while 501 columns or 376 rows need 2/8, 1000 x 750.
    QTest::newRow("1/8 exactly") << QSize(100, 75) << QSize(500, 375);
    QTest::newRow("1/8 covers a tiny size") << QSize(1, 1) << QSize(500, 375);
    QTest::newRow("1/8 at its edge") << QSize(500, 375) << QSize(500, 375);
    QTest::newRow("2/8: one column more than 1/8 gives") << QSize(501, 1) << QSize(1000, 750);
    QTest::newRow("2/8: one row more than 1/8 gives") << QSize(1, 376) << QSize(1000, 750);
    QTest::newRow("2/8") << QSize(600, 450) << QSize(1000, 750);
    QTest::newRow("3/8") << QSize(1500, 1125) << QSize(1500, 1125);
    // 1501 columns exceed 3/8's 1500, so 4/8 is chosen although one row would do.
    QTest::newRow("4/8") << QSize(1501, 1) << QSize(2000, 1500);
    QTest::newRow("5/8") << QSize(2400, 1800) << QSize(2500, 1875);
    // 2501 x 1876 exceeds 5/8's 2500 x 1875 in both directions, so 6/8 follows.
    QTest::newRow("6/8") << QSize(2501, 1876) << QSize(3000, 2250);
    QTest::newRow("7/8") << QSize(3001, 100) << QSize(3500, 2625);
    QTest::newRow("8/8") << QSize(3501, 2626) << QSize(4000, 3000);
    // A wanted size beyond the picture stops at 8/8; output is never enlarged.
    QTest::newRow("larger than the picture: never enlarged") << QSize(8000, 6000) << QSize(4000, 3000);
    // 10 x 1200: 3/8 gives a height of 1125, short of 1200, so 4/8 (2000 x 1500) is the first that
    // covers it although the width needed only 1/8.
    QTest::newRow("other proportions: height decides") << QSize(10, 1200) << QSize(2000, 1500);
    // An invalid or zero wanted size means no scaling, the full 4000 x 3000.
    QTest::newRow("invalid wanted size: full") << QSize() << QSize(4000, 3000);
    QTest::newRow("empty wanted size: full") << QSize(0, 0) << QSize(4000, 3000);
  }
  // Each row decodes the shared file and checks the size chosen, the pixel format, and that each
  // quadrant's colour and opaque alpha survive the scaling.
  void dctScale() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, decoded);
    const DecodeResult result = DecodePicture(big_jpeg_, wanted);
    // Why(result) puts the failure's reason and numbers into the message when the decode fails.
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QVERIFY(!result.damaged());
    QCOMPARE(result.natural_size, QSize(4000, 3000));
    QCOMPARE(result.image.size(), decoded);
    QCOMPARE(result.image.format(), QImage::Format_RGB32);
    const int w = decoded.width(), h = decoded.height();
    const QRgb expected[4] = {kRed, kGreen, kBlue, kYellow};
    // The quarter points fall in the middle of each quadrant; at 500 x 375 they are (125, 93),
    // (375, 93), (125, 281) and (375, 281).
    const QPoint centres[4] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
      const QRgb got = result.image.pixel(centres[i]);
      QVERIFY2(Near(got, expected[i], 12), qPrintable(Hex(got)));
      // Format_RGB32 requires an opaque fourth byte; libjpeg must have written 0xFF there.
      const auto* line = reinterpret_cast<const QRgb*>(result.image.constScanLine(centres[i].y()));
      // The alpha comes from the word read through the scan line, not from pixel(), so the byte
      // checked is the one stored in the buffer.
      QCOMPARE(qAlpha(line[centres[i].x()]), 255);
    }
  }

  // Sizes that do not divide by 8 round up, as libjpeg does.
  void dctScaleOddSize_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("decoded");
    // From 1001 x 751: 1/8 gives ceil(125.125) = 126 by ceil(93.875) = 94; 2/8 gives ceil(250.25)
    // = 251 by ceil(187.75) = 188; 8/8 is the size itself.
    QTest::newRow("1/8") << QSize(126, 94) << QSize(126, 94);
    QTest::newRow("2/8") << QSize(127, 94) << QSize(251, 188);
    QTest::newRow("8/8") << QSize(1001, 751) << QSize(1001, 751);
  }
  void dctScaleOddSize() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, decoded);
    const QString path = Path("odd.jpg");
    // Written by the first row only; later rows reuse the file, since the directory outlives the
    // rows.
    if (!QFile::exists(path)) Write("odd.jpg", EncodeJpeg(Quadrants(1001, 751)));
    const DecodeResult result = DecodePicture(path, wanted);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.natural_size, QSize(1001, 751));
    QCOMPARE(result.image.size(), decoded);
  }

  // The probe reads headers only: files whose pixel data is missing still give their size.
  void probe_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    const QByteArray jpeg = EncodeJpeg(Quadrants(321, 123));
    // 0xDA is the JPEG start-of-scan marker; FindMarker gives its offset, which must lie past the
    // start marker.
    const qsizetype sos = FindMarker(jpeg, 0xDA);
    QVERIFY(sos > 0);
    // The scan header's length is the big-endian pair after the marker and counts its own two
    // bytes, so left(sos + 2 + sos_length) ends right after the header, before any coded pixels.
    const int sos_length =
        (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    QTest::newRow("jpeg") << "p.jpg" << jpeg << QSize(321, 123);
    QTest::newRow("jpeg ending after its scan header")
        << "p2.jpg" << jpeg.left(sos + 2 + sos_length) << QSize(321, 123);
    QTest::newRow("jpeg named .jpeg") << "p3.jpeg" << jpeg << QSize(321, 123);
    QTest::newRow("progressive jpeg")
        << "p4.jpg" << EncodeJpeg(Quadrants(77, 99), {.progressive = true}) << QSize(77, 99);
    // A BMP header declaring 640 x 480 with no pixel bytes after it.
    QTest::newRow("bmp headers without pixels") << "p.bmp" << BmpWithHeader(640, 480, 0) << QSize(640, 480);
    // One GIF frame of 15 palette indices fills 5 x 3.
    QTest::newRow("gif") << "p.gif" << EncodeGif(5, 3, {{std::vector<unsigned char>(15, 1)}}) << QSize(5, 3);
  }
  void probe() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    PictureFailure failure;
    // Write returns the path, so the file is written and probed in one call; failure only feeds
    // the message if nothing comes back.
    const std::optional<QSize> probed = ProbePictureSize(Write(name, bytes), &failure);
    QVERIFY2(probed.has_value(), qPrintable(Why(failure)));
    QCOMPARE(*probed, size);
  }

  void probeWithGivenKind() {
    // Obl.dat holds JPEG bytes but its name gives no kind; passing kJpeg explicitly lets both
    // probe and decode read it.
    const QString path = Write("Obl.dat", EncodeJpeg(Quadrants(40, 30)));
    PictureFailure failure;
    QVERIFY(!ProbePictureSize(path, &failure).has_value());
    QCOMPARE(failure.reason, PictureFailureReason::kUnknownType);
    // The same failure object is reused; this time the probe must succeed.
    QCOMPARE(ProbePictureSize(path, PictureKind::kJpeg, &failure), std::optional<QSize>(QSize(40, 30)));
    const DecodeResult result = DecodePicture(path, PictureKind::kJpeg);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.image.size(), QSize(40, 30));
  }

  void colourSpaces_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QRgb>("colour");
    // 16 x 8 single-channel samples, all 77, must come back as the grey qRgb(77, 77, 77).
    QTest::newRow("grayscale") << EncodeJpeg(QByteArray(16 * 8, char(77)), 16, 8, 1,
                                             {.in_space = JCS_GRAYSCALE, .file_space = JCS_GRAYSCALE})
                               << qRgb(77, 77, 77);
    QByteArray red_rgb;
    // append with an explicit length keeps the zero bytes that the plain string form would stop
    // at.
    for (int i = 0; i < 16 * 8; ++i) red_rgb.append("\xff\x00\x00", 3);
    QTest::newRow("RGB stored as RGB")
        << EncodeJpeg(red_rgb, 16, 8, 3, {.in_space = JCS_RGB, .file_space = JCS_RGB}) << qRgb(255, 0, 0);
    QTest::newRow("progressive YCbCr")
        << EncodeJpeg(red_rgb, 16, 8, 3, {.progressive = true}) << qRgb(255, 0, 0);
    // Adobe CMYK stores every channel inverted: 255 means no ink.
    QByteArray cmyk_red, cmyk_cyan, cmyk_grey, cmyk_plain_red;
    for (int i = 0; i < 16 * 8; ++i) {
      cmyk_red.append("\xff\x00\x00\xff", 4);
      cmyk_cyan.append("\x00\xff\xff\xff", 4);
      cmyk_plain_red.append("\x00\xff\xff\x00", 4);
      cmyk_grey.append("\xff\xff\xff\x80", 4);
    }
    // Source pixels and file both CMYK; the Adobe rows below differ only in their ink bytes.
    const JpegOptions cmyk{.in_space = JCS_CMYK, .file_space = JCS_CMYK};
    QTest::newRow("Adobe CMYK red") << EncodeJpeg(cmyk_red, 16, 8, 4, cmyk) << qRgb(255, 0, 0);
    QTest::newRow("Adobe CMYK cyan") << EncodeJpeg(cmyk_cyan, 16, 8, 4, cmyk) << qRgb(0, 255, 255);
    QTest::newRow("Adobe CMYK black ink only")
        << EncodeJpeg(cmyk_grey, 16, 8, 4, cmyk) << qRgb(128, 128, 128);
    // The same inverted inks, stored as YCCK, must decode to the same red.
    QTest::newRow("Adobe YCCK red") << EncodeJpeg(cmyk_red, 16, 8, 4,
                                                  {.in_space = JCS_CMYK, .file_space = JCS_YCCK})
                                    << qRgb(255, 0, 0);
    // Without the Adobe segment the channels are plain ink amounts.
    QTest::newRow("plain CMYK red") << EncodeJpeg(cmyk_plain_red, 16, 8, 4,
                                                  {.in_space = JCS_CMYK,
                                                   .file_space = JCS_CMYK,
                                                   .adobe_marker = false})
                                    << qRgb(255, 0, 0);
  }
  void colourSpaces() {
    QFETCH(QByteArray, jpeg);
    QFETCH(QRgb, colour);
    const QString path = Write("colour.jpg", jpeg);
    // Each colour is checked unscaled and at 2 x 1, exactly the 1/8 scale of 16 x 8.
    for (QSize wanted : {QSize(), QSize(2, 1)}) {
      const DecodeResult result = DecodePicture(path, wanted);
      QVERIFY2(result.ok(), qPrintable(Why(result)));
      QCOMPARE(result.natural_size, QSize(16, 8));
      QCOMPARE(result.image.size(), wanted.isValid() ? QSize(2, 1) : QSize(16, 8));
      QCOMPARE(result.image.format(), QImage::Format_RGB32);
      // Pixel (1, 0) exists in both the 16 x 8 and the 2 x 1 image.
      const QRgb got = result.image.pixel(1, 0);
      QVERIFY2(Near(got, colour, 4), qPrintable(Hex(got)));
    }
  }

  // A photo's embedded profile is applied when it is decoded: every picture comes out in sRGB. The
  // stored pixels are what a camera writes for the sRGB colour (28, 200, 60) in each space.
  void colourProfiles_data() {
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QRgb>("stored");
    QTest::addColumn<QRgb>("shown");
    // Rows with no usable profile expect the stored colour back unchanged; rows with one expect it
    // converted to true_colour.
    const QRgb adobe = qRgb(115, 199, 75);
    const QRgb true_colour = qRgb(28, 200, 60);
    QTest::newRow("none: taken as sRGB") << QByteArray() << adobe << adobe;
    QTest::newRow("sRGB") << QColorSpace(QColorSpace::SRgb).iccProfile() << true_colour << true_colour;
    QTest::newRow("Adobe RGB") << QColorSpace(QColorSpace::AdobeRgb).iccProfile() << adobe << true_colour;
    QTest::newRow("Display P3") << QColorSpace(QColorSpace::DisplayP3).iccProfile() << qRgb(94, 197, 81)
                                << true_colour;
    // Starts from a valid Adobe RGB profile, so only the two overwritten fields make it unusable.
    QByteArray garbage = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    garbage.replace(0, 4, QByteArray("\xff\xff\xff\xff", 4));  // the profile's own size
    garbage.replace(36, 4, "xxxx");                            // its signature "acsp"
    QTest::newRow("damaged: ignored") << garbage << adobe << adobe;
    // The first 100 bytes of a valid profile, too short to be read whole.
    QTest::newRow("cut short: ignored")
        << QColorSpace(QColorSpace::AdobeRgb).iccProfile().left(100) << adobe << adobe;
  }
  void colourProfiles() {
    QFETCH(QByteArray, profile);
    QFETCH(QRgb, stored);
    QFETCH(QRgb, shown);
    // One flat colour at quality 100, so compression moves it little enough for the tolerance of 3
    // below.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(stored);
    const QString path = Write("profiled.jpg", EncodeJpeg(image, {.quality = 100, .icc_profile = profile}));
    // The probe's size does not depend on the profile.
    QCOMPARE(ProbePictureSize(path), std::optional<QSize>(QSize(64, 48)));
    // Checked unscaled and at 16 x 12, the 2/8 scale of 64 x 48, so the profile must apply in
    // both.
    for (QSize wanted : {QSize(), QSize(16, 12)}) {
      const DecodeResult result = DecodePicture(path, wanted);
      QVERIFY2(result.ok(), qPrintable(Why(result)));
      // damaged() must stay false; result.warning says why if it does not.
      QVERIFY2(!result.damaged(), qPrintable(result.warning));
      const QRgb got = result.image.pixel(result.image.width() / 2, result.image.height() / 2);
      QVERIFY2(Near(got, shown, 3), qPrintable(Hex(got)));
    }
  }

  // The chunks of a profile that do not fit together (a second chunk of one, chunks missing) are
  // ignored as a damaged profile is.
  void colourProfileChunksDamaged() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(qRgb(115, 199, 75));
    // Fourteen bytes of payload head: the name with its terminating zero, then the chunk's number
    // and the chunk count as the ICC embedding in JPEG lays them out, followed by a whole Adobe
    // RGB profile.
    QByteArray chunk("ICC_PROFILE\0\x02\x01", 14);
    chunk.append(QColorSpace(QColorSpace::AdobeRgb).iccProfile());
    QByteArray segment("\xFF\xE2", 2);
    // The segment length counts its own two bytes plus the payload, and is written big-endian
    // after the 0xFFE2 marker.
    const int length = static_cast<int>(chunk.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(chunk);
    const QByteArray jpeg = EncodeJpeg(image, {.quality = 100});
    // The segment goes right after the first two bytes, the start marker, ahead of the encoder's
    // own segments.
    const QString path = Write("chunks.jpg", jpeg.left(2) + segment + jpeg.mid(2));
    const DecodeResult result = DecodePicture(path);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QVERIFY2(!result.damaged(), qPrintable(result.warning));
    // The ignored chunks leave the stored Adobe RGB values unconverted.
    QVERIFY2(Near(result.image.pixel(16, 16), qRgb(115, 199, 75), 3),
             qPrintable(Hex(result.image.pixel(16, 16))));
  }

  // The camera's preview is in the photo's colours too.
  void colourProfileOfExifPreview() {
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(qRgb(115, 199, 75));
    // The main picture carries the Adobe RGB profile; the preview, encoded without one, holds the
    // Adobe values (115, 199, 75).
    const QByteArray jpeg =
        EncodeJpeg(Quadrants(640, 480),
                   {.quality = 100, .icc_profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile()});
    const QString path =
        Write("profiled-preview.jpg",
              WithApp1(jpeg, ExifBlockWithThumbnail(1, EncodeJpeg(small, {.quality = 100}))));
    // 160 x 120 is exactly the preview's size; getting the sRGB colour back shows the main
    // picture's profile was applied to the preview.
    const DecodeResult result = DecodePicture(path, QSize(160, 120));
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.image.size(), QSize(160, 120));
    QVERIFY2(Near(result.image.pixel(80, 60), qRgb(28, 200, 60), 3),
             qPrintable(Hex(result.image.pixel(80, 60))));
  }

  // A picture read ahead of its decode (by a thread that waits on the disk) decodes as the file
  // does: from the camera's preview when it serves, however far into the file the header goes (a
  // preview beyond the first request included), from the bytes read, or, where the file is larger
  // than what may be held, from the file.
  void readAheadDecodesAsTheFileDoes_data() {
    QTest::addColumn<int>("padding");  // bytes added to the EXIF block after the preview
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<qint64>("max_bytes");
    QTest::addColumn<bool>("held");      // the whole file is held for the decode
    QTest::addColumn<bool>("answered");  // the read alone answered (the preview)
    // 1 << 30 bytes of room holds any of these files; only the last row's 1000 bytes is smaller
    // than the photo.
    QTest::newRow("preview serves") << 0 << true << QSize(160, 120) << qint64(1 << 30) << false << true;
    QTest::newRow("preview past the first request")
        << 40000 << true << QSize(120, 90) << qint64(1 << 30) << false << true;
    // A 320 x 240 cell is larger than the 160 x 120 preview, so the read cannot answer and holds
    // the whole file for the decode.
    QTest::newRow("preview too small") << 0 << true << QSize(320, 240) << qint64(1 << 30) << true << false;
    QTest::newRow("no preview") << 0 << false << QSize(320, 240) << qint64(1 << 30) << true << false;
    // No room for the photo: nothing is held and the decode reads the file itself.
    QTest::newRow("too large to hold") << 0 << false << QSize(320, 240) << qint64(1000) << false << false;
  }
  void readAheadDecodesAsTheFileDoes() {
    QFETCH(int, padding);
    QFETCH(bool, preview);
    QFETCH(QSize, wanted);
    QFETCH(qint64, max_bytes);
    QFETCH(bool, held);
    QFETCH(bool, answered);
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(Qt::darkMagenta);
    // Larger than one request of the head, as a photo is.
    QImage busy(640, 480, QImage::Format_RGB32);
    // Varied values in every channel keep the JPEG large; the check below requires more than 64
    // KB.
    for (int y = 0; y < busy.height(); ++y) {
      for (int x = 0; x < busy.width(); ++x)
        busy.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x ^ y) % 241));
    }
    const QByteArray photo = EncodeJpeg(busy);
    QVERIFY(photo.size() > 64 * 1024);
    // padding zero bytes follow the preview inside the EXIF block; without a preview the photo is
    // written as encoded.
    const QString path = Write(
        "read-ahead.jpg",
        preview ? WithApp1(photo, ExifBlockWithThumbnail(1, EncodeJpeg(small)) + QByteArray(padding, '\0'))
                : photo);
    const PictureRead read = ReadPicture(path, PictureKind::kJpeg, wanted, wanted, {},
                                         std::make_shared<ReadAheadBudget>(max_bytes));
    // result is set only when the preview answered, and bytes only when the whole file fitted the
    // budget.
    QCOMPARE(read.result.has_value(), answered);
    QCOMPARE(read.bytes != nullptr, held);
    if (held) QCOMPARE(read.Size(), QFileInfo(path).size());
    // Whichever way the read went, decoding from it must give exactly the image a fresh decode of
    // the file gives.
    const DecodeResult from_read = DecodeRead(path, PictureKind::kJpeg, read, wanted, {}, wanted);
    const DecodeResult from_file = DecodePicture(path, PictureKind::kJpeg, wanted, {}, wanted);
    QVERIFY2(from_read.ok(), qPrintable(Why(from_read)));
    QCOMPARE(from_read.natural_size, QSize(640, 480));
    QCOMPARE(from_read.image, from_file.image);
    // (60, 45) lies inside the preview-sized result, so an answered read shows the preview's dark
    // magenta.
    if (answered) QVERIFY(Near(from_read.image.pixel(60, 45), QColor(Qt::darkMagenta).rgb(), 8));
  }

  // The bytes read ahead are bounded across every read at once, not for each read alone: a read
  // while another holds the room reads nothing ahead (its decode reads the file), and the room comes
  // back when the bytes held go.
  void readAheadRoomIsShared() {
    QImage busy(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y) {
      for (int x = 0; x < busy.width(); ++x)
        busy.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x ^ y) % 241));
    }
    const QString path = Write("shared-room.jpg", EncodeJpeg(busy));
    const qint64 size = QFileInfo(path).size();
    // Room for one and a half copies: the first read of size bytes fits, while two copies would
    // need 2 x size.
    const auto budget = std::make_shared<ReadAheadBudget>(size + size / 2);
    const QSize wanted(320, 240);
    std::optional<PictureRead> first = ReadPicture(path, PictureKind::kJpeg, wanted, wanted, {}, budget);
    QVERIFY(first->bytes != nullptr);
    // Held() counts exactly the bytes of the one held read.
    QCOMPARE(budget->Held(), size);
    const PictureRead second = ReadPicture(path, PictureKind::kJpeg, wanted, wanted, {}, budget);
    // The second read finds no room and holds nothing, yet its decode still succeeds from the
    // file.
    QVERIFY(second.bytes == nullptr);
    QVERIFY(DecodeRead(path, PictureKind::kJpeg, second, wanted, {}, wanted).ok());
    // Destroying the read gives its bytes back to the budget.
    first.reset();
    QCOMPARE(budget->Held(), 0);
    // The temporary read takes the room again and returns it at the end of this statement, so
    // Held() is 0 on the next line.
    QVERIFY(ReadPicture(path, PictureKind::kJpeg, wanted, wanted, {}, budget).bytes != nullptr);
    QCOMPARE(budget->Held(), 0);
  }

  // Reading a camera's preview leaves Qt's readers, whose allocation limit is one for the whole
  // process, able to read a large picture.
  void previewLeavesOtherReadersAlone() {
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QString camera = Write("limit-preview.jpg", WithApp1(EncodeJpeg(Quadrants(640, 480)),
                                                               ExifBlockWithThumbnail(1, EncodeJpeg(small))));
    // The preview decode goes first, so any change it makes to the reader's allocation limit is
    // still in place for the read below.
    QVERIFY(DecodePicture(camera, QSize(160, 120)).ok());
    // A 2600 x 2000 RGB32 image takes 2600 * 2000 * 4 = 20,800,000 bytes, so the read fails if a
    // limit lowered for the preview is left below that.
    QImage large(2600, 2000, QImage::Format_RGB32);
    large.fill(Qt::white);
    const QString path = Path("large.png");
    QVERIFY(large.save(path, "PNG", 100));
    QImageReader reader(path);
    QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));
  }

  // The file is read in blocks of a few hundred kilobytes: segments skipped across a block's end, and a
  // file that ends in a later block, decode as they do in a small file.
  void jpegLongerThanOneReadBlock() {
    QImage image(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xFF, (x * y) & 0xFF, y / 4));
    }
    const QByteArray plain = EncodeJpeg(image, {.quality = 95});
    // Five application segments of 64 KB after the start marker: one of them crosses the first block's end.
    QByteArray padded = plain.left(2);
    for (int i = 0; i < 5; ++i) {
      // 0xFFEF opens an application segment and 0xFFFF is its length, so each segment is 2 + 65535
      // = 65537 bytes and five add 327,685.
      padded += QByteArray("\xFF\xEF\xFF\xFF", 4);
      padded += QByteArray(0xFFFF - 2, static_cast<char>('a' + i));
    }
    // The padding sits between the start marker and every segment the encoder wrote.
    padded += plain.mid(2);
    // The padded file must span several read blocks.
    QVERIFY(padded.size() > 900 * 1024);
    const DecodeResult reference = DecodePicture(Write("plain.jpg", plain));
    QVERIFY2(reference.ok() && !reference.damaged(), qPrintable(Why(reference) + reference.warning));
    const DecodeResult whole = DecodePicture(Write("padded.jpg", padded));
    QVERIFY2(whole.ok() && !whole.damaged(), qPrintable(Why(whole) + whole.warning));
    // The padding changes nothing in the decoded pixels.
    QCOMPARE(whole.image, reference.image);

    // Removes a third of the plain file's size from the end, so the cut falls inside the coded
    // pixel data.
    const QByteArray cut_bytes = padded.left(padded.size() - plain.size() / 3);
    const DecodeResult cut = DecodePicture(Write("padded-cut.jpg", cut_bytes));
    QVERIFY2(cut.ok(), qPrintable(Why(cut)));
    QVERIFY2(cut.damaged() && cut.warning.contains("Premature end"), qPrintable(cut.warning));
    QCOMPARE(cut.image.size(), reference.image.size());
    // The first 64 rows lie before the cut and must match the reference exactly.
    QCOMPARE(cut.image.copy(0, 0, 1024, 64), reference.image.copy(0, 0, 1024, 64));
  }

  // A JPEG cut short is shown as far as it goes, as most viewers do, and marked damaged.
  void truncatedJpeg() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(kRed);
    // A temporary painter paints the bottom half blue and is finished at the end of the statement.
    QPainter(&image).fillRect(0, 128, 256, 128, QColor(kBlue));
    // Noise makes the scan data grow steadily with the rows.
    for (int y = 0; y < 256; y += 2) {
      // Every second row gets every third pixel set to a varying colour, the start column shifting
      // per row pair.
      for (int x = (y / 2) % 3; x < 256; x += 3) image.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    }
    const QByteArray jpeg = EncodeJpeg(image, {.quality = 90});
    // Keeps the first 40 percent of the bytes, e.g. 4000 of 10000.
    const QString path = Write("cut.jpg", jpeg.left(jpeg.size() * 4 / 10));
    const DecodeResult result = DecodePicture(path);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QVERIFY(result.damaged());
    QVERIFY2(result.warning.contains("Premature end"), qPrintable(result.warning));
    // The full 256 x 256 buffer comes back though only part of it was decoded.
    QCOMPARE(result.image.size(), QSize(256, 256));
    // The top rows came from the file; the bottom ones, whose data is missing, are not blue.
    QVERIFY(Near(result.image.pixel(1, 1), kRed, 40));
    QVERIFY(!Near(result.image.pixel(128, 250), kBlue, 60));
  }

  void damagedJpeg_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("decoder_code");  // libjpeg's message number, or 0 for any
    const QByteArray jpeg = EncodeJpeg(Quadrants(64, 48));
    // 0xC0 is the baseline start-of-frame marker; the rows below cut the file before it and 12
    // bytes after it.
    const qsizetype sof = FindMarker(jpeg, 0xC0);
    QVERIFY(sof > 0);
    QTest::newRow("only the start marker") << jpeg.left(2) << 0;
    QTest::newRow("ends before the frame header") << jpeg.left(sof) << 0;
    QTest::newRow("ends before the scan") << jpeg.left(sof + 12) << 0;
    // BMP bytes lack the JPEG start marker, so libjpeg's JERR_NO_SOI is expected.
    QTest::newRow("a BMP named .jpg") << BmpWithHeader(2, 2, 16) << int(JERR_NO_SOI);
    // PatchJpegSize declares a width of zero for the same file.
    QTest::newRow("zero width") << PatchJpegSize(jpeg, 0, 48) << 0;
  }
  void damagedJpeg() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, decoder_code);
    const QString path = Write("damaged.jpg", bytes);
    const DecodeResult result = DecodePicture(path, QSize(10, 10));
    // Each damaged file fails with no image and a reason of kDamaged or kNoPixels.
    QVERIFY(!result.ok());
    QVERIFY(result.image.isNull());
    QVERIFY2(result.failure.reason == PictureFailureReason::kDamaged ||
                 result.failure.reason == PictureFailureReason::kNoPixels,
             qPrintable(Why(result)));
    // 0 in decoder_code accepts any code.
    if (decoder_code != 0) QCOMPARE(result.failure.decoder_code, decoder_code);
    PictureFailure failure;
    QVERIFY(!ProbePictureSize(path, &failure).has_value());
    // Probing the same file must fail with the very same failure, field for field.
    QCOMPARE(failure, result.failure);
  }

  // Sizes beyond the limits are refused from the header, before any pixel buffer exists.
  void limits_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<bool>("probe_ok");
    QTest::addColumn<QString>("error");  // the size the failure names; empty when the reader refused it
    const QByteArray jpeg = EncodeJpeg(Quadrants(16, 16));
    // 60000 x 60000 is refused at full size, for a thumbnail and by the probe, and the failure
    // names that size.
    QTest::newRow("jpeg 60000 x 60000, full size")
        << "huge.jpg" << PatchJpegSize(jpeg, 60000, 60000) << QSize() << false << "60000 x 60000";
    QTest::newRow("jpeg 60000 x 60000, thumbnail")
        << "huge.jpg" << PatchJpegSize(jpeg, 60000, 60000) << QSize(100, 100) << false << "60000 x 60000";
    // 40000 x 16 passes the probe but a full-size decode is refused; largeJpegAsThumbnail decodes
    // the same size at 1/8.
    QTest::newRow("jpeg 40000 wide, full size: output too wide")
        << "wide.jpg" << PatchJpegSize(jpeg, 40000, 16) << QSize() << true << "40000 x 16";
    QTest::newRow("jpeg 12000 x 12000, full size: output too many pixels")
        << "square.jpg" << PatchJpegSize(jpeg, 12000, 12000) << QSize() << true << "12000 x 12000";
    // Qt's reader refuses these itself; the message cannot say the size.
    QTest::newRow("bmp 2^30 wide") << "huge.bmp" << BmpWithHeader(qint64(1) << 30, 1, 64) << QSize() << false
                                   << "";
    QTest::newRow("bmp 20000 x 20000")
        << "big.bmp" << BmpWithHeader(20000, 20000, 64) << QSize(10, 10) << false << "";
    // Refused as kTooLarge naming its size, where the two BMP rows above come back as kDamaged.
    QTest::newRow("bmp 16384 x 16384")
        << "big2.bmp" << BmpWithHeader(16384, 16384, 64) << QSize(10, 10) << false << "16384 x 16384";
    QTest::newRow("gif 65535 x 65535")
        << "huge.gif" << EncodeGif(65535, 65535, {{std::vector<unsigned char>(4, 0)}}) << QSize() << false
        << "65535 x 65535";
  }
  void limits() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, wanted);
    QFETCH(bool, probe_ok);
    QFETCH(QString, error);
    const QString path = Write(name, bytes);
    const DecodeResult result = DecodePicture(path, wanted);
    QVERIFY(!result.ok());
    QVERIFY(result.image.isNull());
    // An empty error means the reader refused the file, reported as kDamaged; otherwise the
    // failure is kTooLarge with the declared width and height.
    if (error.isEmpty()) {
      QCOMPARE(result.failure.reason, PictureFailureReason::kDamaged);
    } else {
      QCOMPARE(result.failure.reason, PictureFailureReason::kTooLarge);
      QCOMPARE(QStringLiteral("%1 x %2").arg(result.failure.width).arg(result.failure.height), error);
    }
    // probe_ok separates sizes refused only for a full decode from those refused from the header
    // alone.
    QCOMPARE(ProbePictureSize(path).has_value(), probe_ok);
  }

  // A JPEG whose full size is allowed but too large to decode whole is still fine as a thumbnail.
  void largeJpegAsThumbnail() {
    const QString path = Write("wide2.jpg", PatchJpegSize(EncodeJpeg(Quadrants(16, 16)), 40000, 16));
    // 100 x 2 is covered at 1/8: 40000 / 8 = 5000 by 16 / 8 = 2, so the output is 5000 x 2.
    const DecodeResult result = DecodePicture(path, QSize(100, 2));
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.natural_size, QSize(40000, 16));
    QCOMPARE(result.image.size(), QSize(5000, 2));
    QVERIFY(result.damaged());  // its data covers only 16 x 16 pixels
  }

  // A progressive JPEG is buffered whole whatever size it is decoded at; beyond the memory limit it
  // fails cleanly instead of allocating gigabytes.
  void progressiveBeyondMemoryLimit() {
    const QByteArray jpeg = EncodeJpeg(Quadrants(16, 16), {.progressive = true});
    const QString path = Write("deep.jpg", PatchJpegSize(jpeg, 20000, 20000));
    const DecodeResult result = DecodePicture(path, QSize(100, 100));
    QVERIFY(!result.ok());
    QCOMPARE(result.failure.reason, PictureFailureReason::kNoMemory);
    // limit is reported in megabytes: kMaxJpegWorkMemory divided by 1024 * 1024.
    QCOMPARE(result.failure.limit, kMaxJpegWorkMemory / (1024 * 1024));
    QCOMPARE(result.natural_size, QSize(20000, 20000));
    // The same picture fits when it is small enough.
    const DecodeResult small =
        DecodePicture(Write("deep2.jpg", PatchJpegSize(jpeg, 2000, 2000)), QSize(100, 100));
    QVERIFY2(small.ok(), qPrintable(Why(small)));
    // 2000 x 2000 at 1/8 gives 250 x 250, the smallest scale covering 100 x 100.
    QCOMPARE(small.image.size(), QSize(250, 250));
  }

  // More progressive scans than any encoder writes are refused rather than decoded for minutes.
  void tooManyScans() {
    const QByteArray jpeg = EncodeJpeg(Quadrants(16, 16), {.progressive = true});
    // The scans run from the first start-of-scan marker to the last end marker; both must be
    // found, in that order.
    const qsizetype sos = FindMarker(jpeg, 0xDA);
    const qsizetype eoi = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    QVERIFY(sos > 0 && eoi > sos);
    // The file's scans repeated over and over: each repetition refines nothing, but costs a pass.
    const QByteArray scans = jpeg.mid(sos, eoi - sos);
    QByteArray bomb = jpeg.left(sos);
    // Counts scans in one copy; the loop then adds kMaxJpegScans / per_copy + 1 copies, so the
    // total passes kMaxJpegScans. If a copy held 10 scans and the limit were 25, three copies
    // would give 30.
    const int per_copy = int(scans.count(QByteArray("\xff\xda", 2)));
    for (int i = 0; i <= kMaxJpegScans / per_copy; ++i) bomb += scans;
    bomb += QByteArray("\xff\xd9", 2);
    const DecodeResult result = DecodePicture(Write("bomb.jpg", bomb), QSize(4, 4));
    QVERIFY(!result.ok());
    QCOMPARE(result.failure.reason, PictureFailureReason::kTooManyScans);
    QCOMPARE(result.failure.limit, kMaxJpegScans);
    // Below the limit the same repetition decodes.
    QByteArray fewer = jpeg.left(sos);
    // Three copies stay below the limit.
    for (int i = 0; i < 3; ++i) fewer += scans;
    fewer += QByteArray("\xff\xd9", 2);
    const DecodeResult ok = DecodePicture(Write("fewer.jpg", fewer), QSize(4, 4));
    QVERIFY2(ok.ok(), qPrintable(Why(ok)));
  }

  void fileErrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("reason");  // a PictureFailureReason
    QTest::addColumn<bool>("probe_fails");
    // An 8 x 8 PNG built in memory through a QBuffer, written below under a .psd name.
    const QByteArray png = [] {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      Quadrants(8, 8).save(&buffer, "PNG");
      return bytes;
    }();
    // Each of the three extensions gets an empty and a missing file; the probe fails with the same
    // reason as the decode.
    for (const char* ext : {"jpg", "bmp", "gif"}) {
      QTest::addRow("empty %s", ext) << QStringLiteral("empty.%1").arg(ext) << true << QByteArray()
                                     << int(PictureFailureReason::kEmpty) << true;
      QTest::addRow("missing %s", ext) << QStringLiteral("missing.%1").arg(ext) << false << QByteArray()
                                       << int(PictureFailureReason::kMissing) << true;
    }
    const int damaged = int(PictureFailureReason::kDamaged);
    QTest::newRow("a picture of a type not read")
        << "picture.psd" << true << png << int(PictureFailureReason::kUnknownType) << true;
    // Bytes of another known type under the wrong extension are kDamaged; the kind comes from the
    // name, not the content.
    QTest::newRow("gif holding a bmp") << "bmp.gif" << true << BmpWithHeader(2, 2, 16) << damaged << true;
    QTest::newRow("gif holding text")
        << "text.gif" << true << QByteArray("GIF? no, just text") << damaged << true;
    QTest::newRow("bmp holding a gif")
        << "gif.bmp" << true << EncodeGif(2, 2, {{{0, 1, 2, 3}}}) << damaged << true;
    // A BMP declaring zero width is kDamaged, like the mislabelled files.
    QTest::newRow("bmp with zero width") << "zero.bmp" << true << BmpWithHeader(0, 5, 16) << damaged << true;
    // Qt's reader would report success and leave the missing rows uninitialised.
    QTest::newRow("bmp with pixels missing")
        << "short.bmp" << true << BmpWithHeader(64, 64, 10) << int(PictureFailureReason::kEndsEarly) << false;
    // Headers are whole in both short BMP rows, so ReadFileFacts reports no failure; only the
    // decode finds the pixel bytes missing.
    QTest::newRow("bmp one byte short") << "short2.bmp" << true << BmpWithHeader(4, 4, 4 * 12 - 1)
                                        << int(PictureFailureReason::kEndsEarly) << false;
  }
  void fileErrors() {
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(QByteArray, bytes);
    QFETCH(int, reason);
    QFETCH(bool, probe_fails);
    const QString path = create ? Write(name, bytes) : Path(name);
    const DecodeResult result = DecodePicture(path, QSize(10, 10));
    QVERIFY(!result.ok());
    QVERIFY(result.image.isNull());
    QCOMPARE(int(result.failure.reason), reason);
    // ReadFileFacts reports existence and byte count for every row; its failure matches the
    // decode's only where probe_fails is set.
    const FileFacts facts = ReadFileFacts(path);
    QCOMPARE(facts.failure.failed(), probe_fails);
    if (probe_fails) QCOMPARE(int(facts.failure.reason), reason);
    QCOMPARE(facts.exists, create);
    // bytes is the file's length, or 0 for a missing file.
    QCOMPARE(facts.bytes, create ? bytes.size() : 0);
  }

  void directoryNamedLikeAPicture() {
    // A directory named like a JPEG exists, yet decode and facts both report kNotAFile.
    QVERIFY(QDir(dir_.path()).mkdir("folder.jpg"));
    const DecodeResult result = DecodePicture(Path("folder.jpg"));
    QCOMPARE(result.failure.reason, PictureFailureReason::kNotAFile);
    const FileFacts facts = ReadFileFacts(Path("folder.jpg"));
    QVERIFY(facts.exists);
    QCOMPARE(facts.failure.reason, PictureFailureReason::kNotAFile);
  }

  void bmp() {
    QImage image = Quadrants(37, 21);
    const QString path = Path("q.bmp");
    QVERIFY(image.save(path, "BMP"));
    // A wanted size of 5 x 5 still gives 37 x 21: the BMP comes back unscaled.
    const DecodeResult result = DecodePicture(path, QSize(5, 5));
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.natural_size, QSize(37, 21));
    QCOMPARE(result.image.size(), QSize(37, 21));
    QCOMPARE(result.image.format(), QImage::Format_RGB32);
    // BMP is lossless, so colours compare exactly; (2, 2) is in the red quadrant and (36, 20), the
    // last pixel, in the yellow one.
    QCOMPARE(result.image.pixel(2, 2), kRed);
    QCOMPARE(result.image.pixel(36, 20), kYellow);
  }

  void gifFirstFrame() {
    // Frames are palette indices: the first frame is all index 0, which decodes red; only that
    // first frame is decoded.
    const std::vector<unsigned char> red(6, 0), blue(6, 1);
    const QString path = Write("anim.gif", EncodeGif(3, 2, {{red}, {blue}}));
    QCOMPARE(ProbePictureSize(path), std::optional<QSize>(QSize(3, 2)));
    // ReadFileFacts marks the two-frame file animated; IsAnimatedGif below is false for one frame
    // and for a missing file.
    QVERIFY(ReadFileFacts(path).animated);
    const DecodeResult result = DecodePicture(path);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.image.size(), QSize(3, 2));
    QCOMPARE(result.image.pixel(2, 1), qRgb(255, 0, 0));
    QVERIFY(IsAnimatedGif(path));
    QVERIFY(!IsAnimatedGif(Write("still.gif", EncodeGif(3, 2, {{red}}))));
    QVERIFY(!IsAnimatedGif(Path("missing.gif")));
  }

  void gifTransparency() {
    // Index 1 is transparent, so columns 1 of both rows are clear and the result is ARGB32.
    GifFrame frame{{0, 1, 0, 1}};
    frame.transparent_index = 1;
    const DecodeResult result = DecodePicture(Write("clear.gif", EncodeGif(2, 2, {frame})));
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.image.format(), QImage::Format_ARGB32);
    QCOMPARE(result.image.pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(qAlpha(result.image.pixel(1, 0)), 0);
  }

  // A decode nobody waits for stops at the first check that says so: nothing is asked after it, and
  // the result is marked cancelled rather than damaged.
  void cancelStopsPartWay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stop_at");
    QTest::newRow("baseline JPEG, before the first rows") << "cancel.jpg" << 1;
    QTest::newRow("baseline JPEG, between rows") << "cancel.jpg" << 5;
    QTest::newRow("progressive JPEG, between scans") << "cancel-progressive.jpg" << 2;
    QTest::newRow("BMP, before the first read") << "cancel.bmp" << 1;
    QTest::newRow("BMP, between reads") << "cancel.bmp" << 3;
  }
  void cancelStopsPartWay() {
    QFETCH(QString, name);
    QFETCH(int, stop_at);
    const QImage picture = Quadrants(640, 480);
    Write("cancel.jpg", EncodeJpeg(picture));
    Write("cancel-progressive.jpg", EncodeJpeg(picture, {.progressive = true}));
    QVERIFY(picture.save(Path("cancel.bmp"), "BMP"));
    const QString path = Path(name);

    int checks = 0;
    // checks only grows from 0, so ++checks < 0 never says stop; this run counts how often a full
    // decode asks.
    const DecodeResult whole = DecodePicture(path, KindOf(path), {}, [&checks] { return ++checks < 0; });
    QVERIFY2(whole.ok(), qPrintable(Why(whole)));
    QVERIFY(!whole.cancelled());
    // The file must be asked more times than stop_at, or the row could not stop part-way.
    QVERIFY2(checks > stop_at, "the decode is not checked often enough to stop part-way");
    const int checks_of_whole = checks;

    checks = 0;
    // This time the callback says stop on call stop_at; checks equal to stop_at afterwards shows
    // nothing was asked after it.
    const DecodeResult stopped =
        DecodePicture(path, KindOf(path), {}, [&checks, stop_at] { return ++checks >= stop_at; });
    QVERIFY(stopped.cancelled());
    QVERIFY(!stopped.ok());
    QVERIFY(stopped.image.isNull());
    QCOMPARE(checks, stop_at);
    QVERIFY(checks < checks_of_whole);
  }

  // A 64 x 32 picture stored with red, green, blue and yellow quadrants (top left, top right, bottom
  // left, bottom right) and an EXIF orientation: the decoded picture shows the quadrants where the
  // orientation puts them, at full size and at a cell's size, with the upright size as natural size.
  void exifOrientation_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("big_endian");
    QTest::addColumn<QList<QRgb>>("corners");  // top left, top right, bottom left, bottom right
    QTest::newRow("1 as stored") << 1 << false << QList<QRgb>{kRed, kGreen, kBlue, kYellow};
    QTest::newRow("2 mirrored") << 2 << false << QList<QRgb>{kGreen, kRed, kYellow, kBlue};
    QTest::newRow("3 half turn") << 3 << false << QList<QRgb>{kYellow, kBlue, kGreen, kRed};
    QTest::newRow("4 flipped") << 4 << false << QList<QRgb>{kBlue, kYellow, kRed, kGreen};
    QTest::newRow("5 transposed") << 5 << false << QList<QRgb>{kRed, kBlue, kGreen, kYellow};
    // Turning the stored picture a quarter clockwise makes its left column, red over blue, the top
    // row with blue on the left.
    QTest::newRow("6 quarter clockwise") << 6 << false << QList<QRgb>{kBlue, kRed, kYellow, kGreen};
    QTest::newRow("7 transverse") << 7 << false << QList<QRgb>{kYellow, kGreen, kBlue, kRed};
    QTest::newRow("8 quarter anticlockwise") << 8 << false << QList<QRgb>{kGreen, kYellow, kRed, kBlue};
    // The same orientation in a big-endian block must give the same corners.
    QTest::newRow("6 big-endian block") << 6 << true << QList<QRgb>{kBlue, kRed, kYellow, kGreen};
  }

  void exifOrientation() {
    QFETCH(int, orientation);
    QFETCH(bool, big_endian);
    QFETCH(QList<QRgb>, corners);
    const QString path =
        Write(QStringLiteral("oriented%1%2.jpg").arg(orientation).arg(big_endian),
              WithApp1(EncodeJpeg(Quadrants(64, 32)), ExifOrientationBlock(orientation, big_endian)));
    const QSize upright = SwapsSides(orientation) ? QSize(32, 64) : QSize(64, 32);
    QCOMPARE(ProbePictureSize(path), std::optional<QSize>(upright));

    // Returns an empty string when all four corners match, otherwise names the first corner off.
    const auto check_corners = [&corners](const QImage& image) {
      const int w = image.width(), h = image.height();
      // Points one eighth in from each edge lie well inside their quadrants, clear of the borders
      // between colours.
      const QList<QPoint> points{
          {w / 8, h / 8}, {w - 1 - w / 8, h / 8}, {w / 8, h - 1 - h / 8}, {w - 1 - w / 8, h - 1 - h / 8}};
      for (int i = 0; i < 4; ++i) {
        const QRgb pixel = image.pixel(points[i]);
        if (!Near(pixel, corners[i], 40)) {
          return QStringLiteral("corner %1 is %2, not %3").arg(i).arg(Hex(pixel), Hex(corners[i]));
        }
      }
      return QString();
    };

    const DecodeResult full = DecodePicture(path);
    QVERIFY2(full.ok(), qPrintable(Why(full)));
    QCOMPARE(full.natural_size, upright);
    QCOMPARE(full.image.size(), upright);
    QCOMPARE(full.image.format(), QImage::Format_RGB32);
    QString problem = check_corners(full.image);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // A cell a quarter of the picture's size, upright: the decoder scales the stored picture by 2/8.
    const QSize cell = upright / 4;
    const DecodeResult thumbnail = DecodePicture(path, cell);
    QVERIFY2(thumbnail.ok(), qPrintable(Why(thumbnail)));
    QCOMPARE(thumbnail.natural_size, upright);
    QCOMPARE(thumbnail.image.size(), cell);
    // Stretching to its own size returns the image unchanged, as stretchSmooth checks, so both
    // decodes go through one corner check.
    problem = check_corners(StretchSmooth(thumbnail.image, cell));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // A camera's preview in the EXIF block stands in for a decode when it is large enough for the
  // size asked for and shows the whole picture; it is turned upright like the picture.
  void exifThumbnail_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("preview");   // as stored
    QTest::addColumn<QString>("damage");  // "cut": only its first half; "header": its header overwritten
    QTest::addColumn<QSize>("wanted");    // upright
    QTest::addColumn<bool>("used");
    // The 160 x 80 preview has the 2:1 proportions of the 640 x 320 picture, so it can stand in
    // for 120 x 60.
    QTest::newRow("large enough") << 1 << QSize(160, 80) << QString() << QSize(120, 60) << true;
    QTest::newRow("exactly the size") << 1 << QSize(160, 80) << QString() << QSize(160, 80) << true;
    // Orientation 6 turns the 160 x 80 preview into 80 x 160, which covers the upright 60 x 120.
    QTest::newRow("turned a quarter") << 6 << QSize(160, 80) << QString() << QSize(60, 120) << true;
    QTest::newRow("too small") << 1 << QSize(160, 80) << QString() << QSize(200, 100) << false;
    // 160 x 120 is large enough but 4:3 against the picture's 2:1, so the picture is decoded
    // instead.
    QTest::newRow("other proportions") << 1 << QSize(160, 120) << QString() << QSize(120, 60) << false;
    QTest::newRow("cut short") << 1 << QSize(160, 80) << "cut" << QSize(120, 60) << false;
    QTest::newRow("header damaged") << 1 << QSize(160, 80) << "header" << QSize(120, 60) << false;
    // An invalid wanted size asks for the full picture, which the preview cannot give.
    QTest::newRow("full size asked for") << 1 << QSize(160, 80) << QString() << QSize() << false;
  }

  void exifThumbnail() {
    QFETCH(int, orientation);
    QFETCH(QSize, preview);
    QFETCH(QString, damage);
    QFETCH(QSize, wanted);
    QFETCH(bool, used);
    QImage small(preview, QImage::Format_RGB32);
    small.fill(QColor(200, 40, 200));
    QByteArray thumbnail = EncodeJpeg(small);
    // "cut" keeps only the preview's first half; "header" overwrites its first four bytes.
    if (damage == "cut") thumbnail.truncate(thumbnail.size() / 2);
    if (damage == "header") thumbnail.replace(0, 4, QByteArray(4, 'x'));
    const QString path =
        Write(QStringLiteral("preview.jpg"),
              WithApp1(EncodeJpeg(Quadrants(640, 320)), ExifBlockWithThumbnail(orientation, thumbnail)));
    const QSize upright = SwapsSides(orientation) ? QSize(320, 640) : QSize(640, 320);
    const DecodeResult result = DecodePicture(path, wanted);
    QVERIFY2(result.ok(), qPrintable(Why(result)));
    QCOMPARE(result.natural_size, upright);
    // When a size is given, the result must cover it whichever source served.
    if (wanted.isValid()) {
      QVERIFY(result.image.width() >= wanted.width() && result.image.height() >= wanted.height());
    }
    // The preview is one colour; the picture has red at the top left (upright).
    const QRgb corner = result.image.pixel(result.image.width() / 8, result.image.height() / 8);
    if (used) {
      // A used preview comes back at its own size, turned upright: 160 x 80 becomes 80 x 160 when
      // the sides swap.
      QCOMPARE(result.image.size(), SwapsSides(orientation) ? preview.transposed() : preview);
      QVERIFY2(Near(corner, qRgb(200, 40, 200), 30), qPrintable(Hex(corner)));
    } else {
      // Unused, the corner shows the picture's red, far from the preview's colour.
      QVERIFY2(!Near(corner, qRgb(200, 40, 200), 30), qPrintable(Hex(corner)));
    }
  }

  // EXIF blocks that are damaged or lie: the picture shows as stored, and nothing is read beyond the block.
  void damagedExif_data() {
    QTest::addColumn<QByteArray>("block");
    const QByteArray good = ExifOrientationBlock(6);
    // Copies the valid orientation-6 block and overwrites bytes at an offset; each row's name says
    // what the patch makes of the block.
    const auto patched = [&good](int offset, QByteArray bytes) {
      QByteArray block = good;
      block.replace(offset, bytes.size(), bytes);
      return block;
    };
    QTest::newRow("orientation 0") << ExifOrientationBlock(0);
    QTest::newRow("orientation 9") << ExifOrientationBlock(9);
    QTest::newRow("orientation 0xFFFF") << ExifOrientationBlock(0xFFFF);
    QTest::newRow("orientation as a LONG") << patched(18, QByteArray("\x04\x00", 2));
    QTest::newRow("orientation as ASCII") << patched(18, QByteArray("\x02\x00", 2));
    QTest::newRow("no values") << patched(20, QByteArray("\x00\x00\x00\x00", 4));
    QTest::newRow("IFD beyond the block") << patched(10, QByteArray("\x00\xFF\x00\x00", 4));
    QTest::newRow("IFD offset negative") << patched(10, QByteArray("\xF0\xFF\xFF\xFF", 4));
    // left(16) drops everything after the overwritten count.
    QTest::newRow("65535 entries claimed, none there") << patched(14, QByteArray("\xFF\xFF", 2)).left(16);
    QTest::newRow("cut in the entry") << good.left(20);
    QTest::newRow("cut in the header") << good.left(9);
    QTest::newRow("neither byte order") << patched(6, QByteArray("XX", 2));
    QTest::newRow("only the name") << QByteArray("Exif\0\0", 6);
  }

  void damagedExif() {
    QFETCH(QByteArray, block);
    const QString path =
        Write(QStringLiteral("damaged-exif.jpg"), WithApp1(EncodeJpeg(Quadrants(64, 32)), block));
    // Every row probes as the stored 64 x 32, where a usable orientation 6 would give 32 x 64.
    QCOMPARE(ProbePictureSize(path), std::optional<QSize>(QSize(64, 32)));
    const DecodeResult full = DecodePicture(path);
    QVERIFY2(full.ok(), qPrintable(Why(full)));
    QCOMPARE(full.image.size(), QSize(64, 32));
    QVERIFY(Near(full.image.pixel(4, 4), kRed, 40));
    // ReadExif on the block alone must report orientation 1 for every row.
    QCOMPARE(
        ReadExif(reinterpret_cast<const unsigned char*>(block.constData()), static_cast<size_t>(block.size()))
            .orientation,
        1);
  }

  void stretchSmooth() {
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(kGreen);
    // 100 x 50 to 9 x 7: the target size is taken as given, proportions or not.
    const QImage small = StretchSmooth(image, QSize(9, 7));
    QCOMPARE(small.size(), QSize(9, 7));
    QVERIFY(Near(small.pixel(4, 3), kGreen, 1));
    // Stretching to the same size returns an equal image.
    QCOMPARE(StretchSmooth(image, QSize(100, 50)), image);
    // A zero side or a null source gives a null image.
    QVERIFY(StretchSmooth(image, QSize(0, 7)).isNull());
    QVERIFY(StretchSmooth(QImage(), QSize(4, 4)).isNull());
  }
};

// Runs the slots in declaration order under a QCoreApplication; each _data slot feeds its rows to
// the slot of the same name.
QTEST_GUILESS_MAIN(PictureDecoderTest)
#include "picture_decoder_test.moc"
