/*
 * Tests the commands that change one album field or one picture's sound in place. Each test checks
 * the whole file byte by byte against a copy in which only the expected 255-byte field was
 * replaced. Store() builds a two-album database full of stray bytes that must all survive.
 * EntryOffset and WithField derive the expected bytes, and Run picks a command by name so that
 * data rows can share one test body. init gives every test a new temporary directory, WriteDb puts
 * the database there, and cleanup restores write permission so the directory can be removed.
 * Further cases cover refused texts, damaged or protected files, injected write failures, journal
 * rollback and links.
 */
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <memory>
#include <vector>

#include "store/album_attributes.h"
#include "store/rollback_journal.h"
#include "store/store_error.h"
#include "store/store_fixture.h"
#include "store/store_reader.h"
#include "store/text255.h"
#include "support/file_bytes.h"

namespace kadrion {

using fixture::Entry;
using fixture::Field255;
using fixture::Header;
using fixture::Int32;
using fixture::Record;

namespace {

namespace fs = std::filesystem;

// Two albums and five entries holding bytes no packer writes: junk after the zero of a field,
// the byte 0x98 that Windows-1251 leaves undefined, zero tails, set reserved bytes, an orphan
// entry and a second entry for picture 1 of album 2. A change must leave all of it alone.
std::string AlbumOne() {
  // The name field starts at byte 4 of the record, so index 14 is ten bytes into it, past "One"
  // and the zero after it.
  std::string one = Record(1, "One", "/c\x98.jpg");
  one[4 + 10] = 'Z';  // after the zero of the name
  return one;
}
std::string AlbumTwo() {
  // Built field by field, so the key and four 255-byte fields make the 1024-byte record the
  // offsets below assume (4 + 4 × 255 = 1024). The name is passed as bytes already encoded.
  std::string two = Int32(2) + Field255("\xCC\xEE\xF0\xE5") + Field255("/cover.jpg") + Field255("/bg.bmp") +
                    Field255("/m.mp3");
  // The background field starts at 514 in the record, so this byte lies 100 bytes into it, well
  // after the 7-byte path and its zero.
  two[514 + 100] = 'J';  // after the zero of the background
  return two;
}
std::vector<std::string> Entries() {
  // The title is given as seven bytes, so the zeros after "Sea" are stored as part of it, a zero
  // tail the commands must keep.
  std::string sea = Entry(2, 1, "/x/p.jpg", std::string("Sea\0\0\0\0", 7), "25.03.2003", "", "/s.wav");
  sea[259] = 7;
  // Byte 531 of the entry lies just past its sound field (276 + 255), so rewriting that sound must
  // not touch it.
  sea[531] = '\x7f';
  // Entry 1 has album key 0 and so belongs to no album. Entries 0 and 3 both claim picture 1 of
  // album 2.
  return {sea, Entry(0, 1, "/orphan.jpg"), Entry(1, 1, "/y.gif", "t", "d", "desc"),
          Entry(2, 1, "/dup.jpg", "dup"), Entry(2, 2, "/q\x98.jpg", "", "", "x", "/old.wav")};
}
std::string Store() {
  // The count 2 comes first, then the two 1024-byte records, then the entries back to back, so the
  // first entry starts at byte 2052.
  std::string bytes = Int32(2) + AlbumOne() + AlbumTwo();
  for (const std::string& entry : Entries()) bytes += entry;
  return bytes;
}
// Where entry `i` of Entries() starts in Store().
size_t EntryOffset(int i) {
  // 4 bytes of count plus two 1024-byte records gives 2052. Entries differ in length, so the size
  // of each earlier entry is added. For example, EntryOffset(2) = 2052 + size of entry 0 + size of
  // entry 1.
  size_t at = 4 + 2 * 1024;
  const std::vector<std::string> entries = Entries();
  for (int k = 0; k < i; ++k) at += entries[static_cast<size_t>(k)].size();
  return at;
}

// `bytes` with the 255-byte field at `at` holding `stored`, zero-padded: what the format says a
// change of that field leaves, every other byte as it was.
std::string WithField(std::string bytes, size_t at, const std::string& stored) {
  // Field255 pads to 255 bytes, so the replacement never changes the file's length. Any junk that
  // lay after the old text's zero ends up zeroed as well.
  return bytes.replace(at, 255, Field255(stored));
}

// The commands under test, by name, so that one table row can name any of them.
const QStringList kAlbumOps = {"name", "cover", "background", "music"};
// The loops over all commands use these six; "background from picture" is reached only through
// FieldFromPicture rows.
const QStringList kAllOps = {"name", "cover", "background", "music", "sound", "cover from picture"};

// Album commands ignore `number`, and the from-picture commands ignore `text`. An unknown name
// throws, so a misspelt table row fails instead of testing nothing.
AttributeStatus Run(const QString& op, const fs::path& db, std::int32_t key, std::int32_t number,
                    const std::string& text, const ReplaceOptions& options = {}) {
  if (op == "name") return RenameAlbum(db, key, text, options);
  if (op == "cover") return SetAlbumCover(db, key, text, options);
  if (op == "background") return SetAlbumBackground(db, key, text, options);
  if (op == "music") return SetAlbumMusic(db, key, text, options);
  if (op == "sound") return SetPictureSound(db, key, number, text, options);
  if (op == "cover from picture") {
    return SetAlbumFieldFromPicture(db, key, number, AlbumField::kCoverFile, options);
  }
  if (op == "background from picture") {
    return SetAlbumFieldFromPicture(db, key, number, AlbumField::kBackgroundFile, options);
  }
  throw std::invalid_argument("no such command: " + op.toStdString());
}

}  // namespace

class AttributesTest : public QObject {
  Q_OBJECT

 private:
  // Held by pointer so that init can replace it with a new, empty directory before each test runs.
  std::unique_ptr<QTemporaryDir> dir_;
  fs::path Path(const std::string& name) const { return fs::path(dir_->path().toStdString()) / name; }
  fs::path Db() const { return Path("Photos.dat"); }
  // Every test writes the database under one name in the fresh directory, and the journal and
  // leftover-file checks look beside that name.
  void WriteDb(const std::string& bytes) {
    fixture::WriteBytes(QString::fromStdString(Db().string()), bytes);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  // WriteProtected leaves the file read-only; giving back write permission lets the directory be
  // removed. Other tests may have no file at all, so the result of chmod is not checked.
  void cleanup() {
    ::chmod(Db().c_str(), 0644);
    dir_.reset();
  }

  void AlbumFieldBytes_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field_at");
    // The expected field contents as Windows-1251 bytes, which can differ in length from the UTF-8
    // text.
    QTest::addColumn<QByteArray>("stored");  // Windows-1251
    // The new name is short, but all 255 bytes of the field are rewritten, so the 'Z' planted by
    // AlbumOne becomes zero.
    QTest::newRow("rename, junk after the old name goes")
        << "name" << 1 << "Море" << 4 << QByteArray("\xCC\xEE\xF0\xE5");
    QTest::newRow("rename to one character") << "name" << 2 << "A" << 4 << QByteArray("A");
    QTest::newRow("cover") << "cover" << 1 << "/new/c.jpg" << 259 << QByteArray("/new/c.jpg");
    // An empty text stores an all-zero field and still counts as a write.
    QTest::newRow("remove cover") << "cover" << 2 << "" << 259 << QByteArray();
    QTest::newRow("cover with a Cyrillic path")
        << "cover" << 2 << "/фото/а.jpg" << 259 << QByteArray("/\xF4\xEE\xF2\xEE/\xE0.jpg");
    QTest::newRow("background, junk after the old one goes")
        << "background" << 2 << "/b.jpg" << 514 << QByteArray("/b.jpg");
    QTest::newRow("remove background") << "background" << 2 << "" << 514 << QByteArray();
    QTest::newRow("music") << "music" << 1 << "/a/song.mp3" << 769 << QByteArray("/a/song.mp3");
    // 255 bytes leave no room for a terminating zero, yet the reader must still return all 255
    // characters.
    QTest::newRow("music of 255 bytes fills the field")
        << "music" << 2 << QString(255, 'm') << 769 << QByteArray(255, 'm');
    QTest::newRow("remove music") << "music" << 2 << "" << 769 << QByteArray();
  }
  void AlbumFieldBytes() {
    QFETCH(QString, op);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, field_at);
    QFETCH(QByteArray, stored);
    const std::string before = Store();
    WriteDb(before);
    QCOMPARE(Run(op, Db(), key, 0, text.toStdString()), AttributeStatus::kWritten);
    // field_at is relative to the record. For example, the cover of album 2 lies at 4 + 1024 × 1 +
    // 259 = 1287.
    const size_t at = 4 + 1024 * static_cast<size_t>(key - 1) + static_cast<size_t>(field_at);
    // Comparing the whole file shows that no other byte changed, including the junk planted in the
    // other album and in the entries.
    QCOMPARE(ReadAll(Db()), WithField(before, at, stored.toStdString()));
    // The rollback journal has done its work and is gone.
    QVERIFY(!fs::exists(Path("Photos.dat-journal")));
    // And the readers see it.
    const std::optional<AlbumRecord> record = FindAlbum(Db(), key);
    QVERIFY(record);
    // Rows here use only the four album commands, so whatever is not name, cover or music is the
    // background.
    const std::string& field = op == "name"    ? record->AlbumName
                               : op == "cover" ? record->CoverFile
                               : op == "music" ? record->MusicFile
                                               : record->BackgroundFile;
    QCOMPARE(QString::fromStdString(field), text);
  }

  void SoundBytes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<int>("entry");  // the one that changes
    QTest::addColumn<QByteArray>("stored");
    // Picture 1 of album 1 is entry 2, which has no sound yet.
    QTest::newRow("a picture without a sound")
        << 1 << 1 << "/звук.wav" << 2 << QByteArray("/\xE7\xE2\xF3\xEA.wav");
    // Key 2, number 1 matches entries 0 and 3. Entry 0 changes, so the first matching entry in
    // file order is the one acted on.
    QTest::newRow("the first of two entries for the number")
        << 2 << 1 << "/new.wav" << 0 << QByteArray("/new.wav");
    QTest::newRow("removing a sound") << 2 << 2 << "" << 4 << QByteArray();
    // Writing an empty sound over an empty sound leaves the bytes as they were and still reports
    // kWritten.
    QTest::newRow("removing no sound") << 1 << 1 << "" << 2 << QByteArray();
    QTest::newRow("255 bytes") << 2 << 2 << QString(255, 's') << 4 << QByteArray(255, 's');
  }
  void SoundBytes() {
    QFETCH(int, key);
    QFETCH(int, number);
    QFETCH(QString, sound);
    QFETCH(int, entry);
    QFETCH(QByteArray, stored);
    const std::string before = Store();
    WriteDb(before);
    QCOMPARE(SetPictureSound(Db(), key, number, sound.toStdString()), AttributeStatus::kWritten);
    // The sound field is 276 bytes into its entry. EntryOffset(0) is 2052, so in the second row
    // the field begins at 2328.
    QCOMPARE(ReadAll(Db()), WithField(before, EntryOffset(entry) + 276, stored.toStdString()));
    const std::optional<Picture> picture = FindPicture(Db(), key, number);
    QVERIFY(picture);
    QCOMPARE(QString::fromStdString(picture->SoundFile), sound);
  }

  // "Сделать обложкой" and "Сделать фоном" copy the path as it is stored, undefined bytes and all.
  void FieldFromPicture_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("field_at");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("cover from the first of two entries")
        << "cover from picture" << 2 << 1 << 259 << QByteArray("/x/p.jpg");
    QTest::newRow("cover with a byte Windows-1251 lacks")
        << "cover from picture" << 2 << 2 << 259 << QByteArray("/q\x98.jpg");
    // Copies album 1's only picture path into its background field at record byte 514.
    QTest::newRow("background of a GIF")
        << "background from picture" << 1 << 1 << 514 << QByteArray("/y.gif");
  }
  void FieldFromPicture() {
    QFETCH(QString, op);
    QFETCH(int, key);
    QFETCH(int, number);
    QFETCH(int, field_at);
    QFETCH(QByteArray, stored);
    const std::string before = Store();
    WriteDb(before);
    // An empty text is passed because these commands take the path from the picture, not from the
    // argument.
    QCOMPARE(Run(op, Db(), key, number, {}), AttributeStatus::kWritten);
    const size_t at = 4 + 1024 * static_cast<size_t>(key - 1) + static_cast<size_t>(field_at);
    QCOMPARE(ReadAll(Db()), WithField(before, at, stored.toStdString()));
  }

  void NothingToChange_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<AttributeStatus>("status");
    // Keys 0 and -1 lie below the first album and 3 lies past the count of 2, so each album
    // command answers kNoAlbum.
    for (const QString& op : kAlbumOps) {
      QTest::addRow("%s of key 0", qPrintable(op)) << op << 0 << 0 << AttributeStatus::kNoAlbum;
      QTest::addRow("%s of key -1", qPrintable(op)) << op << -1 << 0 << AttributeStatus::kNoAlbum;
      QTest::addRow("%s past the last album", qPrintable(op)) << op << 3 << 0 << AttributeStatus::kNoAlbum;
    }
    // The orphan entry has key 0 and picture 1, yet with no album 0 the sound command reports
    // kNoPicture and leaves that entry alone.
    QTest::newRow("sound of key 0, though an orphan has it")
        << "sound" << 0 << 1 << AttributeStatus::kNoPicture;
    QTest::newRow("sound of picture 0") << "sound" << 1 << 0 << AttributeStatus::kNoPicture;
    QTest::newRow("sound of a missing number") << "sound" << 1 << 2 << AttributeStatus::kNoPicture;
    QTest::newRow("sound in a missing album") << "sound" << 3 << 1 << AttributeStatus::kNoPicture;
    QTest::newRow("cover from a missing picture")
        << "cover from picture" << 1 << 2 << AttributeStatus::kNoPicture;
    QTest::newRow("cover from picture 0") << "cover from picture" << 1 << 0 << AttributeStatus::kNoPicture;
    // A missing album gives kNoAlbum here, while a missing picture in an existing album gives
    // kNoPicture, so the album is checked before the picture.
    QTest::newRow("cover of a missing album") << "cover from picture" << 3 << 1 << AttributeStatus::kNoAlbum;
  }
  void NothingToChange() {
    QFETCH(QString, op);
    QFETCH(int, key);
    QFETCH(int, number);
    QFETCH(AttributeStatus, status);
    const std::string before = Store();
    WriteDb(before);
    // Every command gets the same text, which the from-picture ones ignore. Every refusal must
    // leave the file identical to what was written.
    QCOMPARE(Run(op, Db(), key, number, "/new.wav"), status);
    QCOMPARE(ReadAll(Db()), before);
  }

  void TextsThatDoNotFit_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("text");
    // The sound command joins the four album commands; the from-picture commands take no text, so
    // they are not tried.
    for (const QString& op : kAlbumOps + QStringList{"sound"}) {
      QTest::addRow("%s of 256 bytes", qPrintable(op)) << op << QString(256, 'x');
      // U+0416 is one byte in Windows-1251, so 256 letters encode to 256 bytes, one more than the
      // field holds.
      QTest::addRow("%s of 256 Cyrillic letters", qPrintable(op)) << op << QString(256, QChar(0x416));
      QTest::addRow("%s with a character Windows-1251 lacks", qPrintable(op)) << op << "/日.jpg";
    }
  }
  void TextsThatDoNotFit() {
    QFETCH(QString, op);
    QFETCH(QString, text);
    const std::string before = Store();
    WriteDb(before);
    // Album 1 and its picture 1 exist, so the throw comes from the text alone.
    QVERIFY_THROWS_EXCEPTION(TextError, Run(op, Db(), 1, 1, text.toStdString()));
    QCOMPARE(ReadAll(Db()), before);
    // Refused before the database is looked at: no database, still the text's error.
    QVERIFY(fs::remove(Db()));
    QVERIFY_THROWS_EXCEPTION(TextError, Run(op, Db(), 1, 1, text.toStdString()));
    // The refused command must not create the file either.
    QVERIFY(!fs::exists(Db()));
  }

  // A database that cannot be read as far as the change needs changes nothing and names itself.
  void DamagedDatabase_data() {
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StoreError::Kind>("kind");
    // A missing file gives kCannotOpen. Every other row is a file that exists but cannot hold what
    // its count promises, which gives kDamaged.
    QTest::newRow("missing") << true << QByteArray() << StoreError::Kind::kCannotOpen;
    // Two bytes cannot hold the 4-byte count.
    QTest::newRow("count cut short") << false << QByteArray("\x02\x00", 2) << StoreError::Kind::kDamaged;
    QTest::newRow("negative count") << false << QByteArray::fromStdString(Int32(-1) + AlbumOne())
                                    << StoreError::Kind::kDamaged;
    // Album 1 is whole in this row and the next, yet the key 1 commands still fail. So a count the
    // file's length cannot hold is refused even when the record asked for is complete.
    QTest::newRow("count beyond the file")
        << false << QByteArray::fromStdString(Int32(3) + AlbumOne() + AlbumTwo())
        << StoreError::Kind::kDamaged;
    // The second record is cut to 600 of its 1024 bytes.
    QTest::newRow("second record cut")
        << false << QByteArray::fromStdString(Int32(2) + AlbumOne() + AlbumTwo().substr(0, 600))
        << StoreError::Kind::kDamaged;
  }
  void DamagedDatabase() {
    QFETCH(bool, missing);
    QFETCH(QByteArray, bytes);
    QFETCH(StoreError::Kind, kind);
    if (!missing) WriteDb(bytes.toStdString());
    // All commands run on one file in turn. Each must leave it exactly as written, so every
    // command sees the same damage.
    for (const QString& op : kAllOps) {
      try {
        Run(op, Db(), 1, 1, "/a.wav");
        QFAIL(qPrintable(op + ": no error"));
      } catch (const StoreError& e) {
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.file(), Db());
        // The message starts with the database path and ": ", so the user sees which file is at
        // fault.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromStdString(Db().string()) + ": "),
                 e.what());
      }
      if (missing) {
        QVERIFY(!fs::exists(Db()));
      } else {
        QCOMPARE(ReadAll(Db()), bytes.toStdString());
      }
    }
  }

  // The album commands read the count and their record only; a picture's sound is found as
  // FindPicture finds it, so damage before its entry stops the change and damage after does not.
  void DamagedEntries() {
    // The count is 1, then album 1's record, then picture 1 starting at byte 1028.
    const std::string good = Int32(1) + Record(1, "A") + Entry(1, 1);
    // A header for picture 2 declaring a 300-byte title, then 300 bytes, which the lookups below
    // treat as damage. Picture 3 comes after it.
    const std::string bad = Header(1, 2, 300, 0, 0) + std::string(300, 't');
    const std::string before = good + bad + Entry(1, 3);
    WriteDb(before);
    // Reaching picture 3 means reading past the bad entry, so both picture commands throw and
    // write nothing.
    QVERIFY_THROWS_EXCEPTION(StoreError, SetPictureSound(Db(), 1, 3, "/a.wav"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SetAlbumFieldFromPicture(Db(), 1, 3, AlbumField::kCoverFile));
    QCOMPARE(ReadAll(Db()), before);
    // Picture 1 lies before the bad entry, so its sound can still be set, at 1028 + 276.
    QCOMPARE(SetPictureSound(Db(), 1, 1, "/a.wav"), AttributeStatus::kWritten);
    std::string expected = WithField(before, 4 + 1024 + 276, "/a.wav");
    QCOMPARE(ReadAll(Db()), expected);
    // The bad entry does not stop the album command; the music lands at 4 + 769 = 773.
    QCOMPARE(SetAlbumMusic(Db(), 1, "/m.mp3"), AttributeStatus::kWritten);
    expected = WithField(expected, 4 + 769, "/m.mp3");
    QCOMPARE(ReadAll(Db()), expected);
  }

  void WriteProtected() {
    const std::string before = Store();
    WriteDb(before);
    // Read-only for everyone. Checking that chmod returned 0 makes sure the commands really meet a
    // protected file.
    QCOMPARE(::chmod(Db().c_str(), 0444), 0);
    for (const QString& op : kAllOps) {
      try {
        Run(op, Db(), 2, 1, "/a.wav");
        QFAIL(qPrintable(op + ": no error"));
      } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::kCannotWrite);
        // The problem is the message shown to the user, compared exactly.
        QCOMPARE(e.problem(), std::string("файл защищён от записи"));
      }
      QCOMPARE(ReadAll(Db()), before);
    }
  }

  // A write or flush that fails puts the old bytes back.
  void FailedWrites_data() {
    QTest::addColumn<FileStep>("step");
    QTest::newRow("write") << FileStep::kWrite;
    QTest::newRow("flush") << FileStep::kSync;
  }
  void FailedWrites() {
    QFETCH(FileStep, step);
    const std::string before = Store();
    WriteDb(before);
    ReplaceOptions options;
    int failures = 0;
    // The hook runs before each file step. Returning 0 lets the step go ahead; returning an errno
    // value makes that step fail with it.
    options.before_step = [&](FileStep at) {
      if (at != step) return 0;
      ++failures;
      // ENOSPC, a full disk, is the failure injected.
      return ENOSPC;
    };
    for (const QString& op : kAllOps) {
      // Reset for each command, so the check below counts that command's failures alone.
      failures = 0;
      try {
        Run(op, Db(), 2, 1, "/a.wav", options);
        QFAIL(qPrintable(op + ": no error"));
      } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::kWriteFailed);
      }
      // Exactly one failure means the command reached the chosen step once and gave up without
      // trying it again.
      QCOMPARE(failures, 1);
      QCOMPARE(ReadAll(Db()), before);
      // Put back by hand, the file needs no rollback at the next start.
      QVERIFY(!fs::exists(Path("Photos.dat-journal")));
    }
  }

  // A change in place that a crash cut off in the middle (its journal written, half of its bytes
  // out): the next start puts every byte back.
  void InterruptedChangeIsRolledBack() {
    const std::string before = Store();
    WriteDb(before);
    // Album 2's record starts at 4 + 1024 = 1028.
    const std::uint64_t at = 4 + 1024;
    // The journal is given the offset, the file's whole length and the record's 1024 old bytes; 0
    // is success.
    QCOMPARE(BeginInPlaceChange(Db(), at, before.size(), before.substr(at, 1024)), 0);
    std::string torn = before;
    // The record's first 600 bytes are overwritten and 100 bytes are appended, a torn change that
    // also grew the file.
    torn.replace(at, 600, std::string(600, 'x'));
    torn += std::string(100, 'y');
    WriteDb(torn);
    // Rollback is given the directory and finds the journal beside the database.
    const RollbackResult result = RollBackJournal(Db().parent_path());
    QCOMPARE(result.done, Rollback::kRolledBack);
    QVERIFY(result.problem.empty());
    // The old bytes and the old length both come back, so the 100 appended bytes are cut off.
    QCOMPARE(ReadAll(Db()), before);
    QVERIFY(!fs::exists(Path("Photos.dat-journal")));
    // The journal is gone, so a second start finds nothing to do.
    QCOMPARE(RollBackJournal(Db().parent_path()).done, Rollback::kNone);
  }

  // The file a link leads to changes; the link stays a link.
  void WritesThroughALink() {
    const std::string before = Store();
    // The real file sits in a subdirectory under another name, so a write that replaced the link's
    // own path would be noticed.
    QVERIFY(fs::create_directory(Path("real")));
    const fs::path real = Path("real") / "albums.db";
    fixture::WriteBytes(QString::fromStdString(real.string()), before);
    // The link target is relative and is resolved from the link's directory.
    fs::create_symlink("real/albums.db", Db());
    QCOMPARE(SetAlbumCover(Db(), 2, "/c.jpg"), AttributeStatus::kWritten);
    QCOMPARE(SetPictureSound(Db(), 1, 1, "/s.wav"), AttributeStatus::kWritten);
    QVERIFY(fs::is_symlink(Db()));
    // Album 2's cover at 4 + 1024 + 259 and the sound of entry 2 (picture 1 of album 1) both land
    // in the real file.
    QCOMPARE(ReadAll(real),
             WithField(WithField(before, 4 + 1024 + 259, "/c.jpg"), EntryOffset(2) + 276, "/s.wav"));
    // No file of this name is left beside the link or beside the real file.
    QVERIFY(!fs::exists(Path("Photos.da$")));
    QVERIFY(!fs::exists(Path("real") / "Photos.da$"));
  }
};

}  // namespace kadrion

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(kadrion::AttributesTest)
#include "attributes_test.moc"
