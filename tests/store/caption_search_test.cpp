/*
 * Tests caption search over the album database. Each test writes a small database into one
 * temporary directory and checks which pictures SearchCaptions returns for a word. Texts are
 * stored as Windows-1251 bytes built from UTF-8 through W. Results come back decoded to UTF-8,
 * together with their album key and name. The rows fix case folding, ё/е equivalence, matching on
 * the file name only, the order of results and which entries count as shown.
 */
#include "store/caption_search.h"

#include <QTemporaryDir>
#include <QTest>

#include "common/cp1251.h"
#include "store/store_fixture.h"

namespace kadrion {

using fixture::Entry;
using fixture::Int32;
using fixture::Record;

namespace {

// Dereferences the conversion's optional, so it is only for texts Windows-1251 can hold, as every
// text it gets here can.
std::string W(const std::string& utf8) { return *Utf8ToCp1251(utf8); }

}  // namespace

class CaptionSearchTest : public QObject {
  Q_OBJECT

 private:
  // Created once for the whole test object; each test overwrites Photos.dat inside it.
  QTemporaryDir dir_;
  std::filesystem::path Db() const {
    return std::filesystem::path(dir_.filePath("Photos.dat").toStdString());
  }
  void Write(const std::string& bytes) { fixture::WriteBytes(dir_.filePath("Photos.dat"), bytes); }

 private slots:
  // One picture with the texts given (raw Windows-1251 bytes) and whether the word finds it.
  void Matching_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("found");
    // Each text passes through W, so the fixture gets the bytes a Windows-1251 database would
    // hold.
    auto row = [](const char* name, const char* word, const std::string& file, const std::string& title,
                  const std::string& date, const std::string& description, bool found) {
      QTest::newRow(name) << QString::fromUtf8(word) << QByteArray::fromStdString(W(file))
                          << QByteArray::fromStdString(W(title)) << QByteArray::fromStdString(W(date))
                          << QByteArray::fromStdString(W(description)) << found;
    };
    row("title, Russian case", "море", "/p/a.jpg", "Вид на МОРЕ", "", "", true);
    row("title, Latin case", "SEA", "/p/a.jpg", "", "", "the sea at dawn", true);
    row("date", "2003", "/p/a.jpg", "", "25.03.2003", "", true);
    // The word ends in "а" where the text has "и", so it is not a substring and there is no match.
    // The next row shows that the stem alone does match.
    row("description", "Бабушка", "/p/a.jpg", "", "", "у бабушки", false);
    row("description, part of a word", "бабушк", "/p/a.jpg", "", "", "у БАБУШКИ", true);
    // ё and е count as the same letter in either direction and in either case, as this row and the
    // next two show.
    row("ё in the text, е in the word", "елка", "/p/a.jpg", "Новогодняя ёлка", "", "", true);
    row("е in the text, ё in the word", "Ёлка", "/p/a.jpg", "Новогодняя елка", "", "", true);
    row("capital Ё in the text", "елка", "/p/a.jpg", "ЁЛКА", "", "", true);
    row("file name", "img_0001", "/home/anna/IMG_0001.JPG", "", "", "", true);
    row("file name, Russian", "дача", "/home/anna/Дача-7.jpg", "", "", "", true);
    row("folder names are not searched", "отпуск", "/home/anna/Отпуск/a.jpg", "", "", "", false);
    row("Windows folder names are not searched", "фото", "D:\\Фото\\a.jpg", "", "", "", false);
    row("another word", "горы", "/p/a.jpg", "Море", "2003", "пляж", false);
    row("a longer word than the text", "морской берег", "/p/a.jpg", "Море", "", "", false);
    // Each text is searched on its own, never joined to the others, so a word spanning title and
    // description is not found.
    row("word across two texts", "мореплаж", "/p/a.jpg", "Море", "", "плаж", false);
  }
  void Matching() {
    QFETCH(QString, word);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, description);
    QFETCH(bool, found);
    Write(
        Int32(1) + Record(1, "Trip") +
        Entry(1, 1, file.toStdString(), title.toStdString(), date.toStdString(), description.toStdString()));
    const std::vector<CaptionMatch> matches = SearchCaptions(Db(), word.toStdString());
    // There is only one picture, so the count is 1 for a match and 0 otherwise.
    QCOMPARE(matches.size(), size_t{found ? 1u : 0u});
    if (found) {
      QCOMPARE(matches[0].AlbumKey, 1);
      QCOMPARE(matches[0].AlbumName, std::string("Trip"));
      QCOMPARE(matches[0].picture.PictureNumber, 1);
      // The result holds the stored texts decoded back to UTF-8, so they equal the rows' texts
      // before W.
      QCOMPARE(matches[0].picture.FileName, Cp1251ToUtf8(file.toStdString()));
      QCOMPARE(matches[0].picture.Title, Cp1251ToUtf8(title.toStdString()));
    }
  }

  // Only what an album shows is found, in album and picture order, with the texts cut at their
  // first zero byte.
  void FindsWhatAlbumsShow() {
    const std::string sea = "Sea";
    // The entries are out of order and include a duplicate number, a gap and keys of no album;
    // only three of them are found.
    Write(Int32(2) + Record(1, "Trip") + Record(2, W("Дача")) +           //
          Entry(2, 2, "/d/2.jpg", "sea two") +                            // found, after album 1's
          Entry(1, 2, "/t/2.jpg", "", "", "sea") +                        //
          Entry(1, 1, "/t/1.jpg", sea + std::string(3, '\0') + "x") +     // zero tail: "Sea"
          Entry(1, 1, "/t/hidden.jpg", "sea leftover") +                  // a later entry: not shown
          Entry(2, 1, "/d/1.jpg", "nothing") +                            //
          Entry(1, 4, "/t/4.jpg", "sea behind a gap") +                   // no picture 3: not shown
          Entry(0, 1, "/x/0.jpg", "sea without album") +                  // no album 0
          Entry(3, 1, "/x/3.jpg", "sea of no album") +                    // no album 3
          Entry(2, 3, "/d/3.jpg", "", "", std::string("Hill\0sea", 8)));  // after the zero: not text
    // An upper-case word against lower- and mixed-case texts: the match ignores case.
    const std::vector<CaptionMatch> matches = SearchCaptions(Db(), "SEA");
    // The matches are album 1's pictures 1 and 2, then album 2's picture 2, although album 2's
    // entry comes first in the file.
    QCOMPARE(matches.size(), size_t{3});
    QCOMPARE(matches[0].AlbumKey, 1);
    QCOMPARE(matches[0].picture.PictureNumber, 1);
    // The title's zero tail and the 'x' after it are dropped.
    QCOMPARE(matches[0].picture.Title, std::string("Sea"));
    QCOMPARE(matches[0].picture.FileName, std::string("/t/1.jpg"));
    QCOMPARE(matches[1].AlbumKey, 1);
    QCOMPARE(matches[1].picture.PictureNumber, 2);
    QCOMPARE(matches[1].picture.Description, std::string("sea"));
    QCOMPARE(matches[2].AlbumKey, 2);
    // The album name comes back as UTF-8 from its stored Windows-1251 bytes.
    QCOMPARE(matches[2].AlbumName, std::string("Дача"));
    QCOMPARE(matches[2].picture.PictureNumber, 2);
  }

  void BlankOrUnstorableWordFindsNothing_data() {
    QTest::addColumn<QString>("word");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("not Windows-1251") << QStringLiteral("海");
  }
  void BlankOrUnstorableWordFindsNothing() {
    QFETCH(QString, word);
    // The entry has blanks in its title and file name and the raw UTF-8 bytes of 海 in its
    // description, yet none of these words finds it.
    Write(Int32(1) + Record(1, "Trip") + Entry(1, 1, "/t/a b.jpg", "a  b", "", "海"));
    QVERIFY(SearchCaptions(Db(), word.toStdString()).empty());
  }

  void MissingDatabaseFindsNothing() {
    // A missing file gives an empty list rather than an exception.
    QFile::remove(dir_.filePath("Photos.dat"));
    QVERIFY(SearchCaptions(Db(), "sea").empty());
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::CaptionSearchTest)
#include "caption_search_test.moc"
