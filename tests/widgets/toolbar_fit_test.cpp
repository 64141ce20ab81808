#include "widgets/toolbar_fit.h"

#include <QTest>

Q_DECLARE_METATYPE(std::vector<int>)

namespace kadrion {
namespace {

// The main window's row: the album buttons and spin edits where they stand, then export,
// settings and about at the right end.
std::vector<ToolbarSlot> MainRow() {
  std::vector<ToolbarSlot> row;
  for (int left : {258, 298, 338}) row.push_back({left, 39, false});
  row.push_back({396, 44, false});
  row.push_back({444, 44, false});
  for (int left : {512, 554, 596, 638, 680, 722}) row.push_back({left, 39, false});
  row.push_back({0, 54, true});
  row.push_back({0, 39, true});
  row.push_back({0, 39, true});
  return row;
}

constexpr int kMore = 39;
constexpr int kGap = 10;
constexpr int kGone = -1;

}  // namespace

class ToolbarFitTest : public QObject {
  Q_OBJECT

 private slots:
  // The lefts of the last slots (..., add pictures, export, settings, about), -1 for one in the
  // overflow menu.
  void MainRowByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<std::vector<int>>("lefts");
    QTest::addColumn<int>("more_left");
    QTest::addColumn<int>("free_width");
    // As wide as the layout's rule wants: every button at its place, the field between.
    QTest::newRow("1280") << 1280 << std::vector<int>{722, 1142, 1198, 1239} << kGone << 1142 - 10 - 771;
    QTest::newRow("group just clears") << 909 << std::vector<int>{722, 771, 827, 868} << kGone << kGone;
    // Settings would reach into "Ещё" (867): it and about go there, export stays.
    QTest::newRow("one short") << 908 << std::vector<int>{722, 771, kGone, kGone} << 867 << kGone;
    QTest::newRow("1600x900 at 2") << 800 << std::vector<int>{kGone, kGone, kGone, kGone} << 759 << kGone;
    // The music button (638) and all after it.
    QTest::newRow("from the music button on")
        << 700 << std::vector<int>{554, 596, kGone, kGone, kGone, kGone, kGone, kGone} << 659 << kGone;
  }
  void MainRowByWidth() {
    QFETCH(int, width);
    QFETCH(std::vector<int>, lefts);
    QFETCH(int, more_left);
    QFETCH(int, free_width);
    const std::vector<ToolbarSlot> row = MainRow();
    const ToolbarFit fit = FitToolbar(row, width, kMore, kGap);
    QCOMPARE(fit.lefts.size(), row.size());
    for (size_t i = 0; i < lefts.size(); ++i)
      QCOMPARE(fit.lefts[row.size() - lefts.size() + i].value_or(kGone), lefts[i]);
    QCOMPARE(fit.more_left.value_or(kGone), more_left);
    if (free_width == kGone) {
      QVERIFY(fit.free_right <= fit.free_left);
    } else {
      QCOMPARE(fit.free_right - fit.free_left, free_width);
    }
  }

  // Whatever the width: nothing placed overlaps, reaches past the bar or the overflow button, and
  // the slots left out are the last ones, in their order.
  void NothingOverlaps() {
    const std::vector<ToolbarSlot> row = MainRow();
    for (int width = 200; width <= 2000; ++width) {
      const ToolbarFit fit = FitToolbar(row, width, kMore, kGap);
      const int limit = fit.more_left ? *fit.more_left : width;
      int previous_right = 0;
      bool gone = false;
      for (size_t i = 0; i < row.size(); ++i) {
        if (!fit.lefts[i]) {
          gone = true;
          continue;
        }
        QVERIFY2(!gone, qPrintable(QString("width %1: slot %2 placed after one left out").arg(width).arg(i)));
        QVERIFY2(*fit.lefts[i] >= previous_right, qPrintable(QString("width %1, slot %2").arg(width).arg(i)));
        previous_right = *fit.lefts[i] + row[i].width;
        QVERIFY2(previous_right <= limit, qPrintable(QString("width %1, slot %2").arg(width).arg(i)));
      }
      QCOMPARE(fit.more_left.has_value(), gone);
    }
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::ToolbarFitTest)
#include "toolbar_fit_test.moc"
