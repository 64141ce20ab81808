/*
 * Checks DevicePixels against a table of logical sizes and scale ratios. Qt runs devicePixels once
 * per row of devicePixels_data, and each row compares DevicePixels(logical, ratio) with the
 * expected device size.
 */
#include "picture/device_pixels.h"

#include <QTest>
#include <cmath>

using namespace kadrion;

class DevicePixelsTest : public QObject {
  Q_OBJECT

 private slots:
  // The decode sizes of a cell's picture, the start page's cover and the properties window's picture
  // at the scales desktops offer.
  void devicePixels_data() {
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("device");
    QTest::newRow("1: as laid out") << QSize(101, 76) << 1.0 << QSize(101, 76);
    QTest::newRow("1.25") << QSize(101, 76) << 1.25 << QSize(126, 95);
    // 102 × 1.25 = 127.5 gives 128, and 2 × 1.25 = 2.5 gives 3, so a half rounds up.
    QTest::newRow("1.25, a half rounds up") << QSize(102, 2) << 1.25 << QSize(128, 3);
    QTest::newRow("1.5") << QSize(100, 75) << 1.5 << QSize(150, 113);
    // 33 × 1.5 = 49.5 gives 50.
    QTest::newRow("1.5, odd sides") << QSize(33, 1) << 1.5 << QSize(50, 2);
    QTest::newRow("2") << QSize(100, 67) << 2.0 << QSize(200, 134);
    QTest::newRow("2, the largest cell") << QSize(1270, 760) << 2.0 << QSize(2540, 1520);
    QTest::newRow("an empty side stays empty") << QSize(0, 40) << 2.0 << QSize(0, 80);
    QTest::newRow("below 1 counts as 1") << QSize(40, 30) << 0.5 << QSize(40, 30);
    QTest::newRow("not a number counts as 1") << QSize(40, 30) << std::nan("") << QSize(40, 30);
  }
  void devicePixels() {
    QFETCH(QSize, logical);
    QFETCH(double, ratio);
    QFETCH(QSize, device);
    QCOMPARE(DevicePixels(logical, ratio), device);
  }
};

// Builds a test main without a QApplication.
QTEST_APPLESS_MAIN(DevicePixelsTest)
#include "device_pixels_test.moc"
