#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/picture_formats.h"
#include "picture/decode_client.h"
#include "picture/decode_service.h"
#include "picture/fixtures.h"
#include "picture/format_fixtures.h"
#include "picture/picture_decoder.h"
#include "support/bytes_read.h"

namespace kadrion {
namespace {

// 64 x 48, blue with a red corner of 16 x 12 at the top left: where the corner lands shows how
// the picture was turned.
QImage Marked(QColor base = Qt::blue) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(base);
  QPainter(&image).fillRect(0, 0, 16, 12, Qt::red);
  return image;
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QString Describe(QColor colour) {
  return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

}  // namespace

class PictureFormatsDecodeTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // `image` written as `name` by Qt's writer of `format` or by libheif; the path.
  QString Write(const QString& name, const QImage& image, const QByteArray& format,
                const test::HeifOptions& heif = {}) {
    const QString path = Path(name);
    if (format == "heic" || format == "avif") {
      test::HeifOptions options = heif;
      options.avif = format == "avif";
      const QByteArray bytes = test::EncodeHeif(image, options);
      if (bytes.isEmpty() || !test::WriteFile(path, bytes)) return {};
      return path;
    }
    QImageWriter writer(path, format);
    if (format == "webp" || format == "jpeg") writer.setQuality(95);
    return writer.write(image) ? path : QString();
  }

 private slots:
  // Every format of the table, named as phones and cameras name them: the facts and the pixels,
  // the red corner where it was drawn.
  void EveryFormatDecodes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("JPEG as .jpeg") << "a.jpeg" << QByteArray("jpeg") << 24;
    QTest::newRow("JPEG as .JPE") << "a.JPE" << QByteArray("jpeg") << 24;
    QTest::newRow("JPEG as .jfif") << "a.jfif" << QByteArray("jpeg") << 24;
    QTest::newRow("BMP") << "a.bmp" << QByteArray("bmp") << 0;
    QTest::newRow("PNG") << "a.png" << QByteArray("png") << 0;
    QTest::newRow("PNG upper case") << "A.PNG" << QByteArray("png") << 0;
    QTest::newRow("WebP") << "a.webp" << QByteArray("webp") << 24;
    QTest::newRow("TIFF as .tif") << "a.tif" << QByteArray("tiff") << 0;
    QTest::newRow("TIFF as .tiff") << "a.tiff" << QByteArray("tiff") << 0;
    QTest::newRow("HEIC") << "a.heic" << QByteArray("heic") << 24;
    QTest::newRow("HEIF") << "a.HEIF" << QByteArray("heic") << 24;
    QTest::newRow("HIF") << "a.hif" << QByteArray("heic") << 24;
    QTest::newRow("AVIF") << "a.avif" << QByteArray("avif") << 24;
  }
  void EveryFormatDecodes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(int, tolerance);
    const QString path = Write(name, Marked(), format);
    QVERIFY2(!path.isEmpty(), "the fixture could not be written");
    QVERIFY(KindOf(path) != PictureKind::kUnknown);
    const FileFacts facts = ReadFileFacts(path, KindOf(path));
    QVERIFY2(!facts.failure.failed(), qPrintable(QString::number(int(facts.failure.reason))));
    QCOMPARE(facts.natural_size, QSize(64, 48));
    QVERIFY(!facts.animated);
    const DecodeResult result = DecodePicture(path);
    QVERIFY(result.ok());
    QCOMPARE(result.image.size(), QSize(64, 48));
    QVERIFY2(Near(result.image.pixelColor(4, 4), Qt::red, tolerance),
             qPrintable(Describe(result.image.pixelColor(4, 4))));
    QVERIFY2(Near(result.image.pixelColor(56, 40), Qt::blue, tolerance),
             qPrintable(Describe(result.image.pixelColor(56, 40))));
  }

  // The decoder a name gets under each rule: the classic one reads BMP, JPG and GIF by the last three
  // letters (and ".jpeg" as it always has); the other every format of the table.
  void DecoderByRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("classic");  // a PictureKind
    QTest::addColumn<int>("all");
    QTest::newRow("JPG") << "/a/b.JPG" << int(PictureKind::kJpeg) << int(PictureKind::kJpeg);
    QTest::newRow("jpeg") << "/a/b.jpeg" << int(PictureKind::kJpeg) << int(PictureKind::kJpeg);
    QTest::newRow("jfif") << "/a/b.jfif" << int(PictureKind::kUnknown) << int(PictureKind::kJpeg);
    QTest::newRow("png") << "/a/b.png" << int(PictureKind::kUnknown) << int(PictureKind::kPng);
    QTest::newRow("heic") << "/a/b.heic" << int(PictureKind::kUnknown) << int(PictureKind::kHeic);
    QTest::newRow("avif") << "/a/b.avif" << int(PictureKind::kUnknown) << int(PictureKind::kAvif);
    QTest::newRow("tif") << "/a/b.tif" << int(PictureKind::kUnknown) << int(PictureKind::kTiff);
    QTest::newRow("webp") << "/a/b.webp" << int(PictureKind::kUnknown) << int(PictureKind::kWebp);
    QTest::newRow("gif") << "/a/b.gif" << int(PictureKind::kGif) << int(PictureKind::kGif);
  }
  void DecoderByRule() {
    QFETCH(QString, path);
    QFETCH(int, classic);
    QFETCH(int, all);
    QCOMPARE(int(KindOf(path, FormatRule::kClassic)), classic);
    QCOMPARE(int(KindOf(path, FormatRule::kAllFormats)), all);
  }

  // Damaged files of every format fail, with a reason the program words; none shows garbage.
  void DamagedFilesFail_data() { EveryFormatDecodes_data(); }
  void DamagedFilesFail() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString whole = Write(name, Marked(), format);
    QVERIFY(!whole.isEmpty());
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const auto fails = [&](const QByteArray& damaged, const char* what) {
      QVERIFY(test::WriteFile(whole, damaged));
      const DecodeResult result = DecodePicture(whole, KindOf(whole), {}, {}, {});
      // A JPEG cut short shows what it has, as other viewers do; other formats fail.
      if (result.ok()) {
        QVERIFY2(format == "jpeg" && result.damaged(), what);
        return;
      }
      QVERIFY2(result.failure.failed(), what);
      QVERIFY2(result.image.isNull(), what);
      QVERIFY2(result.failure.reason != PictureFailureReason::kUnknownType, what);
    };
    fails(bytes.left(bytes.size() / 2), "cut in half");
    fails(bytes.left(16), "only its head");
    QByteArray scrambled = bytes;
    for (qsizetype i = 8; i < scrambled.size(); i += 3) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    fails(scrambled, "scrambled");
  }

  // A phone's portrait photo: stored on its side, turned by the container, and its EXIF saying 6
  // as well. Shown upright, turned once: the red corner is at the top right.
  void ContainerTurnsOnce_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("HEIC") << QByteArray("heic");
    QTest::newRow("AVIF") << QByteArray("avif");
  }
  void ContainerTurnsOnce() {
    QFETCH(QByteArray, format);
    test::HeifOptions options;
    options.orientation = 6;
    options.exif_orientation = 6;
    const QString path = Write("turned." + QString::fromLatin1(format), Marked(), format, options);
    QVERIFY(!path.isEmpty());
    QCOMPARE(ReadFileFacts(path, KindOf(path)).natural_size, QSize(48, 64));
    const DecodeResult result = DecodePicture(path);
    QVERIFY(result.ok());
    QCOMPARE(result.image.size(), QSize(48, 64));
    QVERIFY2(Near(result.image.pixelColor(44, 4), Qt::red, 24),
             qPrintable(Describe(result.image.pixelColor(44, 4))));
    QVERIFY(Near(result.image.pixelColor(4, 60), Qt::blue, 24));
  }

  // Display P3 colours come out in sRGB, whether the file says P3 by an ICC profile or by nclx; with
  // both, the ICC profile rules.
  void DisplayP3InSrgb_data() {
    QTest::addColumn<bool>("icc_p3");
    QTest::addColumn<bool>("icc_srgb");
    QTest::addColumn<bool>("nclx_p3");
    QTest::addColumn<bool>("converted");
    QTest::newRow("ICC profile") << true << false << false << true;
    QTest::newRow("nclx") << false << false << true << true;
    QTest::newRow("ICC of sRGB rules over nclx of P3") << false << true << true << false;
    QTest::newRow("neither") << false << false << false << false;
  }
  void DisplayP3InSrgb() {
    QFETCH(bool, icc_p3);
    QFETCH(bool, icc_srgb);
    QFETCH(bool, nclx_p3);
    QFETCH(bool, converted);
    const QColor stored(200, 60, 60);
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(stored);
    test::HeifOptions options;
    options.quality = 100;
    if (icc_p3) options.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    if (icc_srgb) options.icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    options.nclx_p3 = nclx_p3;
    const QString path = Write("p3.heic", flat, "heic", options);
    QVERIFY(!path.isEmpty());
    const DecodeResult result = DecodePicture(path);
    QVERIFY(result.ok());
    const QColor srgb = QColorSpace(QColorSpace::DisplayP3)
                            .transformationToColorSpace(QColorSpace(QColorSpace::SRgb))
                            .map(stored);
    QVERIFY(!Near(srgb, stored, 12));  // the two are told apart
    const QColor shown = result.image.pixelColor(32, 24);
    QVERIFY2(Near(shown, converted ? srgb : stored, 6), qPrintable(Describe(shown)));
  }

  // A picture of 10 bits a channel is shown, at 8.
  void TenBitAvif() {
    test::HeifOptions options;
    options.bit_depth = 10;
    const QString path = Write("deep.avif", Marked(), "avif", options);
    QVERIFY(!path.isEmpty());
    const DecodeResult result = DecodePicture(path);
    QVERIFY(result.ok());
    QVERIFY(Near(result.image.pixelColor(4, 4), Qt::red, 24));
    QVERIFY(Near(result.image.pixelColor(56, 40), Qt::blue, 24));
  }

  // A cell is filled from the file's own thumbnail item when it is large enough (here it shows
  // green, the picture blue), turned as the picture is; a larger size decodes the picture.
  void ThumbnailItemServesACell_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("natural");
    QTest::newRow("upright") << 1 << QSize(64, 48);
    QTest::newRow("turned by the container") << 6 << QSize(48, 64);
  }
  void ThumbnailItemServesACell() {
    QFETCH(int, orientation);
    QFETCH(QSize, natural);
    test::HeifOptions options;
    options.orientation = orientation;
    options.exif_orientation = orientation;
    options.thumbnail_side = 32;
    options.thumbnail = Marked(Qt::green);
    const QString path = Write("thumbnail.heic", Marked(), "heic", options);
    QVERIFY(!path.isEmpty());
    const QSize small = natural.scaled(16, 16, Qt::KeepAspectRatio);
    const DecodeResult cell = DecodePicture(path, KindOf(path), small, {}, small);
    QVERIFY(cell.ok());
    QCOMPARE(cell.natural_size, natural);
    QCOMPARE(cell.image.size(), natural.scaled(32, 32, Qt::KeepAspectRatio));
    const QPoint far_corner(cell.image.width() - 2, cell.image.height() - 2);
    QVERIFY2(Near(cell.image.pixelColor(far_corner), Qt::green, 40),
             qPrintable(Describe(cell.image.pixelColor(far_corner))));
    // The red corner of the thumbnail where the picture has it.
    const QPoint red_corner = orientation == 6 ? QPoint(cell.image.width() - 3, 2) : QPoint(2, 2);
    QVERIFY2(Near(cell.image.pixelColor(red_corner), Qt::red, 60),
             qPrintable(Describe(cell.image.pixelColor(red_corner))));
    const DecodeResult viewer = DecodePicture(path, KindOf(path), natural, {}, natural);
    QCOMPARE(viewer.image.size(), natural);
    QVERIFY(Near(viewer.image.pixelColor(far_corner), Qt::blue, 24));
    // Read ahead for a cell, the thumbnail item answers and the file is not held whole; for the
    // viewer the file is read whole, to be decoded on another thread.
    const PictureRead for_cell =
        ReadPicture(path, KindOf(path), small, small, {}, std::make_shared<ReadAheadBudget>(1 << 20));
    QVERIFY(for_cell.result && for_cell.result->ok());
    QVERIFY(!for_cell.bytes);
    QCOMPARE(for_cell.result->natural_size, natural);
    QVERIFY(Near(for_cell.result->image.pixelColor(far_corner), Qt::green, 40));
    const PictureRead for_viewer =
        ReadPicture(path, KindOf(path), QSize(), QSize(), {}, std::make_shared<ReadAheadBudget>(1 << 20));
    QVERIFY(!for_viewer.result);
    QVERIFY(for_viewer.bytes);
    QCOMPARE(static_cast<qint64>(for_viewer.bytes->size()), QFileInfo(path).size());
  }

  // Through the decode service, as a cell asks: the file read ahead of its decode, the thumbnail item
  // serving the cell, and the thumbnail cache written and read back.
  void HeicCellThroughTheService() {
    test::HeifOptions options;
    options.thumbnail_side = 320;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QString path = Write("cell.heic", photo, "heic", options);
    QVERIFY(!path.isEmpty());
    QTemporaryDir cache;
    DecodeService service;
    service.SetThumbnailFolder(cache.path());
    for (int round = 0; round < 2; ++round) {
      DecodeClient client(service);
      client.UseThumbnailCache(true);
      QSignalSpy ready(&client, &DecodeClient::Ready);
      client.Request(0, path, QSize(114, 86));
      QTRY_COMPARE(ready.count(), 1);
      QVERIFY2(!ready[0][3].toBool(), "failed");
      QCOMPARE(ready[0][2].toSize(), QSize(640, 480));
      const QImage image = ready[0][1].value<QImage>();
      QCOMPARE(image.size(), QSize(114, 86));
      QVERIFY(Near(image.pixelColor(57, 43), Qt::blue, 24));
      service.WaitForDone();
    }
    QVERIFY(service.CacheHitCount() > 0);
  }

  // A cell whose facts are not known yet gets them with its picture from one visit of the file, and
  // libheif opens the file once for both: an opening reads the coded data of every picture in the file
  // (on a phone's photo, megabytes). Counted by the bytes this thread reads, against the facts and the
  // read ahead asked apart (two openings) and against the facts alone (one).
  void OneOpeningForACellsVisit_data() { ContainerTurnsOnce_data(); }
  void OneOpeningForACellsVisit() {
    QFETCH(QByteArray, format);
    // Busy, so that the coded picture outweighs the boxes around it.
    const QImage photo = test::Busy(QSize(800, 600));
    test::HeifOptions options;
    options.thumbnail_side = 320;
    options.fast = true;
    const QString path = Write("visited." + format, photo, format, options);
    QVERIFY(!path.isEmpty());
    const PictureKind kind = KindOf(path);
    QVERIFY(VisitsOnce(kind));
    const QSize cell(160, 120);
    const auto budget = std::make_shared<ReadAheadBudget>(64 << 20);

    const qint64 start = test::BytesRead(test::Reader::kThisThread);
    QVERIFY(start >= 0);
    QVERIFY(!ReadFileFacts(path, kind).failure.failed());
    const qint64 facts_alone = test::BytesRead(test::Reader::kThisThread) - start;
    const PictureRead apart = ReadPicture(path, kind, cell, cell, {}, budget);
    const qint64 both_apart = test::BytesRead(test::Reader::kThisThread) - start;
    QVERIFY(apart.result && apart.result->ok());

    FileFacts facts;
    QSize natural_asked;
    const qint64 before_visit = test::BytesRead(test::Reader::kThisThread);
    const PictureRead visit = VisitPicture(
        path, kind,
        [&natural_asked, cell](QSize natural) {
          natural_asked = natural;
          return DecodeSizes{cell, cell};
        },
        {}, budget, facts);
    const qint64 visited = test::BytesRead(test::Reader::kThisThread) - before_visit;
    QVERIFY(!facts.failure.failed());
    QCOMPARE(facts.natural_size, QSize(800, 600));
    QCOMPARE(natural_asked, QSize(800, 600));
    QVERIFY(!facts.animated);
    QCOMPARE(facts.bytes, QFileInfo(path).size());
    QVERIFY(visit.result && visit.result->ok());
    QVERIFY(!visit.bytes);
    QCOMPARE(visit.result->natural_size, QSize(800, 600));
    QCOMPARE(visit.result->image.size(), QSize(320, 240));
    QVERIFY2(facts_alone > 0 && visited <= both_apart - facts_alone / 2,
             qPrintable(QStringLiteral("visit %1 bytes, facts and read apart %2, facts alone %3, file %4")
                            .arg(visited)
                            .arg(both_apart)
                            .arg(facts_alone)
                            .arg(facts.bytes)));
  }

  // A cell's HEIC is read with its thumbnail item decoded on the way, which takes the processor tens
  // of milliseconds for a large one: the reading pool is sized to the disk, which reads a local file
  // at once, and stays small. Grown to its cap, it would decode the cells ahead of the view together
  // with those in view, on threads that outnumber the cores.
  void ThumbnailDecodesLeaveTheReadingPoolSmall() {
    // A plain picture, quick to open, with a busy thumbnail item as large as is used, slow to decode.
    QImage plain(1280, 960, QImage::Format_RGB32);
    plain.fill(Qt::blue);
    test::HeifOptions options;
    options.thumbnail_side = 1024;
    options.thumbnail = test::Busy(QSize(1280, 960));
    options.quality = 100;
    options.fast = true;
    const QString first = Write("large_thumbnail.heic", plain, "heic", options);
    QVERIFY(!first.isEmpty());
    constexpr int kCells = 12;
    QStringList paths{first};
    for (int i = 1; i < kCells; ++i) {
      paths.append(Path(QStringLiteral("large_thumbnail_%1.heic").arg(i)));
      QVERIFY(QFile::copy(first, paths.last()));
    }
    DecodeService service;
    DecodeClient client(service);
    QCOMPARE(service.ReadingThreads(), DecodeService::kDefaultReadingThreads);
    QSignalSpy ready(&client, &DecodeClient::Ready);
    for (int i = 0; i < kCells; ++i) {
      client.RequestWithFacts(i, paths[i], QSize(1024, 1024),
                              [](QSize natural) { return natural.scaled(1024, 1024, Qt::KeepAspectRatio); });
    }
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), kCells, 120'000);
    for (const QList<QVariant>& answer : ready) {
      QVERIFY(!answer[3].toBool());
      const QImage image = answer[1].value<QImage>();
      QCOMPARE(image.size(), QSize(1024, 768));
      // The thumbnail item's, not the picture's blue.
      QVERIFY(!Near(image.pixelColor(500, 300), Qt::blue, 24));
    }
    QCOMPARE(service.ReadingThreads(), ReadingPace::kFewestThreads);
  }

  // A thumbnail item of another shape than the picture (bars around it) is passed over.
  void LetterboxedThumbnailPassedOver() {
    test::HeifOptions options;
    options.thumbnail_side = 32;
    QImage barred(64, 64, QImage::Format_RGB32);
    barred.fill(Qt::black);
    QPainter(&barred).drawImage(0, 8, Marked(Qt::green));
    options.thumbnail = barred;
    const QString path = Write("barred.heic", Marked(), "heic", options);
    QVERIFY(!path.isEmpty());
    const DecodeResult cell = DecodePicture(path, KindOf(path), QSize(16, 12), {}, QSize(16, 12));
    QVERIFY(cell.ok());
    QCOMPARE(cell.image.size(), QSize(64, 48));
    QVERIFY(Near(cell.image.pixelColor(56, 40), Qt::blue, 24));
  }

  // An animated WebP is animated by its facts, as an animated GIF is; a still one is not.
  void AnimatedWebp() {
    const QString path = Path("moving.webp");
    QVERIFY(test::WriteFile(path, test::AnimatedWebp()));
    FileFacts facts = ReadFileFacts(path, KindOf(path));
    QVERIFY(!facts.failure.failed());
    QCOMPARE(facts.natural_size, QSize(16, 12));
    QVERIFY(facts.animated);
    QVERIFY(MayAnimate(KindOf(path)));
    const QString still = Write("still.webp", Marked(), "webp");
    facts = ReadFileFacts(still, KindOf(still));
    QVERIFY(!facts.animated);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::PictureFormatsDecodeTest)
#include "formats_test.moc"
