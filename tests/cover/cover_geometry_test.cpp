/*
 * Checks the size arithmetic of the cover: CoverClientSize fits a picture into a box of half the
 * screen, and CoverOrigin centres a size on an area given by its corner and size. QTest runs each
 * method once per row of the _data table with the same name, so a new case is just a new row. The
 * rows fix the box (half the screen's width by half its height, rounded down), rounding to the
 * nearest pixel with ties to even, a one-pixel floor, exact results for values far beyond int
 * products, and an empty result for zero or negative input.
 */
#include "cover/cover_geometry.h"

#include <QTest>
#include <optional>

// Lets std::optional<CoverSize> be a QTest column and a QFETCH type; an empty optional is the
// expected answer for input that is rejected.
Q_DECLARE_METATYPE(std::optional<kadrion::CoverSize>)

namespace kadrion {
namespace {

class CoverGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void ClientSize_data() {
    QTest::addColumn<int>("picture_width");
    QTest::addColumn<int>("picture_height");
    QTest::addColumn<int>("screen_width");
    QTest::addColumn<int>("screen_height");
    QTest::addColumn<std::optional<CoverSize>>("expected");
    const auto size = [](int w, int h) { return std::optional<CoverSize>(CoverSize{w, h}); };
    QTest::newRow("landscape") << 800 << 600 << 1024 << 768 << size(512, 384);
    // The height limits here: the box is 512 by 384, and 384 * 600 / 800 = 288.
    QTest::newRow("portrait") << 600 << 800 << 1024 << 768 << size(288, 384);
    QTest::newRow("square takes half the height") << 500 << 500 << 1024 << 768 << size(384, 384);
    // 512 * 601 / 800 = 384.64, which goes to the nearest pixel, 385.
    QTest::newRow("384.64 rounds up") << 800 << 601 << 1024 << 768 << size(512, 385);
    // 5 * 512 / 1024 = 2.5 and 7 * 512 / 1024 = 3.5: halves go to the even neighbour.
    QTest::newRow("half rounds to even") << 1024 << 5 << 1024 << 768 << size(512, 2);
    QTest::newRow("3.5 rounds to 4") << 1024 << 7 << 1024 << 768 << size(512, 4);
    // The box is 1025 / 2 = 512 by 769 / 2 = 384, the same as on the even screen.
    QTest::newRow("odd screen width is halved down") << 800 << 600 << 1025 << 769 << size(512, 384);
    QTest::newRow("tiny picture is enlarged") << 4 << 3 << 1024 << 768 << size(512, 384);
    // 512 * 1 / 30000 would round to 0, yet the height is kept at one pixel.
    QTest::newRow("a sliver keeps one pixel") << 30000 << 1 << 1024 << 768 << size(512, 1);
    // The box is 1e9 square and the width limits: 1e9 * 32767 / 32768 = 999969482.4, so 999969482,
    // although 1e9 * 32767 is far outside int.
    QTest::newRow("largest picture on a huge screen")
        << 32768 << 32767 << 2000000000 << 2000000000 << size(1000000000, 999969482);
    QTest::newRow("no width") << 0 << 600 << 1024 << 768 << std::optional<CoverSize>();
    QTest::newRow("no height") << 800 << 0 << 1024 << 768 << std::optional<CoverSize>();
    QTest::newRow("negative") << -800 << 600 << 1024 << 768 << std::optional<CoverSize>();
    QTest::newRow("no screen") << 800 << 600 << 0 << 0 << std::optional<CoverSize>();
  }

  void ClientSize() {
    QFETCH(int, picture_width);
    QFETCH(int, picture_height);
    QFETCH(int, screen_width);
    QFETCH(int, screen_height);
    QFETCH(std::optional<CoverSize>, expected);
    const std::optional<CoverSize> got =
        CoverClientSize({picture_width, picture_height}, {screen_width, screen_height});
    QCOMPARE(got.has_value(), expected.has_value());
    if (expected) {
      QCOMPARE(got->width, expected->width);
      QCOMPARE(got->height, expected->height);
    }
  }

  void Origin_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // (1024 - 512) / 2 = 256 and (768 - 384) / 2 = 192.
    QTest::newRow("whole screen") << 0 << 0 << 1024 << 768 << 256 << 192;
    // (1025 - 512) / 2 = 256.5 is cut down to 256, and likewise 192.5 to 192.
    QTest::newRow("odd leftover") << 0 << 0 << 1025 << 769 << 256 << 192;
    // 10 + (1014 - 512) / 2 = 261 and 40 + (728 - 384) / 2 = 212: centred on the area, then
    // shifted by its corner.
    QTest::newRow("work area below a panel") << 10 << 40 << 1014 << 728 << 261 << 212;
  }

  void Origin() {
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(CoverOrigin({512, 384}, left, top, {width, height}), (CoverPoint{x, y}));
  }
};

}  // namespace
}  // namespace kadrion

// Runs without a QApplication, since these tests make no widget.
QTEST_APPLESS_MAIN(kadrion::CoverGeometryTest)
#include "cover_geometry_test.moc"
