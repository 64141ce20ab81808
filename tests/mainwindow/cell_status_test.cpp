/*
 * Checks NextStatus, which moves a picture cell's status on each event: facts about the picture
 * take kUnknown to kSized, a thumbnail takes kSized to kShown, and dropping the thumbnail takes
 * kShown back to kSized. Every other pair leaves the status as it was, and there is one row for
 * each of the nine pairs.
 */
#include "mainwindow/cell_status.h"

#include <QTest>

namespace kadrion {

class CellStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void Transitions_data() {
    QTest::addColumn<CellStatus>("status");
    QTest::addColumn<CellEvent>("event");
    QTest::addColumn<CellStatus>("next");
    using S = CellStatus;
    using E = CellEvent;
    QTest::newRow("unknown, facts") << S::kUnknown << E::kFactsArrived << S::kSized;
    // A thumbnail that arrives before the facts is ignored, so a cell only reaches kShown after it
    // has been sized.
    QTest::newRow("unknown, stray thumbnail") << S::kUnknown << E::kThumbnail << S::kUnknown;
    QTest::newRow("unknown, dropped") << S::kUnknown << E::kDropped << S::kUnknown;
    QTest::newRow("sized, thumbnail") << S::kSized << E::kThumbnail << S::kShown;
    QTest::newRow("sized, facts again") << S::kSized << E::kFactsArrived << S::kSized;
    QTest::newRow("sized, dropped") << S::kSized << E::kDropped << S::kSized;
    QTest::newRow("shown, dropped") << S::kShown << E::kDropped << S::kSized;
    QTest::newRow("shown, larger thumbnail") << S::kShown << E::kThumbnail << S::kShown;
    QTest::newRow("shown, facts again") << S::kShown << E::kFactsArrived << S::kShown;
  }
  void Transitions() {
    QFETCH(CellStatus, status);
    QFETCH(CellEvent, event);
    QFETCH(CellStatus, next);
    QCOMPARE(NextStatus(status, event), next);
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::CellStatusTest)
#include "cell_status_test.moc"
