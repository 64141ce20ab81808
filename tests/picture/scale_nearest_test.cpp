/*
 * Checks the nearest-neighbour scaler and its half-to-even rounding with Qt Test's data-driven
 * slots: each _data slot fills a table, and its paired slot runs once per row with the values
 * fetched from it. Source images come from Coordinates, whose pixels carry their own column and
 * row, so a scaled pixel's red and green name the source pixel it took. The tests expect every
 * result in RGB888, one column and one row larger than asked, and a refused request to leave the
 * destination null.
 */
#include "picture/scale_nearest.h"

#include <QTest>
#include <cfenv>

using namespace kadrion;

namespace {

// Every pixel of the source tells where it came from: red = column, green = row.
QImage Coordinates(int width, int height, QImage::Format format = QImage::Format_RGB888) {
  // Drawn in RGB32 so that setPixel stores the values exactly, then converted to the format under
  // test; qRgb keeps only the low byte of each channel, so coordinates stay distinct only up to
  // 256.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 99));
  }
  return image.convertToFormat(format);
}

}  // namespace

class ScaleNearestTest : public QObject {
  Q_OBJECT

 private slots:
  void roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("2.5 down to even") << 2.5 << 2;
    QTest::newRow("3.5 up to even") << 3.5 << 4;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("67.5") << 67.5 << 68;
    QTest::newRow("below half") << 2.4999999 << 2;
    QTest::newRow("above half") << 2.5000001 << 3;
    QTest::newRow("whole") << 7.0 << 7;
    QTest::newRow("negative half") << -2.5 << -2;
  }
  void roundHalfEven() {
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
    // Independent of the rounding mode someone else may have set.
    const int mode = std::fegetround();
    // Under FE_UPWARD a rounding that followed the current mode, as std::rint does, would give 3
    // for 2.5; the saved mode is restored before comparing, so a failing QCOMPARE cannot leave it
    // changed.
    std::fesetround(FE_UPWARD);
    const int upward = RoundHalfEven(value);
    std::fesetround(mode);
    QCOMPARE(upward, rounded);
  }

  // Source columns and rows taken by each destination column and row.
  void picks_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("rows");
    QList<int> even;
    // Halving takes every second source index: 0, 2, ... 28.
    for (int i = 0; i < 15; ++i) even << 2 * i;
    QTest::newRow("30 x 30 to 15: the album icon") << QSize(30, 30) << QSize(15, 15) << even << even;
    // Factor 2.5: the halves 2.5, 7.5, 12.5 ... go to the even neighbour.
    QTest::newRow("40 x 10 to 16 x 4")
        << QSize(40, 10) << QSize(16, 4)
        << QList<int>{0, 2, 5, 8, 10, 12, 15, 18, 20, 22, 25, 28, 30, 32, 35, 38} << QList<int>{0, 2, 5, 8};
    QTest::newRow("same size") << QSize(3, 2) << QSize(3, 2) << QList<int>{0, 1, 2} << QList<int>{0, 1};
    // Factor 1/2: destination columns 0, 1, 2, 3 map to 0, 0.5, 1, 1.5, which round to 0, 0, 1, 2;
    // 2 lies past the last source column, so column 1 is taken.
    QTest::newRow("enlarged twice") << QSize(2, 1) << QSize(4, 2) << QList<int>{0, 0, 1, 2 - 1}
                                    << QList<int>{0, 0};
    // 4 x 0.4 = 1.6 and 2 x (1 / 3) = 0.67 round to the source's size: the last column and row are taken.
    QTest::newRow("enlarged more than twice: rounding hits the edge")
        << QSize(2, 1) << QSize(5, 3) << QList<int>{0, 0, 1, 1, 1} << QList<int>{0, 0, 0};
    // Factor 3/7: column 5 maps to about 2.14 and rounds to 2, and column 6 maps to about 2.57 and
    // rounds to 3, beyond the edge, so both take column 2.
    QTest::newRow("3 to 7") << QSize(3, 1) << QSize(7, 1) << QList<int>{0, 0, 1, 1, 2, 2, 2} << QList<int>{0};
    QTest::newRow("to one pixel") << QSize(9, 9) << QSize(1, 1) << QList<int>{0} << QList<int>{0};
  }
  void picks() {
    QFETCH(QSize, source);
    QFETCH(QSize, requested);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, rows);
    const QImage image = Coordinates(source.width(), source.height());
    QImage scaled;
    QVERIFY(ScaleBitmapNearest(scaled, image, requested.width(), requested.height()));
    QCOMPARE(scaled.format(), QImage::Format_RGB888);
    // The loops below check the requested area first, then the extra column and the extra row on
    // their own.
    QCOMPARE(scaled.size(), requested + QSize(1, 1));
    for (int y = 0; y < requested.height(); ++y) {
      for (int x = 0; x < requested.width(); ++x) {
        QCOMPARE(scaled.pixel(x, y), qRgb(columns[x], rows[y], 99));
      }
    }
    // The extra column and row repeat their neighbours.
    for (int y = 0; y <= requested.height(); ++y) {
      // The min clamp makes the corner pixel at (width, height) match the last requested pixel.
      QCOMPARE(scaled.pixel(requested.width(), y),
               scaled.pixel(requested.width() - 1, std::min(y, requested.height() - 1)));
    }
    for (int x = 0; x <= requested.width(); ++x) {
      QCOMPARE(scaled.pixel(x, requested.height()), scaled.pixel(x, requested.height() - 1));
    }
  }

  void sourceFormats_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("BGR888") << int(QImage::Format_BGR888);
  }
  void sourceFormats() {
    QFETCH(int, format);
    const QImage image = Coordinates(8, 6, QImage::Format(format));
    QImage scaled;
    // 8 x 6 to 4 x 3 halves both ways, so destination (3, 2) must hold source (6, 4) whatever the
    // source format.
    QVERIFY(ScaleBitmapNearest(scaled, image, 4, 3));
    QCOMPARE(scaled.format(), QImage::Format_RGB888);
    QCOMPARE(scaled.size(), QSize(5, 4));
    QCOMPARE(scaled.pixel(3, 2), qRgb(6, 4, 99));
  }

  void indexedSource() {
    QImage image(4, 4, QImage::Format_Indexed8);
    image.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    image.fill(0);
    image.setPixel(2, 2, 1);
    QImage scaled;
    // Halving a 4 x 4 source takes (0, 0) and (2, 2), so colour index 1 reaches (1, 1) only if the
    // colour table is applied.
    QVERIFY(ScaleBitmapNearest(scaled, image, 2, 2));
    QCOMPARE(scaled.pixel(0, 0), qRgb(10, 20, 30));
    QCOMPARE(scaled.pixel(1, 1), qRgb(200, 100, 50));
  }

  void refused_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("requested");
    QTest::newRow("zero width") << QSize(4, 4) << QSize(0, 4);
    QTest::newRow("negative height") << QSize(4, 4) << QSize(4, -1);
    QTest::newRow("empty source") << QSize(0, 0) << QSize(4, 4);
    // The extra column would make this width one more than an int can hold.
    QTest::newRow("width at int's end") << QSize(4, 4) << QSize(INT_MAX, 1);
    QTest::newRow("beyond the pixel limit") << QSize(4, 4) << QSize(20000, 20000);
  }
  void refused() {
    QFETCH(QSize, source);
    QFETCH(QSize, requested);
    // An empty size gives a null QImage, not a Coordinates image.
    const QImage image = source.isEmpty() ? QImage() : Coordinates(source.width(), source.height());
    // The destination starts non-null, so the check below proves that a refusal clears it and does
    // not leave it as it was.
    QImage scaled(3, 3, QImage::Format_RGB888);
    QVERIFY(!ScaleBitmapNearest(scaled, image, requested.width(), requested.height()));
    QVERIFY(scaled.isNull());
  }
};

QTEST_GUILESS_MAIN(ScaleNearestTest)
#include "scale_nearest_test.moc"
