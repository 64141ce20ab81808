/*
 * Tests the readers of albums and pictures, and the StoreScanner under them, over database bytes
 * built by hand. Every test writes Photos.dat into one temporary folder kept for the whole class,
 * and init deletes that file before each test. The offsets used below rest on this layout: a
 * 4-byte album count, 1024 bytes per album record, then entries made of a 532-byte header followed
 * by title, date and description texts of the lengths the header holds. Missing, odd, empty and
 * damaged files are checked for the error each reader throws or hands back. A random model checks
 * the one-pass album walk against FindPicture.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "common/cp1251.h"
#include "store/album_builder.h"
#include "store/store_error.h"
#include "store/store_fixture.h"
#include "store/store_reader.h"
#include "store/store_scanner.h"

namespace kadrion {

using fixture::Entry;
using fixture::Header;
using fixture::Int32;
using fixture::Record;

namespace {

// One album with key 1 and no cover: 4 + 1024 bytes, so the first entry written after it starts at
// byte 1028.
std::string Trip() { return Int32(1) + Record(1, "Trip"); }

// A stored entry as a test knows it, to work out on its own what the readers must give.
struct ModelEntry {
  std::int32_t key;
  std::int32_t number;
  std::string file, title, date, description, sound;  // raw Windows-1251
  // Where this entry starts in the file, which the one-pass walk must report as the picture's
  // offset.
  std::uint64_t offset;
};

// Texts of 0 to 255 bytes drawn from letters that include quotes, a backslash, line breaks and
// bytes above 0x7F. With zeros on, each byte is a zero one time in 31, so some texts hold bytes
// after a zero.
std::string RandomText(std::mt19937& rng, bool zeros) {
  static const std::string letters = "abcXYZ 019.,\"\\\n\t\xC0\xE0\xFF\xA8\xB8";
  const int length = std::uniform_int_distribution<int>(0, 255)(rng);
  std::string text;
  for (int i = 0; i < length; ++i) {
    const bool zero = zeros && std::uniform_int_distribution<int>(0, 30)(rng) == 0;
    text += zero ? '\0' : letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(rng)];
  }
  return text;
}

// What a reader must give for an entry: each text cut at its first zero, then converted from
// Windows-1251 to UTF-8, as the FindPictureTexts rows check one by one.
Picture Expected(const ModelEntry& e) {
  return Picture{Cp1251ToUtf8(CutAtZero(e.file)), Cp1251ToUtf8(CutAtZero(e.title)),
                 Cp1251ToUtf8(CutAtZero(e.date)), Cp1251ToUtf8(CutAtZero(e.description)),
                 Cp1251ToUtf8(CutAtZero(e.sound))};
}

}  // namespace

class ReaderTest : public QObject {
  Q_OBJECT

 private:
  // Shared by every test; since init removes Photos.dat first, no test sees the file of the one
  // before.
  QTemporaryDir dir_;
  std::filesystem::path Db() const {
    return std::filesystem::path(dir_.filePath("Photos.dat").toStdString());
  }
  void Write(const std::string& bytes) { fixture::WriteBytes(dir_.filePath("Photos.dat"), bytes); }
  QString MakeFile(const QString& name) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write("x");
    return path;
  }

 private slots:
  void init() { QFile::remove(dir_.filePath("Photos.dat")); }

  void MissingDatabase() {
    // A missing database lists no albums, while every lookup throws kCannotOpen naming the file,
    // with no byte offset.
    QVERIFY(ReadAlbumList(Db()).empty());
    try {
      FindAlbum(Db(), 1);
      QFAIL("no error");
    } catch (const StoreError& e) {
      QCOMPARE(e.kind(), StoreError::Kind::kCannotOpen);
      QCOMPARE(e.file(), Db());
      QVERIFY(!e.offset());
      QVERIFY(std::string(e.what()).find("Photos.dat") != std::string::npos);
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, FindPicture(Db(), 1, 1));
    QVERIFY_THROWS_EXCEPTION(StoreError, ReadAlbumPictures(Db(), 1));
    QVERIFY_THROWS_EXCEPTION(StoreError, ReadAlbumRecordAt(Db(), 0));
  }

  void DatabaseThatIsAFolder() {
    QVERIFY(QDir(dir_.path()).mkdir("Photos.dat"));
    // A folder in the database's place is an error even for ReadAlbumList, unlike a missing file.
    // The folder is removed again so later tests can write the file.
    QVERIFY_THROWS_EXCEPTION(StoreError, ReadAlbumList(Db()));
    QVERIFY(QDir(dir_.path()).rmdir("Photos.dat"));
  }

  // A FIFO named like the database is refused at once; an ordinary open would wait for a writer
  // for ever.
  void DatabaseThatIsAFifo() {
    QCOMPARE(::mkfifo(QFile::encodeName(dir_.filePath("Photos.dat")).constData(), 0600), 0);
    try {
      ReadAlbumList(Db());
      QFAIL("no error");
    } catch (const StoreError& e) {
      QCOMPARE(e.kind(), StoreError::Kind::kCannotOpen);
      QCOMPARE(e.problem(), std::string("это не обычный файл"));
    }
    // The writer AddPictures refuses the FIFO in the same way.
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPictures(Db(), 1, {"/a.jpg"}));
    QVERIFY(QFile::remove(dir_.filePath("Photos.dat")));
  }

  void AlbumWithoutPictures() {
    Write(Trip());
    const std::vector<AlbumListItem> list = ReadAlbumList(Db());
    QCOMPARE(list.size(), size_t{1});
    // Position 0 and key 1. The two last fields stay empty, as there is no cover and no entry to
    // offer a picture 1.
    QCOMPARE(list[0], (AlbumListItem{0, 1, "Trip", {}, {}}));
    QVERIFY(ReadAlbumPictures(Db(), 1).pictures.empty());
    QVERIFY(!FindPicture(Db(), 1, 1));
  }

  // A file of no bytes at all holds no album and nothing else: an empty store, not damage.
  void EmptyFileIsAnEmptyStore() {
    Write("");
    QVERIFY(ReadAlbumList(Db()).empty());
    QVERIFY(!FindAlbum(Db(), 1));
    QVERIFY(!ReadAlbumRecordAt(Db(), 0));
    QVERIFY(!FindPicture(Db(), 1, 1));
    const AlbumPictures album = ReadAlbumPictures(Db(), 1);
    QVERIFY(album.pictures.empty());
    QVERIFY(!album.damage);
  }

  // An album whose last entry is cut short shows the pictures before it, and says where the
  // file is damaged.
  void DamagedTailKeepsPicturesBefore_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<int>("shown");
    const qulonglong fourth = 1028 + 3 * (532 + 5);  // where picture 4's entry starts
    // Cutting 2 bytes leaves 9 of the 11-byte description, so the damage lies where that text
    // starts, 532 bytes into the fourth entry; three pictures still show.
    QTest::newRow("inside the last description") << 2 << fourth + 532 << 3;
    // 111 bytes take the whole description and 100 bytes of the header, so the damage is at the
    // fourth entry's start.
    QTest::newRow("inside the last header") << 11 + 100 << fourth << 3;
    // Each of the first three entries is 537 bytes (532 plus 5 for "title"). Cutting 600 removes
    // the fourth entry's 543 bytes and 57 of the third's, leaving 480 header bytes: the damage
    // moves back 537 bytes and two pictures show.
    QTest::newRow("inside the third entry's header") << 600 << fourth - 537 << 2;
  }
  void DamagedTailKeepsPicturesBefore() {
    QFETCH(int, cut);
    QFETCH(qulonglong, offset);
    QFETCH(int, shown);
    std::string bytes = Trip();
    for (int number = 1; number <= 3; ++number) {
      bytes += Entry(1, number, "/p" + std::to_string(number) + ".jpg", "title");
    }
    bytes += Entry(1, 4, "/p4.jpg", "", "", "description");
    bytes.resize(bytes.size() - static_cast<size_t>(cut));
    Write(bytes);
    const AlbumPictures album = ReadAlbumPictures(Db(), 1);
    QCOMPARE(album.pictures.size(), static_cast<size_t>(shown));
    for (int i = 0; i < shown; ++i) {
      QCOMPARE(album.pictures[static_cast<size_t>(i)].FileName, "/p" + std::to_string(i + 1) + ".jpg");
      QCOMPARE(album.pictures[static_cast<size_t>(i)].Title, std::string("title"));
    }
    QVERIFY(album.damage);
    QCOMPARE(album.damage->kind(), StoreError::Kind::kDamaged);
    QCOMPARE(album.damage->file(), Db());
    QCOMPARE(album.damage->offset(), std::optional<std::uint64_t>(offset));
  }

  // The album shows numbers 1, 2, 3 ... up to the first one missing; its entries go on past the
  // gap, and each number is its first entry in file order.
  void EntriesGoPastTheFirstGap() {
    // Album 1 holds numbers 4, 1, 2, 2 in file order, with an album 2 entry between them; 3 is
    // missing.
    Write(Int32(2) + Record(1, "Trip") + Record(2, "Other") + Entry(1, 4, "/p4.jpg") +
          Entry(1, 1, "/p1.jpg") + Entry(2, 3, "/q3.jpg") + Entry(1, 2, "/p2.jpg", "first") +
          Entry(1, 2, "/later.jpg", "second"));
    std::vector<std::pair<std::int32_t, std::string>> shown;
    for (const AlbumPicture& picture : ReadAlbumPictures(Db(), 1).pictures)
      shown.emplace_back(picture.PictureNumber, picture.FileName);
    // The walk stops at the missing 3, and number 2 gives "/p2.jpg", the earlier of its two
    // entries.
    QCOMPARE(shown, (std::vector<std::pair<std::int32_t, std::string>>{{1, "/p1.jpg"}, {2, "/p2.jpg"}}));
    std::vector<std::pair<std::int32_t, std::string>> entries;
    // ReadAlbumEntries lists each number once, in number order and past the gap, and each agrees
    // with FindPicture.
    for (const AlbumPicture& picture : ReadAlbumEntries(Db(), 1).pictures) {
      entries.emplace_back(picture.PictureNumber, picture.FileName);
      QCOMPARE(FindPicture(Db(), 1, picture.PictureNumber), std::optional<Picture>(picture));
    }
    QCOMPARE(entries, (std::vector<std::pair<std::int32_t, std::string>>{
                          {1, "/p1.jpg"}, {2, "/p2.jpg"}, {4, "/p4.jpg"}}));
  }

  void AlbumCountZeroHidesEntries() {
    // With a count of 0 there are no records, so entries keyed 1 belong to no album.
    Write(Int32(0) + Entry(1, 1) + Entry(1, 2));
    QVERIFY(ReadAlbumList(Db()).empty());
    QVERIFY(!FindAlbum(Db(), 1));
    QVERIFY(!ReadAlbumRecordAt(Db(), 0));
  }

  void FindAlbumAndPositionalReadAgree() {
    // Three records, the first with a Windows-1251 name and a cover, and one entry for album 2
    // after them.
    Write(Int32(3) + Record(1, "\xCF\xE5\xF0\xE2\xFB\xE9", "/c1.jpg") + Record(2, "Second") +
          Record(3, "Third") + Entry(2, 1));
    for (std::int32_t i = 0; i < 3; ++i) {
      const std::optional<AlbumRecord> by_key = FindAlbum(Db(), i + 1);
      QVERIFY(by_key);
      // Position i and key i + 1 name the same record here only because the keys are written as 1,
      // 2, 3 in order.
      QCOMPARE(ReadAlbumRecordAt(Db(), i), by_key);
    }
    QCOMPARE(FindAlbum(Db(), 1)->AlbumName, std::string("Первый"));
    QCOMPARE(FindAlbum(Db(), 1)->CoverFile, std::string("/c1.jpg"));
    QVERIFY(!FindAlbum(Db(), 4));
    // Key 0, position 3 (one past the last) and position -1 all give nothing rather than an error.
    QVERIFY(!FindAlbum(Db(), 0));
    QVERIFY(!ReadAlbumRecordAt(Db(), 3));
    QVERIFY(!ReadAlbumRecordAt(Db(), -1));
  }

  // The first record carrying a key is the one found, even when the keys are out of order.
  void FindAlbumComparesKeys() {
    // Keys 5, 2, 2: FindAlbum compares each record's key in file order instead of using the key as
    // a position, and the first of the two records keyed 2 wins.
    Write(Int32(3) + Record(5, "a") + Record(2, "b") + Record(2, "c"));
    QCOMPARE(FindAlbum(Db(), 2)->AlbumName, std::string("b"));
    QCOMPARE(FindAlbum(Db(), 5)->AlbumName, std::string("a"));
    QVERIFY(!FindAlbum(Db(), 1));
  }

  void FindPictureTexts_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("file");
    // The QByteArray is built with an explicit size so that zeros inside the entry survive.
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    QTest::newRow("title Sea with zeros")
        << bytes(Entry(1, 1, "/a.jpg", std::string("Sea\0\0\0\0", 7))) << 1 << true << "Sea"
        << ""
        << "/a.jpg";
    QTest::newRow("description Sea with zeros")
        << bytes(Entry(1, 1, "/a.jpg", "T", "", std::string("Sea\0\0\0", 6))) << 1 << true << "T"
        << "Sea"
        << "/a.jpg";
    QTest::newRow("text after the zero is not read")
        << bytes(Entry(1, 1, "/a.jpg", std::string("ab\0cd", 5))) << 1 << true << "ab"
        << ""
        << "/a.jpg";
    QTest::newRow("Windows-1251 texts")
        << bytes(Entry(1, 1, "/\xF4\xEE\xF2\xEE.jpg", "\xCC\xEE\xF0\xE5")) << 1 << true << "Море"
        << ""
        << "/фото.jpg";
    // 251 + 4 = 255 bytes, the longest path the field takes, read back whole.
    QTest::newRow("255-byte path") << bytes(Entry(1, 1, std::string(251, 'p') + ".jpg")) << 1 << true << ""
                                   << "" << QString(QString(251, QLatin1Char('p')) + ".jpg");
    // An entry really carries number 0, yet the lookup finds nothing.
    QTest::newRow("number 0 finds nothing") << bytes(Entry(1, 0, "/zero.jpg")) << 0 << false << ""
                                            << ""
                                            << "";
    QTest::newRow("second after empty texts")
        << bytes(Entry(1, 1, "/one.jpg") + Entry(1, 2, "/two.jpg", "2")) << 2 << true << "2"
        << ""
        << "/two.jpg";
    QTest::newRow("earlier of two wins")
        << bytes(Entry(1, 1, "/first.jpg", "first") + Entry(1, 1, "/second.jpg", "second")) << 1 << true
        << "first"
        << ""
        << "/first.jpg";
    // Album 2 has no record in Trip(), and its entry is never taken as picture 1 of album 1.
    QTest::newRow("other album") << bytes(Entry(2, 1, "/b.jpg")) << 1 << false << ""
                                 << ""
                                 << "";
  }
  void FindPictureTexts() {
    QFETCH(QByteArray, entries);
    QFETCH(int, number);
    QFETCH(bool, found);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, file);
    Write(Trip() + entries.toStdString());
    const std::optional<Picture> picture = FindPicture(Db(), 1, number);
    QCOMPARE(picture.has_value(), found);
    if (!found) return;
    QCOMPARE(QString::fromStdString(picture->Title), title);
    QCOMPARE(QString::fromStdString(picture->Description), description);
    QCOMPARE(QString::fromStdString(picture->FileName), file);
    // No row sets a date, so it must come back empty every time.
    QCOMPARE(picture->Date, std::string());
  }

  void SoundFileAndDate() {
    Write(Trip() + Entry(1, 1, "/a.jpg", "t", "25.03.2003", "d", "/s.wav"));
    // Picture fields in order: file, title, date, description, sound.
    QCOMPARE(*FindPicture(Db(), 1, 1), (Picture{"/a.jpg", "t", "25.03.2003", "d", "/s.wav"}));
  }

  // Entries with all three lengths 0 follow each other every 532 bytes.
  void EmptyTextsPackEntriesTight() {
    Write(Trip() + Entry(1, 1) + Entry(1, 2) + Entry(1, 3, "/c.jpg", "x"));
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), 1).pictures;
    QCOMPARE(pictures.size(), size_t{3});
    // 1028, then 1028 + 532 = 1560, then 1560 + 532 = 2092: empty texts add no bytes.
    QCOMPARE(pictures[0].offset, std::uint64_t{1028});
    QCOMPARE(pictures[1].offset, std::uint64_t{1560});
    QCOMPARE(pictures[2].offset, std::uint64_t{2092});
    QCOMPARE(pictures[2].Title, std::string("x"));
  }

  // Entries whose key names no album (0 here) are never part of an album.
  void OrphanEntriesStayHidden() {
    // Entries keyed 0 lie between album 1's, whose numbers 1 and 2 come from the two entries keyed
    // 1.
    Write(Trip() + Entry(0, 1, "/orphan.jpg") + Entry(1, 1, "/a.jpg") + Entry(0, 2) + Entry(1, 2, "/b.jpg"));
    QVERIFY(!FindPicture(Db(), 0, 1));
    QVERIFY(ReadAlbumPictures(Db(), 0).pictures.empty());
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), 1).pictures;
    QCOMPARE(pictures.size(), size_t{2});
    QCOMPARE(pictures[0].FileName, std::string("/a.jpg"));
    QCOMPARE(pictures[1].FileName, std::string("/b.jpg"));
  }

  void AlbumWalkStopsAtGap() {
    // Number 2 lies after 3 in the file, yet the walk still returns 1, 2, 3; it stops at the
    // missing 4, so "/5" never shows.
    Write(Trip() + Entry(1, 1, "/1") + Entry(1, 3, "/3") + Entry(1, 2, "/2") + Entry(1, 5, "/5"));
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), 1).pictures;
    QCOMPARE(pictures.size(), size_t{3});
    QCOMPARE(pictures[2].FileName, std::string("/3"));
    QCOMPARE(pictures[2].PictureNumber, 3);
  }

  // The list names where each album's cover may come from; which of them exists is for the start
  // page to find out, off the interface thread.
  void CoverCandidates_data() {
    QTest::addColumn<QString>("cover");         // the CoverFile, "" or a name
    QTest::addColumn<QStringList>("pictures");  // file names of the album's entries, in file order
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("expected");  // the candidates, in order
    QTest::newRow("cover and picture 1")
        << "c.jpg" << QStringList{"p1.jpg"} << QList<int>{1} << QStringList{"c.jpg", "p1.jpg"};
    QTest::newRow("empty, no picture 1") << "" << QStringList{"p2.jpg"} << QList<int>{2} << QStringList{};
    QTest::newRow("empty, picture 1")
        << "" << QStringList{"p1.jpg"} << QList<int>{1} << QStringList{"p1.jpg"};
    QTest::newRow("cover, no pictures")
        << "gone.jpg" << QStringList{} << QList<int>{} << QStringList{"gone.jpg"};
    QTest::newRow("picture 1 after others")
        << "" << QStringList{"p3.jpg", "p2.jpg", "p1.jpg"} << QList<int>{3, 2, 1} << QStringList{"p1.jpg"};
    QTest::newRow("first picture 1 wins")
        << "" << QStringList{"p1a.jpg", "p1b.jpg"} << QList<int>{1, 1} << QStringList{"p1a.jpg"};
    QTest::newRow("no pictures") << "" << QStringList{} << QList<int>{} << QStringList{};
  }
  void CoverCandidates() {
    QFETCH(QString, cover);
    QFETCH(QStringList, pictures);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, expected);
    const auto path = [](const QString& name) {
      return name.isEmpty() ? std::string() : "/pics/" + name.toStdString();
    };
    // A second album's picture 1 is not lent to the first one.
    std::string entries = Entry(2, 1, path("other.jpg"));
    for (qsizetype i = 0; i < pictures.size(); ++i) entries += Entry(1, numbers[i], path(pictures[i]));
    // Album A gets the cover of the row (an empty name stores an empty CoverFile); album B gets
    // none.
    Write(Int32(2) + Record(1, "A", path(cover)) + Record(2, "B") + entries);
    const std::vector<AlbumListItem> list = ReadAlbumList(Db());
    QCOMPARE(list.size(), size_t{2});
    std::vector<std::string> wanted;
    for (const QString& name : expected) wanted.push_back(path(name));
    QCOMPARE(list[0].CoverCandidates(), wanted);
    // B's picture 1 comes from its own entry, even though it was written before all of A's
    // entries.
    QCOMPARE(list[1], (AlbumListItem{1, 2, "B", {}, path("other.jpg")}));
  }

  // The one-pass album read gives exactly what asking FindPicture for 1, 2, 3 ... gives.
  void OnePassAgreesWithFindPicture_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("entries");
    // Twelve seeds with 40 to 480 entries, plus one file of 2500 entries.
    for (int seed = 1; seed <= 12; ++seed) QTest::addRow("seed %d", seed) << seed << 40 * seed;
    QTest::newRow("bigger than the read buffer") << 99 << 2500;
  }
  void OnePassAgreesWithFindPicture() {
    QFETCH(int, seed);
    QFETCH(int, entries);
    std::mt19937 rng(static_cast<unsigned>(seed));
    const int albums = std::uniform_int_distribution<int>(1, 6)(rng);
    std::string bytes = Int32(albums);
    for (int i = 0; i < albums; ++i) bytes += Record(i + 1, "album " + std::to_string(i + 1));
    std::vector<ModelEntry> model;
    // The next unused number per key. Keys 0 and albums + 1 name no album, so their entries are
    // orphans.
    std::vector<std::int32_t> next(static_cast<size_t>(albums + 2), 1);
    for (int i = 0; i < entries; ++i) {
      ModelEntry e;
      e.key = std::uniform_int_distribution<std::int32_t>(0, albums + 1)(rng);
      std::int32_t& n = next[static_cast<size_t>(e.key)];
      // 80 in 100 take the next number, 10 repeat one of 1..n (n itself is still unused, so it may
      // be fresh), 5 skip a number, and 5 take -2..0, which no walk reaches.
      const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
      if (roll < 80) {
        e.number = n++;  // the usual case: the next number
      } else if (roll < 90) {
        e.number = std::uniform_int_distribution<std::int32_t>(1, n)(rng);  // a duplicate
      } else if (roll < 95) {
        e.number = n + 1;  // a gap
        n += 2;
      } else {
        e.number = std::uniform_int_distribution<std::int32_t>(-2, 0)(rng);
      }
      // The index keeps file names distinct; the random tail has no zeros and at most 100 bytes.
      e.file = "/pictures/" + std::to_string(i) + RandomText(rng, false).substr(0, 100);
      e.sound = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? "/s" + std::to_string(i) + ".wav" : "";
      e.title = RandomText(rng, true);
      e.date = RandomText(rng, true).substr(0, 12);
      e.description = RandomText(rng, true);
      // Taken before appending, so it is where this entry begins.
      e.offset = bytes.size();
      bytes += Entry(e.key, e.number, e.file, e.title, e.date, e.description, e.sound);
      model.push_back(e);
    }
    Write(bytes);

    for (std::int32_t key = 0; key <= albums + 1; ++key) {
      std::vector<AlbumPicture> expected;
      // For numbers 1 upward, take the first model entry in file order with this key and number,
      // until one is missing. Keys below 1 expect nothing.
      for (std::int32_t number = 1;; ++number) {
        const auto it = std::find_if(model.begin(), model.end(),
                                     [&](const ModelEntry& e) { return e.key == key && e.number == number; });
        if (key < 1 || it == model.end()) break;
        expected.push_back(AlbumPicture{Expected(*it), number, it->offset});
      }
      const std::vector<AlbumPicture> one_pass = ReadAlbumPictures(Db(), key).pictures;
      QCOMPARE(one_pass.size(), expected.size());
      QVERIFY(one_pass == expected);
      // Small cases ask FindPicture for every number, as the album display once did.
      if (entries <= 200) {
        // i runs one past the end, where FindPicture must find nothing: that is the number the
        // walk stopped at.
        for (size_t i = 0; i <= one_pass.size(); ++i) {
          const std::optional<Picture> found = FindPicture(Db(), key, static_cast<std::int32_t>(i + 1));
          QCOMPARE(found.has_value(), i < one_pass.size());
          if (found) QVERIFY(*found == static_cast<const Picture&>(one_pass[i]));
        }
      } else if (!one_pass.empty()) {
        // For the large files only the last picture is compared with FindPicture.
        QVERIFY(*FindPicture(Db(), key, one_pass.back().PictureNumber) == one_pass.back());
      }
    }
  }

  void DamagedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<QString>("problem");
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    const std::string trip = Trip();
    // Only 2 of the 4 count bytes.
    QTest::newRow("count cut") << QByteArray("\x01\x00", 2) << 0ULL
                               << "файл обрывается внутри числа альбомов (2 из 4 байт)";
    QTest::newRow("negative count") << bytes(Int32(-1) + Record(1, "a")) << 0ULL
                                    << "число альбомов -1 меньше нуля";
    QTest::newRow("count beyond the file")
        << bytes(Int32(2) + Record(1, "a")) << 0ULL
        << "для числа альбомов 2 нужно 2052 байт, а в файле только 1028 байт";
    QTest::newRow("huge count") << bytes(Int32(INT32_MAX)) << 0ULL << "для числа альбомов 2147483647 нужно";
    // 1000 bytes are fewer than the 1028 that one album needs.
    QTest::newRow("record cut") << bytes(trip.substr(0, 1000)) << 0ULL << "для числа альбомов 1 нужно";
    QTest::newRow("header cut") << bytes(trip + Entry(1, 1).substr(0, 100)) << 1028ULL
                                << "файл обрывается в начале записи (100 из 532 байт)";
    // 1292 = 1028 + 264: the damage points at the title length field inside the header, not at the
    // entry's start.
    QTest::newRow("title length 300")
        << bytes(trip + Header(1, 1, 300, 0, 0) + std::string(300, 'x')) << 1292ULL
        << "длина заголовка 300 у записи на байте 1028 вне пределов 0..255";
    // The date length field is 4 bytes after the title's (1296), and the description's another 4
    // (1300).
    QTest::newRow("date length -1") << bytes(trip + Header(1, 1, 0, -1, 0)) << 1296ULL
                                    << "длина даты -1 у записи на байте 1028";
    QTest::newRow("description length 256")
        << bytes(trip + Header(1, 1, 0, 0, 256) + std::string(256, 'x')) << 1300ULL << "длина описания 256";
    QTest::newRow("length INT32_MIN")
        << bytes(trip + Header(1, 1, INT32_MIN, 0, 0)) << 1292ULL << "длина заголовка -2147483648";
    // 1560 = 1028 + 532, where the title text starts; only 4 of its 10 bytes are there.
    QTest::newRow("title past the end")
        << bytes(trip + Header(1, 1, 10, 0, 0) + "abcd") << 1560ULL
        << "файл обрывается внутри заголовка записи на байте 1028 (4 из 10 байт)";
    // Title 2 and date 3 are whole, so the description starts at 1560 + 2 + 3 = 1565, with 1 of
    // its 5 bytes present.
    QTest::newRow("description past the end")
        << bytes(trip + Header(1, 1, 2, 3, 5) + "ab" + "cde" + "f") << 1565ULL
        << "файл обрывается внутри описания записи на байте 1028";
    // The first entry is 532 + 5 bytes, so the second starts at 1028 + 537 = 1565.
    QTest::newRow("second entry cut") << bytes(trip + Entry(1, 1, "/a", "title") + Entry(1, 2).substr(0, 531))
                                      << 1565ULL << "файл обрывается в начале записи (531 из 532 байт)";
    // The empty first entry ends at 1560, and the stray byte after it is read as the start of a
    // second header.
    QTest::newRow("zero length then garbage")
        << bytes(trip + Entry(1, 1) + "\x01") << 1560ULL << "файл обрывается в начале записи (1 из 532 байт)";
  }
  void DamagedFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(qulonglong, offset);
    QFETCH(QString, problem);
    const QByteArray tag = QTest::currentDataTag();
    // Only these two rows hold a whole entry 1 before the damage.
    const bool picture_1_before_damage = tag == "second entry cut" || tag == "zero length then garbage";
    Write(bytes.toStdString());
    auto check_damage = [&](const StoreError& e) {
      QCOMPARE(e.kind(), StoreError::Kind::kDamaged);
      QCOMPARE(e.offset(), std::optional<std::uint64_t>(offset));
      QVERIFY2(QString::fromStdString(e.problem()).contains(problem), e.what());
      // One Russian line: the file, the byte, the problem.
      const QString what = QString::fromUtf8(e.what());
      QVERIFY2(what.startsWith(QString::fromStdString(Db().string()) +
                               QString(": файл повреждён на байте %1: ").arg(offset)),
               e.what());
      QVERIFY2(what.endsWith(QString::fromStdString(e.problem())), e.what());
    };
    auto expect_damage = [&](const char* operation, auto&& read) {
      try {
        read();
        QFAIL(qPrintable(QString("%1 read a damaged file").arg(operation)));
      } catch (const StoreError& e) {
        check_damage(e);
      }
    };
    // Picture 7 exists nowhere, so every scan runs into the damage.
    expect_damage("FindPicture", [&] { FindPicture(Db(), 1, 7); });
    // The album walk hands back what it read before the damage, with the damage.
    const AlbumPictures album = ReadAlbumPictures(Db(), 1);
    QVERIFY(album.damage);
    check_damage(*album.damage);
    QCOMPARE(album.pictures.size(), picture_1_before_damage ? size_t{1} : size_t{0});
    // Offset 0 means the count or the records are damaged, before any entry, so every reader
    // fails.
    if (offset == 0) {
      expect_damage("ReadAlbumList", [&] { ReadAlbumList(Db()); });
      expect_damage("FindAlbum", [&] { FindAlbum(Db(), 1); });
      expect_damage("ReadAlbumRecordAt", [&] { ReadAlbumRecordAt(Db(), 0); });
    } else {
      // Album records before the damage stay readable.
      QCOMPARE(FindAlbum(Db(), 1)->AlbumName, std::string("Trip"));
      // Trip has no cover, so the album list looks for its picture 1: an intact one before
      // the damage ends that search, otherwise the search runs into the damage.
      if (picture_1_before_damage) {
        QCOMPARE(ReadAlbumList(Db()).size(), size_t{1});
      } else {
        expect_damage("ReadAlbumList", [&] { ReadAlbumList(Db()); });
      }
    }
  }

  // A lookup that finds its entry before the damage is answered, as the scan stops there.
  void MatchBeforeDamage() {
    // A whole entry 1, then a header whose title length of 999 is out of range.
    Write(Trip() + Entry(1, 1, "/a.jpg", "t") + Header(1, 2, 999, 0, 0));
    QCOMPARE(FindPicture(Db(), 1, 1)->Title, std::string("t"));
    QVERIFY_THROWS_EXCEPTION(StoreError, FindPicture(Db(), 1, 2));
  }

  void ScannerKeepsRawTexts() {
    Write(Trip() + Entry(1, 1, "/a.jpg", std::string("Sea\0\0\0\0", 7), "d", std::string("x\0y", 3)));
    StoreScanner scanner(Db());
    QCOMPARE(scanner.AlbumCount(), 1);
    QCOMPARE(scanner.ReadAlbumRecord(0).AlbumName, std::string("Trip"));
    QVERIFY(scanner.NextEntry());
    // The header reports the raw title length of 7, zeros included.
    QCOMPARE(scanner.header().offset, std::uint64_t{1028});
    QCOMPARE(scanner.header().TitleLength, 7);
    const RawEntryTexts texts = scanner.ReadRawTexts();
    QCOMPARE(texts.Title, std::string("Sea\0\0\0\0", 7));
    QCOMPARE(texts.Description, std::string("x\0y", 3));
    // Texts can be read once per entry, and album records only before the entries.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, scanner.ReadRawTexts());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, scanner.ReadAlbumRecord(0));
    QVERIFY(!scanner.NextEntry());
    // At the end NextEntry returns false, and keeps doing so on later calls.
    QVERIFY(!scanner.NextEntry());
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::ReaderTest)
#include "reader_test.moc"
