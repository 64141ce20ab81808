#include "session/pending_captions.h"

#include <QTest>

namespace kadrion {

class PendingCaptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // With FileNameDesc the edit shows "name-without-extension blank text"; what is stored loses the
  // prefix only while the text still begins with it.
  // Every line break, tab and other control character becomes one space; nothing else changes.
  void OneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringLiteral("Закат, 2003 г.") << QStringLiteral("Закат, 2003 г.");
    QTest::newRow("Windows line break") << "a\r\nb"
                                        << "a  b";
    QTest::newRow("tab and line feed") << "\ta\nb\t"
                                       << " a b ";
    QTest::newRow("line and paragraph separators")
        << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) << "a b ";
    QTest::newRow("zero and escape") << QString("a") + QChar(0) + "b" + QChar(0x1b) << "a b ";
  }
  void OneLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(OneLineText(text), line);
  }

  void DescriptionRoundTrip_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("untouched") << "/p/red.jpg"
                               << "red закат"
                               << "закат";
    QTest::newRow("text after the name edited") << "/p/red.jpg"
                                                << "red sunset"
                                                << "sunset";
    QTest::newRow("rewritten") << "/p/red.jpg"
                               << "Sunset at the sea"
                               << "Sunset at the sea";
    QTest::newRow("name edited") << "/p/red.jpg"
                                 << "rex закат"
                                 << "rex закат";
    QTest::newRow("blank removed") << "/p/red.jpg"
                                   << "redзакат"
                                   << "redзакат";
    QTest::newRow("only the prefix") << "/p/red.jpg"
                                     << "red "
                                     << "";
    QTest::newRow("emptied") << "/p/red.jpg"
                             << ""
                             << "";
    QTest::newRow("Cyrillic name") << "/p/Море.JPG"
                                   << "Море волны"
                                   << "волны";
    QTest::newRow("short name") << "/p/a.gif"
                                << "a b"
                                << "b";
  }
  void DescriptionRoundTrip() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QCOMPARE(DescriptionToStore(path, shown), stored);
    // What is stored comes back as shown whenever the prefix was kept.
    if (shown.startsWith(FileNamePrefix(path))) QCOMPARE(DescriptionShown(path, stored), shown);
  }

  void LoadShowsThePrefixOnlyWithTheOption() {
    PendingCaptions pending;
    pending.Load(1, 2, "/p/red.jpg", {"T", "D", "закат"}, true);
    QCOMPARE(pending.Shown().Description, QStringLiteral("red закат"));
    QVERIFY(!pending.CaptionsDirty());
    pending.Load(1, 2, "/p/red.jpg", {"T", "D", "закат"}, false);
    QCOMPARE(pending.Shown().Description, QStringLiteral("закат"));
  }

  void RemovedPictureRenumbersOrForgets_data() {
    QTest::addColumn<int>("removed_key");
    QTest::addColumn<int>("removed_number");
    QTest::addColumn<int>("number_after");
    QTest::newRow("its own picture") << 1 << 3 << 0;
    QTest::newRow("an earlier one") << 1 << 2 << 2;
    QTest::newRow("a later one") << 1 << 4 << 3;
    QTest::newRow("another album") << 2 << 1 << 3;
  }
  void RemovedPictureRenumbersOrForgets() {
    QFETCH(int, removed_key);
    QFETCH(int, removed_number);
    QFETCH(int, number_after);
    PendingCaptions pending;
    pending.Load(1, 3, "/p/c.jpg", {}, false);
    pending.SetCaptionsDirty(true);
    pending.PictureRemoved(removed_key, removed_number);
    QCOMPARE(pending.PictureNumber(), number_after);
    QCOMPARE(pending.CaptionsDirty(), number_after != 0);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PendingCaptionsTest)
#include "pending_captions_test.moc"
