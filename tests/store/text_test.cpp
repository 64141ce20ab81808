#include <QTest>

#include "common/cp1251.h"
#include "common/path_text.h"
#include "store/text255.h"

namespace kadrion {

class TextTest : public QObject {
  Q_OBJECT

 private slots:
  void Text255RoundTrip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("Trip") << QByteArray("Trip") << QByteArray("Trip");
    QTest::newRow("255 bytes, no zero") << QByteArray(255, 'x') << QByteArray(255, 'x');
    QTest::newRow("zero inside") << QByteArray("Sea\0\0ab", 7) << QByteArray("Sea");
  }
  void Text255RoundTrip() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, read);
    Text255 field;
    field.fill('#');
    WriteText255(std::string_view(text.constData(), static_cast<size_t>(text.size())), field);
    for (size_t i = static_cast<size_t>(text.size()); i < field.size(); ++i) QCOMPARE(field[i], '\0');
    QCOMPARE(QByteArray::fromStdString(ReadText255(field)), read);
  }

  void ExtensionAndName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("name");
    QTest::newRow("jpg") << "/home/a/b.JPG"
                         << "JPG"
                         << "b.JPG";
    QTest::newRow("jpeg") << "/home/a/b.jpeg"
                          << "peg"
                          << "b.jpeg";
    QTest::newRow("short") << "ab"
                           << "ab"
                           << "ab";
    QTest::newRow("windows") << "C:\\Photos\\sea.gif"
                             << "gif"
                             << "sea.gif";
    QTest::newRow("cyrillic") << "/фото/снимок.жпг"
                              << "жпг"
                              << "снимок.жпг";
    QTest::newRow("no folder") << "pic.bmp"
                               << "bmp"
                               << "pic.bmp";
  }
  void ExtensionAndName() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(ExtensionOf(path.toStdString())), extension);
    QCOMPARE(QString::fromStdString(NameOf(path.toStdString())), name);
  }

  void IsExtensionIgnoresCase() {
    QVERIFY(IsExtension("a.Gif", "GIF"));
    QVERIFY(!IsExtension("a.jpeg", "JPG"));
  }

  void Cp1251RoundTrip() {
    const std::string russian = "Альбом: Ёлка";
    auto bytes = Utf8ToCp1251(russian);
    QVERIFY(bytes.has_value());
    QCOMPARE(bytes->size(), size_t{12});
    QCOMPARE(static_cast<unsigned char>((*bytes)[0]), 0xC0);  // А
    QCOMPARE(Cp1251ToUtf8(*bytes), russian);
    QCOMPARE(Cp1251ToUtf8("\x98"), std::string("\xEF\xBF\xBD"));
  }

  void RefusesWhatCannotBeStored() {
    QVERIFY_THROWS_EXCEPTION(TextError, EncodeStoredText("日本"));
    QVERIFY_THROWS_EXCEPTION(TextError, EncodeStoredText(std::string(256, 'a')));
    QCOMPARE(EncodeStoredText(std::string(255, 'a')).size(), size_t{255});
    // 128 Cyrillic letters are 256 bytes in UTF-8 but only 128 in Windows-1251.
    std::string cyr;
    for (int i = 0; i < 128; ++i) cyr += "ж";
    QCOMPARE(EncodeStoredText(cyr).size(), size_t{128});
    try {
      EncodeStoredText("a€日b");
      QFAIL("not refused");
    } catch (const TextError& e) {
      QVERIFY(std::string(e.what()).find("日") != std::string::npos);
      QCOMPARE(UnrepresentableCharacters("a€日b日"), std::string("日"));
    }
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::TextTest)
#include "text_test.moc"
