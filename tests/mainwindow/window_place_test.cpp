#include "mainwindow/window_place.h"

#include <QTest>
#include <climits>

#include "support/geometry_testing.h"

Q_DECLARE_METATYPE(std::vector<kadrion::Rect>)

namespace kadrion {

class WindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void Place_data() {
    QTest::addColumn<Rect>("stored");
    QTest::addColumn<std::vector<Rect>>("screens");
    QTest::addColumn<Rect>("placed");
    // One 1280 x 1024 screen whose bottom 30 pixels are a panel.
    const std::vector<Rect> one = {{0, 0, 1280, 994}};
    // A second screen to the right of the first, lower and smaller.
    const std::vector<Rect> two = {{0, 0, 1280, 994}, {1280, 200, 1024, 738}};
    QTest::newRow("on screen stays") << Rect{50, 50, 800, 600} << one << Rect{50, 50, 800, 600};
    QTest::newRow("touching the corners stays") << Rect{0, 0, 1280, 994} << one << Rect{0, 0, 1280, 994};
    QTest::newRow("left 1500 comes back to the right edge")
        << Rect{1500, 50, 800, 600} << one << Rect{480, 50, 800, 600};
    QTest::newRow("left 5000") << Rect{5000, 50, 800, 600} << one << Rect{480, 50, 800, 600};
    QTest::newRow("left -3000") << Rect{-3000, 50, 800, 600} << one << Rect{0, 50, 800, 600};
    QTest::newRow("left and top 99999") << Rect{99999, 99999, 800, 600} << one << Rect{480, 394, 800, 600};
    QTest::newRow("hanging over the bottom") << Rect{50, 900, 800, 600} << one << Rect{50, 394, 800, 600};
    QTest::newRow("larger than the screen shrinks to it")
        << Rect{-20, -20, 3000, 2000} << one << Rect{0, 0, 1280, 994};
    QTest::newRow("wider only") << Rect{300, 100, 2000, 500} << one << Rect{0, 100, 1280, 500};
    QTest::newRow("extremes of the stored numbers")
        << Rect{INT_MAX, INT_MIN, INT_MAX, INT_MAX} << one << Rect{0, 0, 1280, 994};
    QTest::newRow("on the second screen stays")
        << Rect{1400, 300, 600, 400} << two << Rect{1400, 300, 600, 400};
    QTest::newRow("mostly on the second screen fits into it")
        << Rect{1200, 100, 800, 600} << two << Rect{1280, 200, 800, 600};
    QTest::newRow("right of the second screen goes to it")
        << Rect{5000, 300, 800, 600} << two << Rect{1504, 300, 800, 600};
    QTest::newRow("too large for the second screen shrinks to it")
        << Rect{1300, 250, 1200, 900} << two << Rect{1280, 200, 1024, 738};
    QTest::newRow("below the first screen's left half goes to the first")
        << Rect{100, 3000, 800, 600} << two << Rect{100, 394, 800, 600};
    QTest::newRow("no screen keeps the stored place")
        << Rect{5000, 50, 800, 600} << std::vector<Rect>{} << Rect{5000, 50, 800, 600};
    QTest::newRow("screen with an origin of its own")
        << Rect{-500, -500, 400, 300} << std::vector<Rect>{{100, 40, 1180, 954}} << Rect{100, 40, 400, 300};
  }
  void Place() {
    QFETCH(Rect, stored);
    QFETCH(std::vector<Rect>, screens);
    QFETCH(Rect, placed);
    QCOMPARE(PlaceOnScreen(stored, screens), placed);
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::WindowPlaceTest)
#include "window_place_test.moc"
