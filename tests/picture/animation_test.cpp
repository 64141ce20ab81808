/*
 * Checks that AnimationOf returns a player only for bytes holding at least one animation frame.
 * Each data row gives the bytes, an optional size to scale to while reading, and the first frame's
 * expected size. A two-frame GIF, read as it is or scaled to 8 x 6, must give a player that starts
 * red at that size and turns blue on the next frame. Empty bytes, a bare header, a truncated GIF
 * and a JPEG must give no player.
 */
#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QTest>

#include "picture/animation_reader.h"
#include "picture/fixtures.h"

namespace kadrion {
namespace {

// A GIF of 16 x 12 that turns from red to blue.
QByteArray RedThenBlue() {
  const test::GifFrame red{std::vector<unsigned char>(16 * 12, 0)};
  const test::GifFrame blue{std::vector<unsigned char>(16 * 12, 1)};
  return test::EncodeGif(16, 12, {red, blue});
}

// A still picture that Qt reads without trouble; AnimationOf must still refuse it.
QByteArray Jpeg() {
  QImage image(16, 12, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

}  // namespace

class AnimationTest : public QObject {
  Q_OBJECT

 private slots:
  void PlaysOnlyWhatHasAFrame_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QSize>("first_frame");  // empty: no player
    const QByteArray gif = RedThenBlue();
    QTest::newRow("an animation") << gif << QSize() << QSize(16, 12);
    QTest::newRow("scaled as it is read") << gif << QSize(8, 6) << QSize(8, 6);
    QTest::newRow("nothing") << QByteArray() << QSize() << QSize();
    // Qt's player takes these for valid animations standing on their first frame.
    QTest::newRow("a header and nothing else") << QByteArray("GIF89a broken") << QSize() << QSize();
    // Keeps only the bytes before the first graphic control extension (21 F9 04), so no frame
    // follows the header.
    QTest::newRow("cut before the first frame")
        << gif.left(gif.indexOf(QByteArray::fromHex("21f904"))) << QSize() << QSize();
    QTest::newRow("a JPEG") << Jpeg() << QSize() << QSize();
  }
  void PlaysOnlyWhatHasAFrame() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, scaled);
    QFETCH(QSize, first_frame);
    const std::unique_ptr<QMovie> movie = AnimationOf(bytes, scaled);
    // QSize() is invalid, so only the rows with a real first-frame size expect a player.
    QCOMPARE(movie != nullptr, first_frame.isValid());
    if (!movie) return;
    QCOMPARE(movie->currentImage().size(), first_frame);
    // Both frames are one flat colour, so pixel (0, 0) tells them apart at any scale.
    QCOMPARE(movie->currentImage().pixelColor(0, 0), QColor(Qt::red));
    // The player reads its bytes on: the second frame follows.
    QVERIFY(movie->jumpToNextFrame());
    QCOMPARE(movie->currentImage().pixelColor(0, 0), QColor(Qt::blue));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::AnimationTest)
#include "animation_test.moc"
