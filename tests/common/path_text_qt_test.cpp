#include "common/path_text_qt.h"

#include <QTest>

namespace kadrion {

class PathTextQtTest : public QObject {
  Q_OBJECT

 private slots:
  // The twin for a screen of twice the density is named by the part of the name before the
  // extension; dots in folder names and names without an extension do not mislead it.
  void TwiceTheDensity_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("twin");
    QTest::newRow("resource") << ":/assets/cant_open.jpg"
                              << ":/assets/cant_open@2x.jpg";
    QTest::newRow("spaces") << "/usr/share/kadrion/Cant Open.gif"
                            << "/usr/share/kadrion/Cant Open@2x.gif";
    QTest::newRow("dotted folder") << "/home/a.b/Cant Open"
                                   << "/home/a.b/Cant Open@2x";
    QTest::newRow("two dots") << "/p/photo.v2.jpg"
                              << "/p/photo.v2@2x.jpg";
    QTest::newRow("hidden file") << "/p/.hidden"
                                 << "/p/.hidden@2x";
    QTest::newRow("bare name") << "splash.png"
                               << "splash@2x.png";
  }
  void TwiceTheDensity() {
    QFETCH(QString, path);
    QFETCH(QString, twin);
    QCOMPARE(kadrion::TwiceTheDensity(path), twin);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PathTextQtTest)
#include "path_text_qt_test.moc"
