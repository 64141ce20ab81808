/*
 * Checks the hover hint text of a picture cell: SizeLine writes counts below 1024 in bytes and
 * larger counts in whole kilobytes, and CellHint joins the name, size and dimensions with carriage
 * returns.
 */
#include "mainwindow/cell_hint.h"

#include <QTest>

namespace kadrion {

class CellHintTest : public QObject {
  Q_OBJECT

 private slots:
  void SizeLine_data() {
    QTest::addColumn<uint>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("0") << 0u << "Размер: 0 байт";
    QTest::newRow("1023") << 1023u << "Размер: 1023 байт";
    QTest::newRow("1024") << 1024u << "Размер: 1 Кб";
    // 2047 / 1024 = 1.999 is shown as 1, so the kilobyte count is cut down rather than rounded.
    QTest::newRow("2047") << 2047u << "Размер: 1 Кб";
    QTest::newRow("4 GiB less one") << 0xFFFFFFFFu << "Размер: 4194303 Кб";
  }
  void SizeLine() {
    QFETCH(uint, bytes);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(kadrion::SizeLine(bytes)), line);
  }

  void ThreeLinesWithCarriageReturns() {
    QCOMPARE(QString::fromStdString(CellHint("sea.jpg", 20480, 800, 600)),
             QStringLiteral("Рисунок: sea.jpg\rРазмер: 20 Кб\rРазмеры: 800 X 600"));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::CellHintTest)
#include "cell_hint_test.moc"
