#include "common/picture_formats.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace kadrion {

class PictureFormatsTest : public QObject {
  Q_OBJECT

 private slots:
  // The format a name names under each rule: the classic one looks at the last three letters only,
  // the other at the whole extension after the last dot.
  void FormatOfNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("classic");  // the format's name, or empty for none
    QTest::addColumn<QString>("all");
    QTest::newRow("jpg") << "/a/b.jpg"
                         << "JPEG"
                         << "JPEG";
    QTest::newRow("JPG upper case") << "/a/B.JPG"
                                    << "JPEG"
                                    << "JPEG";
    QTest::newRow("jpeg") << "/a/b.jpeg"
                          << ""
                          << "JPEG";
    QTest::newRow("JPE") << "/a/b.JPE"
                         << ""
                         << "JPEG";
    QTest::newRow("jfif") << "/a/b.jfif"
                          << ""
                          << "JPEG";
    QTest::newRow("bmp") << "/a/b.Bmp"
                         << "BMP"
                         << "BMP";
    QTest::newRow("gif") << "/a/b.gif"
                         << "GIF"
                         << "GIF";
    QTest::newRow("png") << "/a/b.PNG"
                         << ""
                         << "PNG";
    QTest::newRow("webp") << "/a/b.webp"
                          << ""
                          << "WebP";
    QTest::newRow("heic") << "/a/IMG_0001.HEIC"
                          << ""
                          << "HEIC";
    QTest::newRow("heif") << "/a/b.heif"
                          << ""
                          << "HEIC";
    QTest::newRow("hif") << "/a/b.hif"
                         << ""
                         << "HEIC";
    QTest::newRow("avif") << "/a/b.avif"
                          << ""
                          << "AVIF";
    QTest::newRow("tif") << "/a/b.tif"
                         << ""
                         << "TIFF";
    QTest::newRow("tiff") << "/a/b.TIFF"
                          << ""
                          << "TIFF";
    QTest::newRow("no dot, three letters") << "/a/photojpg"
                                           << "JPEG"
                                           << "";
    QTest::newRow("jpg then more") << "/a/b.jpg.bak"
                                   << ""
                                   << "";
    QTest::newRow("dot in the folder only") << "/a.png/b"
                                            << ""
                                            << "";
    QTest::newRow("Windows folder") << "C:\\a.png\\b"
                                    << ""
                                    << "";
    QTest::newRow("peg") << "/a/b.peg"
                         << ""
                         << "";
    QTest::newRow("text") << "/a/b.txt"
                          << ""
                          << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("Cyrillic name") << QString::fromUtf8("/а/снимок.heic") << ""
                                   << "HEIC";
  }
  void FormatOfNames() {
    QFETCH(QString, path);
    QFETCH(QString, classic);
    QFETCH(QString, all);
    const auto name = [](const PictureFormatInfo* info) {
      return info ? QString::fromUtf8(info->name.data(), static_cast<qsizetype>(info->name.size()))
                  : QString();
    };
    QCOMPARE(name(FormatOf(path.toStdString(), FormatRule::kClassic)), classic);
    QCOMPARE(name(FormatOf(path.toStdString(), FormatRule::kAllFormats)), all);
  }

  void PictureFileTest_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("all");
    QTest::newRow("a.JPG") << "a.JPG" << true << true;
    QTest::newRow("b.jpeg") << "b.jpeg" << false << true;
    QTest::newRow("ppmtogif") << "ppmtogif" << false << false;
    QTest::newRow(".gif alone") << ".gif" << true << true;
    QTest::newRow("c.heic") << "c.heic" << false << true;
    QTest::newRow("d.txt") << "d.txt" << false << false;
    QTest::newRow("name ending in a dot") << "e." << false << false;
  }
  void PictureFileTest() {
    QFETCH(QString, name);
    QFETCH(bool, classic);
    QFETCH(bool, all);
    QCOMPARE(IsPictureFile(name.toStdString(), FormatRule::kClassic), classic);
    QCOMPARE(IsPictureFile(name.toStdString(), FormatRule::kAllFormats), all);
  }

  // Classic: BMP and JPG only, by the last three letters; every still format otherwise.
  void Backgrounds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("all");
    QTest::newRow("jpg") << "/a/b.JPG" << true << true;
    QTest::newRow("bmp") << "/a/b.bmp" << true << true;
    QTest::newRow("gif") << "/a/b.gif" << false << false;
    QTest::newRow("jpeg") << "/a/b.jpeg" << false << true;
    QTest::newRow("png") << "/a/b.png" << false << true;
    QTest::newRow("heic") << "/a/b.heic" << false << true;
    QTest::newRow("tiff") << "/a/b.tiff" << false << true;
    QTest::newRow("txt") << "/a/b.txt" << false << false;
  }
  void Backgrounds() {
    QFETCH(QString, path);
    QFETCH(bool, classic);
    QFETCH(bool, all);
    QCOMPARE(MayBeBackground(path.toStdString(), FormatRule::kClassic), classic);
    QCOMPARE(MayBeBackground(path.toStdString(), FormatRule::kAllFormats), all);
  }

  // Every suffix names exactly one format, and each format's first suffix is its own.
  void SuffixesAreUnambiguous() {
    QSet<QString> seen;
    for (const PictureFormatInfo& info : PictureFormats()) {
      QVERIFY(!info.suffixes.empty());
      QVERIFY(!info.mime_types.empty());
      QCOMPARE(&InfoOf(info.format), &info);
      for (std::string_view suffix : info.suffixes) {
        const QString text = QString::fromLatin1(suffix.data(), static_cast<qsizetype>(suffix.size()));
        QVERIFY2(!seen.contains(text), qPrintable(text));
        seen.insert(text);
        QCOMPARE(FormatOf("x." + std::string(suffix), FormatRule::kAllFormats), &info);
      }
    }
  }

  // The choosers' filters: "All" with every pattern, then one line per format with its own.
  void ChooserFilters() {
    const std::vector<FormatFilter> filters = AllFormatsFilters();
    QCOMPARE(filters.size(), PictureFormats().size() + 1);
    QVERIFY(filters[0].label.starts_with("All (*.gif;*.jpg;*.jpeg;"));
    size_t patterns = 0;
    for (size_t i = 1; i < filters.size(); ++i) {
      patterns += filters[i].patterns.size();
      for (const std::string& pattern : filters[i].patterns) {
        QVERIFY(std::find(filters[0].patterns.begin(), filters[0].patterns.end(), pattern) !=
                filters[0].patterns.end());
        QVERIFY(filters[i].label.find(pattern) != std::string::npos);
      }
    }
    QCOMPARE(filters[0].patterns.size(), patterns);
    QCOMPARE(filters[6].label, std::string("HEIC/HEIF Image (*.heic;*.heif;*.hif)"));
  }

  void Wording() {
    QCOMPARE(QString::fromStdString(FormatNamesText()),
             QString::fromUtf8("GIF, JPEG, BMP, PNG, WebP, HEIC, AVIF и TIFF"));
  }

  // The menu entry offers the program for the types of the table, and for folders.
  void DesktopFileNamesTheTable() {
    QFile file(QStringLiteral(KADRION_DESKTOP_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString mime;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("MimeType=")) mime = QString::fromUtf8(line.mid(9));
    }
    QCOMPARE(mime, QString::fromStdString(MimeTypesText()) + QStringLiteral("inode/directory;"));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PictureFormatsTest)
#include "picture_formats_test.moc"
