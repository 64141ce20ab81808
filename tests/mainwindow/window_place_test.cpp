/*
 * Checks PlaceOnScreen, which takes a stored window rectangle, the rectangles of the usable screen
 * areas and the window manager's frame margins, and returns where the window goes. Place_data
 * gives one row per case and Place compares the function's result with the row's expected
 * rectangle.
 */
#include "mainwindow/window_place.h"

#include <QTest>
#include <climits>

#include "support/geometry_testing.h"

// Registering these types lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(std::vector<kadrion::Rect>)
Q_DECLARE_METATYPE(kadrion::FrameMargins)

namespace kadrion {

class WindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void Place_data() {
    QTest::addColumn<Rect>("stored");
    QTest::addColumn<std::vector<Rect>>("screens");
    QTest::addColumn<Rect>("placed");
    QTest::addColumn<FrameMargins>("frame");
    // One 1280 x 1024 screen whose bottom 30 pixels are a panel.
    const std::vector<Rect> one = {{0, 0, 1280, 994}};
    // A second screen to the right of the first, lower and smaller.
    const std::vector<Rect> two = {{0, 0, 1280, 994}, {1280, 200, 1024, 738}};
    QTest::newRow("on screen stays") << Rect{50, 50, 800, 600} << one << Rect{50, 50, 800, 600}
                                     << FrameMargins{};
    QTest::newRow("touching the corners stays")
        << Rect{0, 0, 1280, 994} << one << Rect{0, 0, 1280, 994} << FrameMargins{};
    // Moved left by the overflow: 1280 - 800 = 480 puts the right edge on the screen's.
    QTest::newRow("left 1500 comes back to the right edge")
        << Rect{1500, 50, 800, 600} << one << Rect{480, 50, 800, 600} << FrameMargins{};
    QTest::newRow("left 5000") << Rect{5000, 50, 800, 600} << one << Rect{480, 50, 800, 600}
                               << FrameMargins{};
    QTest::newRow("left -3000") << Rect{-3000, 50, 800, 600} << one << Rect{0, 50, 800, 600}
                                << FrameMargins{};
    // Both axes clamp the same way: the top becomes 994 - 600 = 394.
    QTest::newRow("left and top 99999")
        << Rect{99999, 99999, 800, 600} << one << Rect{480, 394, 800, 600} << FrameMargins{};
    QTest::newRow("hanging over the bottom")
        << Rect{50, 900, 800, 600} << one << Rect{50, 394, 800, 600} << FrameMargins{};
    QTest::newRow("larger than the screen shrinks to it")
        << Rect{-20, -20, 3000, 2000} << one << Rect{0, 0, 1280, 994} << FrameMargins{};
    QTest::newRow("wider only") << Rect{300, 100, 2000, 500} << one << Rect{0, 100, 1280, 500}
                                << FrameMargins{};
    // Whatever the extreme values, the expected result is the whole usable area.
    QTest::newRow("extremes of the stored numbers")
        << Rect{INT_MAX, INT_MIN, INT_MAX, INT_MAX} << one << Rect{0, 0, 1280, 994} << FrameMargins{};
    QTest::newRow("on the second screen stays")
        << Rect{1400, 300, 600, 400} << two << Rect{1400, 300, 600, 400} << FrameMargins{};
    // Only 80 pixels lie on the first screen and 720 on the second, so it goes to the second: the
    // left becomes 1280 and the top rises from 100 to that screen's 200.
    QTest::newRow("mostly on the second screen fits into it")
        << Rect{1200, 100, 800, 600} << two << Rect{1280, 200, 800, 600} << FrameMargins{};
    // 1280 + 1024 - 800 = 1504 puts the right edge on the second screen's.
    QTest::newRow("right of the second screen goes to it")
        << Rect{5000, 300, 800, 600} << two << Rect{1504, 300, 800, 600} << FrameMargins{};
    QTest::newRow("too large for the second screen shrinks to it")
        << Rect{1300, 250, 1200, 900} << two << Rect{1280, 200, 1024, 738} << FrameMargins{};
    QTest::newRow("below the first screen's left half goes to the first")
        << Rect{100, 3000, 800, 600} << two << Rect{100, 394, 800, 600} << FrameMargins{};
    // With an empty list there is nothing to fit to, so the stored rectangle comes back as it was.
    QTest::newRow("no screen keeps the stored place")
        << Rect{5000, 50, 800, 600} << std::vector<Rect>{} << Rect{5000, 50, 800, 600} << FrameMargins{};
    QTest::newRow("screen with an origin of its own")
        << Rect{-500, -500, 400, 300} << std::vector<Rect>{{100, 40, 1180, 954}} << Rect{100, 40, 400, 300}
        << FrameMargins{};
    // A window manager's frame: borders of 1 and a title bar of 22, on a screen of 1600 x 900 at
    // scale 2 without a panel.
    const FrameMargins titled{1, 22, 1, 1};
    const std::vector<Rect> small = {{0, 0, 800, 450}};
    // The frame must fit too: the left is 0 + 1 and the top 0 + 22, the width is 800 - 1 - 1 = 798
    // and the height 450 - 22 - 1 = 427.
    QTest::newRow("stored size filling the screen leaves room for the title bar")
        << Rect{0, 0, 800, 450} << small << Rect{1, 22, 798, 427} << titled;
    QTest::newRow("frame on screen stays")
        << Rect{50, 50, 600, 300} << small << Rect{50, 50, 600, 300} << titled;
    QTest::newRow("title bar above the top comes down by its height")
        << Rect{50, 10, 600, 300} << small << Rect{50, 22, 600, 300} << titled;
    // 150 + 300 + 1 = 451 passes the 450 bottom by one pixel, so the top becomes 149.
    QTest::newRow("frame hanging over the bottom moves up by the border")
        << Rect{50, 150, 600, 300} << small << Rect{50, 149, 600, 300} << titled;
    // 200 + 600 + 1 = 801 passes 800 by one pixel, so the left becomes 199.
    QTest::newRow("frame over the right edge")
        << Rect{200, 50, 600, 300} << small << Rect{199, 50, 600, 300} << titled;
    // The left border and the title bar push the window to 1280 + 4 = 1284 and 200 + 24 = 224.
    QTest::newRow("frame stays inside the second screen")
        << Rect{1280, 210, 600, 400} << two << Rect{1284, 224, 600, 400} << FrameMargins{4, 24, 4, 4};
  }
  void Place() {
    QFETCH(Rect, stored);
    QFETCH(std::vector<Rect>, screens);
    QFETCH(Rect, placed);
    QFETCH(FrameMargins, frame);
    QCOMPARE(PlaceOnScreen(stored, screens, frame), placed);
  }
};

}  // namespace kadrion

// Only plain values are compared, so no application object is created.
QTEST_APPLESS_MAIN(kadrion::WindowPlaceTest)
#include "window_place_test.moc"
