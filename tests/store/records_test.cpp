/*
 * Checks the byte layout of the store's records: little-endian 32-bit integers, album records of a
 * key and four 255-byte text fields, and picture entries of a 532-byte header followed by their
 * three texts. Each test packs values with the functions from records.h, compares the result with
 * bytes built by hand or by the fixture helpers, then unpacks and expects the same values back.
 * Texts go in as UTF-8 and are stored as Windows-1251, one byte per character, so the field limits
 * count stored bytes, not UTF-8 bytes.
 */
#include "store/records.h"

#include <QTest>

#include "store/store_fixture.h"
#include "store/text255.h"

namespace kadrion {

using fixture::Field255;
using fixture::Int32;

namespace {

// The size is passed explicitly so that zero bytes inside the string are kept; QByteArray built
// from a bare const char* stops at the first one.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a value with its four bytes, least significant first: 0x12345678 becomes 78 56
  // 34 12, and INT32_MIN puts the sign bit in the top bit of the last byte.
  void Int32IsLittleEndian_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one") << 1 << QByteArray("\x01\x00\x00\x00", 4);
    QTest::newRow("order") << 0x12345678 << QByteArray("\x78\x56\x34\x12", 4);
    QTest::newRow("minus one") << -1 << QByteArray("\xFF\xFF\xFF\xFF", 4);
    QTest::newRow("min") << INT32_MIN << QByteArray("\x00\x00\x00\x80", 4);
    QTest::newRow("1024") << 1024 << QByteArray("\x00\x04\x00\x00", 4);
  }
  // Checks both directions: PutInt32 writes exactly the row's bytes, and GetInt32 reads them back
  // to the same value, negatives included.
  void Int32IsLittleEndian() {
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);
    char out[4];
    PutInt32(value, out);
    QCOMPARE(QByteArray(out, 4), bytes);
    QCOMPARE(GetInt32(bytes.constData()), value);
  }

  // One album named Trip without pictures is 1028 bytes; a picture without texts adds 532,
  // a 5-byte title 5 more.
  void TripDatabaseSizes() {
    // A database is the album count followed by one 1024-byte record per album, so one album gives
    // 4 + 1024 = 1028 bytes.
    const AlbumRecord trip{1, "Trip", "", "", ""};
    const std::string empty = PackDatabase({trip}, {});
    QCOMPARE(empty.size(), size_t{1028});
    QCOMPARE(Bytes(empty.substr(0, 8)), QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00", 8));
    QCOMPARE(Bytes(empty.substr(8, 4)), QByteArray("Trip"));
    // After "Trip" come 251 zeros that end the name field, then 3 × 255 = 765 zeros for the three
    // empty fields.
    QCOMPARE(Bytes(empty.substr(12)), QByteArray(251 + 765, '\0'));

    PhotoEntry picture;
    picture.AlbumKey = 1;
    picture.PictureNumber = 1;
    picture.FileName = "C:\\Photos\\a.jpg";
    const std::string one = PackDatabase({trip}, {picture});
    // 1028 + 532 = 1560: an entry without texts is only its header, appended after the album
    // records.
    QCOMPARE(one.size(), size_t{1560});
    QCOMPARE(Bytes(one.substr(0, 1028)), Bytes(empty));

    picture.Title = "Hello";
    const std::string titled = PackDatabase({trip}, {picture});
    QCOMPARE(titled.size(), size_t{1565});
    // The header traced field by field: album key, 255-byte file name, a reserved byte at 259,
    // picture number at 260, title, date and description lengths at 264, 268 and 272, the 255-byte
    // sound field from 276, a reserved byte at 531, then the texts with no separator.
    const std::string expected_entry = Int32(1) + Field255("C:\\Photos\\a.jpg") + std::string(1, '\0') +
                                       Int32(1) + Int32(5) + Int32(0) + Int32(0) + Field255("") +
                                       std::string(1, '\0') + "Hello";
    QCOMPARE(Bytes(titled.substr(1028)), Bytes(expected_entry));
  }

  void RecordRoundTrip() {
    const AlbumRecord record{7, "Отпуск «Крым»", "/фото/обложка.jpg", "/bg.bmp", "/музыка.mp3"};
    const std::string bytes = PackAlbumRecord(record);
    // The fields start at 4, 259, 514 and 769, each 255 bytes after the last, whatever the text
    // lengths.
    QCOMPARE(bytes.size(), size_t{kAlbumRecordSize});
    QCOMPARE(static_cast<unsigned char>(bytes[4]), 0xCE);  // О in Windows-1251
    QCOMPARE(bytes[259], '/');
    QCOMPARE(bytes[514], '/');
    QCOMPARE(bytes[769], '/');
    QCOMPARE(UnpackAlbumRecord(bytes), record);
    // A record one byte short, 1023 bytes, is refused with std::length_error rather than read in
    // part.
    QVERIFY_THROWS_EXCEPTION(std::length_error, UnpackAlbumRecord(bytes.substr(1)));
  }

  void EntryRoundTrip() {
    PhotoEntry entry;
    entry.AlbumKey = 3;
    entry.FileName = std::string(255, 'f');  // fills the field: no zero byte
    // Nonzero reserved bytes show that packing writes them as given and unpacking returns them.
    entry.Reserved259 = 0x5A;
    entry.PictureNumber = 42;
    entry.SoundFile = "/звук.wav";
    entry.Reserved531 = 0xA5;
    entry.Title = "Заголовок";
    entry.Date = "25.03.2003";
    entry.Description = "Море";
    const std::string bytes = PackPhotoEntry(entry);
    // 532 header bytes plus 9 + 10 + 4 text bytes: each Cyrillic letter is one stored byte, so the
    // 9-letter title takes 9 bytes, though its UTF-8 takes 18.
    QCOMPARE(bytes.size(), size_t{532 + 9 + 10 + 4});
    QCOMPARE(bytes[258], 'f');
    QCOMPARE(static_cast<unsigned char>(bytes[259]), 0x5A);
    QCOMPARE(static_cast<unsigned char>(bytes[531]), 0xA5);
    QCOMPARE(GetInt32(bytes.data() + 260), 42);
    QCOMPARE(GetInt32(bytes.data() + 264), 9);
    QCOMPARE(GetInt32(bytes.data() + 268), 10);
    QCOMPARE(GetInt32(bytes.data() + 272), 4);

    const std::string_view v(bytes);
    // The caller splits the bytes by the stored lengths: the header is 0..532, the title starts at
    // 532, the date at 541 and the description at 551.
    PhotoEntry read = UnpackPhotoEntry(v.substr(0, 532), v.substr(532, 9), v.substr(541, 10), v.substr(551));
    // Packing reads no length fields but unpacking fills them, so the expected value gets them
    // before the comparison.
    entry.TitleLength = 9;
    entry.DateLength = 10;
    entry.DescriptionLength = 4;
    QCOMPARE(read, entry);
  }

  // Lengths are reported as stored; the texts end at their first zero byte.
  void UnpackCutsTextsAtZero() {
    // Key 1, picture 1, title length 7, date length 0, description length 6.
    const std::string header = fixture::Header(1, 1, 7, 0, 6);
    const PhotoEntry entry =
        UnpackPhotoEntry(header, std::string("Sea\0\0\0\0", 7), "", std::string("Sea\0xy", 6));
    QCOMPARE(entry.Title, std::string("Sea"));
    QCOMPARE(entry.TitleLength, 7);
    // The "xy" after the zero is dropped from the text, though the length still counts it.
    QCOMPARE(entry.Description, std::string("Sea"));
    QCOMPARE(entry.DescriptionLength, 6);
    // A header of 531 bytes is refused with std::length_error.
    QVERIFY_THROWS_EXCEPTION(std::length_error, UnpackPhotoEntry(header.substr(1), "", "", ""));
  }

  // Two rows for each of seven fields: 256 letters, one byte past a 255-byte field, and two
  // ideographs that Windows-1251 has no bytes for.
  void PackingRefusesWhatDoesNotFit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    const QString too_long(256, QLatin1Char('x'));
    const QString chinese = QStringLiteral("日本");
    for (const char* field : {"name", "cover", "file", "sound", "title", "date", "description"}) {
      QTest::addRow("%s too long", field) << QString(field) << too_long;
      QTest::addRow("%s not Windows-1251", field) << QString(field) << chinese;
    }
  }
  void PackingRefusesWhatDoesNotFit() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    const std::string utf8 = text.toStdString();
    // Only the field the row names gets the bad text; every other text stays storable, so any
    // refusal comes from that field.
    AlbumRecord record{1, "a", "", "", ""};
    PhotoEntry entry;
    if (field == "name") record.AlbumName = utf8;
    if (field == "cover") record.CoverFile = utf8;
    if (field == "file") entry.FileName = utf8;
    if (field == "sound") entry.SoundFile = utf8;
    if (field == "title") entry.Title = utf8;
    if (field == "date") entry.Date = utf8;
    if (field == "description") entry.Description = utf8;
    try {
      PackDatabase({record}, {entry});
      QFAIL("stored a text that does not fit");
    } catch (const TextError& e) {
      // TextError carries the refused text in the UTF-8 it came in.
      QCOMPARE(e.text(), utf8);
    }
  }

  // 255 Cyrillic letters are 510 bytes of UTF-8 but fit the field in Windows-1251.
  void CyrillicFillsTheFieldWhole() {
    std::string name;
    for (int i = 0; i < 255; ++i) name += "я";
    const AlbumRecord record{1, name, "", "", ""};
    const std::string bytes = PackAlbumRecord(record);
    // Offset 4 + 254 = 258 is the last byte of the name field, which holds a letter instead of a
    // terminating zero.
    QCOMPARE(static_cast<unsigned char>(bytes[4 + 254]), 0xFF);
    QCOMPARE(UnpackAlbumRecord(bytes).AlbumName, name);
  }
};

}  // namespace kadrion

// Runs the tests without a GUI application; the moc include is needed because a Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(kadrion::RecordsTest)
#include "records_test.moc"
