#include "platform/user_dialogs.h"

#include <QDir>
#include <QTest>

namespace kadrion {

// Each chooser asks the file chooser for its own filters, with several files or one, with a preview
// or without, and gives back what was chosen.
class UserDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void ChoosersAskForTheirFiles_data() {
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QString>("first_filter");
    QTest::addColumn<int>("filters");
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QStringList>("listed");      // names the first filter lets through
    QTest::addColumn<QStringList>("not_listed");  // and names it leaves out
    QTest::newRow("pictures") << "pictures"
                              << "All (*.gif;*.jpg;*.bmp)" << 4 << true << true
                              << QStringList{"a.gif", "b.JPG", "c.Bmp"} << QStringList{"d.jpeg", "e.png"};
    QTest::newRow("cover or background") << "picture"
                                         << "All (*.jpg;*.jpeg;*.bmp)" << 1 << false << true
                                         << QStringList{"a.jpg", "b.BMP"} << QStringList{"c.jpeg", "d.gif"};
    QTest::newRow("sound") << "sound"
                           << "All (*.wav;*.wma;*.mp3)" << 1 << false << false
                           << QStringList{"a.wav", "b.WMA", "c.Mp3"} << QStringList{"d.ogg", "e.wav.txt"};
    QTest::newRow("default cover") << "default cover"
                                   << "All (*.gif;*.jpg;*.bmp)" << 1 << false << true
                                   << QStringList{"a.GIF", "b.jpg", "c.bmp"} << QStringList{"d.jpeg"};
  }
  void ChoosersAskForTheirFiles() {
    QFETCH(QString, chooser);
    QFETCH(QString, first_filter);
    QFETCH(int, filters);
    QFETCH(bool, several);
    QFETCH(bool, preview);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, not_listed);
    std::optional<FileChoice> asked;
    QStringList answer = {"/a/x", "/a/y"};
    QtUserDialogs dialogs([](QWidget*, const QString&, const QString&) { return std::optional<QString>(); },
                          [&](QWidget*, const FileChoice& choice) {
                            asked = choice;
                            return answer;
                          });
    const auto choose = [&]() -> QStringList {
      if (chooser == "pictures") return dialogs.ChoosePictures(nullptr);
      std::optional<QString> one;
      if (chooser == "picture") one = dialogs.ChoosePicture(nullptr);
      if (chooser == "sound") one = dialogs.ChooseSound(nullptr);
      if (chooser == "default cover") one = dialogs.ChooseDefaultCover(nullptr);
      return one ? QStringList{*one} : QStringList();
    };
    QCOMPARE(choose(), several ? answer : QStringList{"/a/x"});
    QVERIFY(asked);
    QCOMPARE(asked->filters.size(), filters);
    QCOMPARE(asked->filters[0].text, first_filter);
    QCOMPARE(asked->several, several);
    QCOMPARE(asked->preview, preview);
    for (const QString& name : listed)
      QVERIFY2(QDir::match(asked->filters[0].patterns, name), qPrintable(name));
    for (const QString& name : not_listed)
      QVERIFY2(!QDir::match(asked->filters[0].patterns, name), qPrintable(name));
    answer.clear();  // cancelled
    QCOMPARE(choose(), QStringList());
  }

  // With every format taken, the picture choosers list every format of the table, the one
  // for many pictures with a line per format besides; the sound chooser stays as it is.
  void ChoosersTakeAllFormats_data() {
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<int>("filters");
    QTest::newRow("pictures") << "pictures" << 9;
    QTest::newRow("picture") << "picture" << 1;
    QTest::newRow("default cover") << "default cover" << 1;
  }
  void ChoosersTakeAllFormats() {
    QFETCH(QString, chooser);
    QFETCH(int, filters);
    std::optional<FileChoice> asked;
    bool all = true;
    QtUserDialogs dialogs([](QWidget*, const QString&, const QString&) { return std::optional<QString>(); },
                          [&](QWidget*, const FileChoice& choice) {
                            asked = choice;
                            return QStringList();
                          },
                          [&all] { return all; });
    const auto choose = [&] {
      if (chooser == "pictures") dialogs.ChoosePictures(nullptr);
      if (chooser == "picture") dialogs.ChoosePicture(nullptr);
      if (chooser == "default cover") dialogs.ChooseDefaultCover(nullptr);
    };
    choose();
    QVERIFY(asked);
    QCOMPARE(asked->filters.size(), filters);
    QVERIFY(asked->filters[0].text.startsWith("All (*.gif;*.jpg;*.jpeg;"));
    for (const QString name : {"IMG_0001.HEIC", "b.jpeg", "c.webp", "d.TIF", "e.avif", "f.png", "g.JPG"})
      QVERIFY2(QDir::match(asked->filters[0].patterns, name), qPrintable(name));
    for (const QString name : {"a.txt", "b.jpg.bak", "c.mp3"})
      QVERIFY2(!QDir::match(asked->filters[0].patterns, name), qPrintable(name));
    // Turned off again: the classic filters.
    all = false;
    choose();
    QVERIFY(!QDir::match(asked->filters[0].patterns, QStringLiteral("b.heic")));
    QVERIFY(QDir::match(asked->filters[0].patterns, QStringLiteral("b.jpg")));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::UserDialogsTest)
#include "user_dialogs_test.moc"
