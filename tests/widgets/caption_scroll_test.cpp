/*
 * Checks the caption scrolling helpers with Qt Test: a data-driven case pairs a full caption and
 * its current, shortened text with the text expected after one scroll right, and a plain case
 * drops characters from the left.
 */
#include "widgets/caption_scroll.h"

#include <QTest>

namespace kadrion {

class CaptionScrollTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row expects at most two hidden characters back, taken from the end of shown: "Beautiful"
  // with "iful" gives "utiful", and an empty edit of "Summer" gives "er".
  void Right_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("result");
    QTest::newRow("Holiday after two left ticks") << "Holiday"
                                                  << "liday"
                                                  << "Holiday";
    QTest::newRow("two hidden of five") << "Beautiful"
                                        << "iful"
                                        << "utiful";
    QTest::newRow("nothing hidden") << "Sea"
                                    << "Sea"
                                    << "Sea";
    QTest::newRow("empty edit") << "Summer"
                                << ""
                                << "er";
    QTest::newRow("typed longer than shown") << "ab"
                                             << "abcdef"
                                             << "ab";
  }
  void Right() {
    QFETCH(QString, shown);
    QFETCH(QString, current);
    QFETCH(QString, result);
    QCOMPARE(ScrollCaptionRight(shown, current), result);
  }

  void LeftDropsFirstCharacter() {
    QCOMPARE(ScrollCaptionLeft(ScrollCaptionLeft("Holiday")), QStringLiteral("liday"));
    // An empty caption stays an empty string instead of failing.
    QCOMPARE(ScrollCaptionLeft(""), QString());
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::CaptionScrollTest)
#include "caption_scroll_test.moc"
