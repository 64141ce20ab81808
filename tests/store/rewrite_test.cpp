/*
 * Tests the operations that rewrite the store file: SaveCaptions, DeleteAlbum, RemovePicture,
 * AddAlbum, AddPictures and, through a child process, RewritePicturePaths. Each test writes a
 * database byte by byte from TestAlbum and TestEntry values into a fresh temporary folder, runs an
 * operation, and compares the file with the bytes of the same values edited by the expected rule,
 * such as AfterDeleteAlbum. After every run it checks that the working copy beside the database is
 * gone, that permissions and symbolic links are kept, and that a refusal or failure leaves the
 * database byte for byte as it was. RewriteOptions.before_step hooks each step that changes the
 * disk, letting tests inject errno failures; the crash test spawns rewrite_crash_child and kills
 * it before each such step in turn.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "common/cp1251.h"
#include "store/album_builder.h"
#include "store/store_error.h"
#include "store/store_fixture.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/store_scanner.h"
#include "store/text255.h"
#include "support/file_bytes.h"

// posix_spawn takes the environment explicitly; passing environ gives the child the test's own.
extern char** environ;

namespace kadrion {

using fixture::Header;
using fixture::Int32;
using fixture::Record;

namespace {

namespace fs = std::filesystem;

// An album record and an entry as a test writes them, raw Windows-1251 bytes throughout.
struct TestAlbum {
  std::int32_t key;
  std::string name;
  std::string cover;
};

struct TestEntry {
  std::int32_t key;
  std::int32_t number;
  std::string file;
  std::string title, date, description;  // as stored, zero tails included
  std::string sound;
  // The two single bytes of the header at kEntryReserved259At and kEntryReserved531At; tests set
  // them nonzero to see them carried over unchanged.
  char reserved259 = 0;
  char reserved531 = 0;
};

// The header lengths are the texts' byte sizes, so a zero tail counts: ZeroTail("Sea", 4) is 7
// bytes and gives title length 7. The reserved bytes are written over the header afterwards, and
// the texts follow it in the order title, date, description.
std::string EntryBytes(const TestEntry& e) {
  std::string bytes = Header(e.key, e.number, static_cast<std::int32_t>(e.title.size()),
                             static_cast<std::int32_t>(e.date.size()),
                             static_cast<std::int32_t>(e.description.size()), e.file, e.sound);
  bytes[kEntryReserved259At] = e.reserved259;
  bytes[kEntryReserved531At] = e.reserved531;
  return bytes + e.title + e.date + e.description;
}

// The album count, the album records, then the entries to the end of the file with no count of
// their own, in vector order, so each test controls how albums' entries interleave.
std::string DatabaseBytes(const std::vector<TestAlbum>& albums, const std::vector<TestEntry>& entries) {
  std::string bytes = Int32(static_cast<std::int32_t>(albums.size()));
  for (const TestAlbum& a : albums) bytes += Record(a.key, a.name, a.cover);
  for (const TestEntry& e : entries) bytes += EntryBytes(e);
  return bytes;
}

// A text followed by `zeros` zero bytes, as a stored text with a zero tail. Built by appending:
// g++ 12 at -O3 warns falsely (-Wrestrict) about a literal + std::string temporary.
std::string ZeroTail(std::string text, size_t zeros) {
  text.append(zeros, '\0');
  return text;
}

// Keys 1, 2 and 3 equal each record's position + 1, the rule CheckStore tests; only the third
// album has a cover path.
std::vector<TestAlbum> ThreeAlbums() {
  return {{1, "\xCC\xEE\xF0\xE5", {}}, {2, "\xC3\xEE\xF0\xFB", {}}, {3, "Trip", "/c/cover.jpg"}};
}

// Three albums of five pictures each, interleaved, with texts that end in zero bytes, reserved
// bytes that are not zero, an entry whose key names no album, and a hidden second entry for
// picture 2 of album 1.
std::vector<TestEntry> MixedEntries(const std::string& picture_1_2 = "/photos/IMG_0001.jpg") {
  // Tests address entries by index: entries[2] is the first entry of album 1 picture 2 and holds
  // picture_1_2, entries[5] is album 1 picture 3, and entries[8] is the hidden twin of picture 2.
  // Index 6 carries key 0 and index 14 key 7, neither naming one of the three albums.
  return {
      {1, 1, "/photos/a1.jpg", ZeroTail("Sea", 4), {}, {}, {}},
      {2, 1, "/photos/b1.jpg", {}, "25.03.2003", "\xEE\xEF\xE8\xF1\xE0\xED\xE8\xE5", "/s/b1.wav"},
      {1, 2, picture_1_2, "old", "d", ZeroTail("old description", 3), {}, 0x5A, static_cast<char>(0xA5)},
      {3, 1, "/photos/c1.jpg", ZeroTail("x", 2), {}, {}, {}, 1, 2},
      {2, 2, "/photos/b2.jpg", {}, {}, {}, {}},
      {1, 3, "/photos/a3.jpg", "three", {}, "desc", {}},
      {0, 1, "/photos/orphan.jpg", "orphan", {}, {}, {}},
      {3, 2, "/photos/c2.jpg", {}, {}, "c2", {}},
      {1, 2, "/photos/dup.jpg", "hidden", {}, {}, {}},
      {2, 3, "/photos/b3.jpg", "b3", {}, {}, {}},
      {3, 3, "/photos/c3.jpg", {}, {}, {}, {}},
      {1, 4, "/photos/a4.jpg", "four", ZeroTail("4", 1), {}, {}},
      {3, 4, "/photos/c4.jpg", "c4", {}, {}, {}},
      {2, 4, "/photos/b4.jpg", {}, {}, {}, {}},
      {7, 1, "/photos/stray.jpg", {}, {}, "stray", {}},
      {1, 5, "/photos/a5.jpg", {}, {}, ZeroTail("five", 7), {}},
      {3, 5, "/photos/c5.jpg", {}, {}, {}, {}},
      {2, 5, "/photos/b5.jpg", {}, {}, {}, {}},
  };
}

std::string Cp1251(const QByteArray& utf8) {
  // Turns UTF-8 test text into the Windows-1251 bytes the store holds; the result's value() is
  // taken without a check, so callers pass only text that converts.
  return Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))).value();
}

QByteArray Raw(const std::string& bytes) {
  // A sized copy, so zero tails survive and comparisons go byte for byte.
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The same walk as "kadrion-db check": the count fits the file, every record holds its
// position + 1 as key, every entry and its texts lie whole inside the file. Empty when sound.
std::string CheckStore(const fs::path& db) {
  try {
    // The scanner and its reads throw StoreError on what they find wrong; CheckStore returns that
    // message so a test can show it in QVERIFY2.
    StoreScanner scanner(db);
    const std::int32_t count = scanner.AlbumCount();
    for (std::int32_t i = 0; i < count; ++i) {
      if (scanner.ReadAlbumKey(i) != i + 1) return "album record " + std::to_string(i) + " has a wrong key";
    }
    // NextEntry checks each entry as it steps; the loop body stays empty.
    while (scanner.NextEntry()) {
    }
    return {};
  } catch (const StoreError& e) {
    return e.what();
  }
}

// The database a deletion of album `key` must leave, worked out from the rule.
std::string AfterDeleteAlbum(std::vector<TestAlbum> albums, std::vector<TestEntry> entries,
                             std::int32_t key) {
  std::erase_if(albums, [&](const TestAlbum& a) { return a.key == key; });
  // Records after the deleted one move up one place, so their keys drop by one to stay position +
  // 1.
  for (TestAlbum& a : albums) a.key -= a.key > key ? 1 : 0;
  std::erase_if(entries, [&](const TestEntry& e) { return e.key == key; });
  // Entries follow the same rule, keys that name no album included: deleting album 2 turns the
  // stray key 7 into 6, while key 0 stays.
  for (TestEntry& e : entries) e.key -= e.key > key ? 1 : 0;
  return DatabaseBytes(albums, entries);
}

std::string AfterRemovePicture(const std::vector<TestAlbum>& albums, std::vector<TestEntry> entries,
                               std::int32_t key, std::int32_t number) {
  // Every entry with that key and number goes, so a hidden twin is removed along with the entry
  // shown for its number.
  std::erase_if(entries, [&](const TestEntry& e) { return e.key == key && e.number == number; });
  // Later pictures of the same album move down one number; other albums keep theirs. Removing
  // picture 3 of album 1 turns its 4 and 5 into 3 and 4.
  for (TestEntry& e : entries) e.number -= e.key == key && e.number > number ? 1 : 0;
  return DatabaseBytes(albums, entries);
}

// Sets the file's permission bits; the owner keeps the right to read it back.
void Chmod(const fs::path& file, mode_t mode) { QCOMPARE(::chmod(file.c_str(), mode), 0); }

mode_t ModeOf(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return 0;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type; stat follows a symbolic link, so a link reports its target's mode.
  return st.st_mode & 07777;
}

// A child process of the crash test: how it ended.
struct ChildEnd {
  // Set only when SIGKILL ended the child; exit_code stays -1 unless the child exited by itself.
  bool killed = false;
  int exit_code = -1;
};

// argv[0] is KADRION_CRASH_CHILD, the child program's path, and the pointers into args stay valid
// through the spawn. The child's stdout is opened on output and truncated each time, so output
// holds only the latest child's message. Returns -1 when the spawn fails.
pid_t SpawnChild(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KADRION_CRASH_CHILD));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, KADRION_CRASH_CHILD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  // Waiting again after an interruption by a signal, so the status is that of the child's end.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildEnd end;
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  return end;
}

}  // namespace

class RewriteTest : public QObject {
  Q_OBJECT

 private:
  // Recreated by init for each test function and each data row, so every case starts from an empty
  // folder.
  std::unique_ptr<QTemporaryDir> dir_;
  fs::path Folder() const { return fs::path(dir_->path().toStdString()); }
  fs::path Db() const { return Folder() / kDatabaseFileName; }
  // The working copy sits in the database's folder; most tests check that no run leaves it behind.
  fs::path Copy() const { return Folder() / kWorkingCopyFileName; }
  // A folder of two pictures for AddAlbum.
  std::string Pictures() const {
    const fs::path folder = Folder() / "pictures";
    // Both files are written again on each call, so repeated calls give the same folder and
    // contents.
    fs::create_directories(folder);
    WriteAll(folder / "a.jpg", "a");
    WriteAll(folder / "b.gif", "b");
    return folder.string();
  }

  // Runs one of the three operations by name, as the failure table names them.
  QString RunOperation(const QString& op, const RewriteOptions& options, const fs::path& folder) {
    // Returns a text outcome that tests compare or print; SaveCaptions' write failure comes back
    // as text, the other failures as StoreError.
    if (op == "captions") {
      const SaveCaptionsResult result =
          SaveCaptions(folder, 1, 2, Captions{"new", "", "IMG_0001 text"}, options);
      if (result.status == SaveCaptionsStatus::kWriteFailed)
        return "write failed: " + QString::fromStdString(result.problem);
      return result.status == SaveCaptionsStatus::kSaved ? "saved" : "no entry";
    }
    if (op == "delete")
      return DeleteAlbum(folder, 2, options) == DeleteAlbumStatus::kDeleted ? "deleted" : "none";
    if (op == "album") {
      return QString::number(
          AddAlbum(folder / kDatabaseFileName, "Новый", Pictures(), false, options).AlbumKey);
    }
    if (op == "pictures") {
      // AddPictures gets no options; the number of the one added picture is returned.
      return QString::number(AddPictures(folder / kDatabaseFileName, 1, {"/p/new.jpg"}).numbers.at(0));
    }
    // Every other name, "remove" included, removes picture 3 of album 1 and keeps its file on
    // disk.
    const RemovePictureResult result = RemovePicture(folder, 1, 3, false, options);
    return result.status == RemovePictureStatus::kRemoved ? "removed" : "not removed";
  }

 private slots:
  // QTemporaryDir removes its folder when destroyed, which cleanup relies on.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  void cleanup() {
    // The folder may hold files a test made read-only; removal needs only the folder's rights.
    dir_.reset();
  }

  // The first three columns are the UTF-8 texts SaveCaptions gets; the stored_ columns are the
  // Windows-1251 bytes the entry must hold afterwards; read_description is what FindPicture gives
  // back.
  void SaveCaptionsStoresOneEntry_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("stored_title");
    QTest::addColumn<QByteArray>("stored_date");
    QTest::addColumn<QByteArray>("stored_description");
    QTest::addColumn<QByteArray>("read_description");

    // Picture 2 of album 1 holds the title "old", the date "d" and the description
    // "old description" with three zero bytes after it.
    QTest::newRow("texts stored as they stand")
        << QByteArray("t") << QByteArray("1.1.2000") << QByteArray("IMG_0001 Beach") << QByteArray("t")
        << QByteArray("1.1.2000") << QByteArray("IMG_0001 Beach") << QByteArray("IMG_0001 Beach");
    // Nothing is cut off the front of a description, whatever its first characters.
    QTest::newRow("a description in place of the file name")
        << QByteArray() << QByteArray() << QByteArray("Sunset at the sea") << QByteArray() << QByteArray()
        << QByteArray("Sunset at the sea") << QByteArray("Sunset at the sea");
    // "old description" is what the stored description with its three zero bytes reads as, so
    // those bytes, zeros included, are kept; only the title changes from "old" to "new".
    QTest::newRow("unchanged texts keep their stored bytes")
        << QByteArray("new") << QByteArray("d") << QByteArray("old description") << QByteArray("new")
        << QByteArray("d") << Raw(ZeroTail("old description", 3)) << QByteArray("old description");
    QTest::newRow("Cyrillic texts") << QByteArray("Пляж") << QByteArray("25.03.2003") << QByteArray("Закат")
                                    << Raw(Cp1251("Пляж")) << QByteArray("25.03.2003") << Raw(Cp1251("Закат"))
                                    << QByteArray("Закат");
    QTest::newRow("all texts empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                     << QByteArray() << QByteArray() << QByteArray();
    // 255 letters are 510 bytes of UTF-8 but 255 stored bytes, exactly the title field's limit.
    QTest::newRow("255 bytes fill the title")
        << QString(255, QChar(0x44F)).toUtf8() << QByteArray() << QByteArray() << QByteArray(255, '\xFF')
        << QByteArray() << QByteArray() << QByteArray();
  }
  void SaveCaptionsStoresOneEntry() {
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, stored_title);
    QFETCH(QByteArray, stored_date);
    QFETCH(QByteArray, stored_description);
    QFETCH(QByteArray, read_description);

    const std::vector<TestAlbum> albums = ThreeAlbums();
    std::vector<TestEntry> entries = MixedEntries();
    WriteAll(Db(), DatabaseBytes(albums, entries));
    // A mode other than the default, which the rewritten file must keep, checked at the end.
    Chmod(Db(), 0640);

    const SaveCaptionsResult result = SaveCaptions(
        Folder(), 1, 2, Captions{title.toStdString(), date.toStdString(), description.toStdString()});
    QCOMPARE(result.status, SaveCaptionsStatus::kSaved);

    // Only the first entry of picture 2 changes, and only in its lengths and texts.
    entries[2].title = stored_title.toStdString();
    entries[2].date = stored_date.toStdString();
    entries[2].description = stored_description.toStdString();
    // The whole file is compared, so any change outside the three texts and their lengths fails
    // the test.
    QCOMPARE(Raw(ReadAll(Db())), Raw(DatabaseBytes(albums, entries)));
    const std::optional<Picture> picture = FindPicture(Db(), 1, 2);
    QVERIFY(picture);
    QCOMPARE(QByteArray::fromStdString(picture->Title), title);
    QCOMPARE(QByteArray::fromStdString(picture->Description), read_description);
    // The rename consumed the working copy, and the database kept its permissions.
    QVERIFY(!fs::exists(Copy()));
    QCOMPARE(ModeOf(Db()), mode_t{0640});
  }

  void SaveCaptionsWithoutEntryWritesNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    // Numbers start at 1, so 0 selects nothing; album 1 has five pictures, so 6 is past its end;
    // no album has key 9.
    QTest::newRow("no picture selected") << 1 << 0;
    QTest::newRow("number past the album") << 1 << 6;
    QTest::newRow("album without that key") << 9 << 1;
  }
  void SaveCaptionsWithoutEntryWritesNothing() {
    QFETCH(int, key);
    QFETCH(int, number);
    const std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    WriteAll(Db(), before);
    const SaveCaptionsResult result = SaveCaptions(Folder(), key, number, Captions{"a", "b", "c"});
    QCOMPARE(result.status, SaveCaptionsStatus::kNoEntry);
    QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    QVERIFY(!fs::exists(Copy()));
  }

  void UnstorableTextsAreRefusedFirst_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("refused");
    QTest::newRow("ideographs in the title")
        << QByteArray("日本") << QByteArray() << QByteArray() << QByteArray("日本");
    QTest::newRow("emoji in the date")
        << QByteArray() << QByteArray("1.1.2000 🙂") << QByteArray() << QByteArray("1.1.2000 🙂");
    QTest::newRow("description of 256 bytes")
        << QByteArray() << QByteArray() << QByteArray(256, 'a') << QByteArray(256, 'a');
    // Every letter has a byte, but 256 of them are one past the field.
    QTest::newRow("256 Cyrillic letters") << QString(256, QChar(0x416)).toUtf8() << QByteArray()
                                          << QByteArray() << QString(256, QChar(0x416)).toUtf8();
    // U+FFFD beside a character that no stored byte reads as cannot be a stored text.
    QTest::newRow("replacement character and an ideograph")
        << QByteArray("a\xEF\xBF\xBD日") << QByteArray() << QByteArray() << QByteArray("a\xEF\xBF\xBD日");
  }
  void UnstorableTextsAreRefusedFirst() {
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, refused);
    const std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    // With a database and without one: the refusal comes before any file is opened.
    for (bool present : {true, false}) {
      if (present) WriteAll(Db(), before);
      // The second pass runs with no database at all.
      if (!present) fs::remove(Db());
      try {
        SaveCaptions(Folder(), 1, 2,
                     Captions{title.toStdString(), date.toStdString(), description.toStdString()});
        QFAIL("stored");
      } catch (const TextError& e) {
        QCOMPARE(QByteArray::fromStdString(e.text()), refused);
        // The message itself names the refused text.
        QVERIFY(std::string(e.what()).find(refused.toStdString()) != std::string::npos);
      }
      // The refusal created no database in the second pass and changed none in the first.
      QCOMPARE(fs::exists(Db()), present);
      if (present) QCOMPARE(Raw(ReadAll(Db())), Raw(before));
      QVERIFY(!fs::exists(Copy()));
    }
  }

  // A caption holding a byte that Windows-1251 leaves undefined reads with U+FFFD in its place.
  // Left as it reads, it goes back as the very bytes it came from; edited, it must be storable.
  void SaveCaptionsKeepsUndefinedBytes_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("stored_title");
    QTest::addColumn<QByteArray>("stored_description");
    // The UTF-8 of U+FFFD, the form an undefined stored byte takes when read.
    const QByteArray fffd = "\xEF\xBF\xBD";
    // Title and description go back exactly as they read, so both keep their stored bytes, the
    // description's two zero bytes included; only the date changes.
    QTest::newRow("only the date edited") << "A" + fffd + "B"
                                          << "x" + fffd << false
                                          << QByteArray(
                                                 "A\x98"
                                                 "B")
                                          << QByteArray(
                                                 "x\x98"
                                                 "\0\0",
                                                 4);
    // A text edited down to plain letters converts normally, while the untouched description keeps
    // its stored bytes.
    QTest::newRow("the undefined byte edited away")
        << QByteArray("AB") << "x" + fffd << false << QByteArray("AB")
        << QByteArray(
               "x\x98"
               "\0\0",
               4);
    // The title no longer reads as its stored bytes, so it must be converted, and U+FFFD has no
    // Windows-1251 byte.
    QTest::newRow("edited around the undefined byte") << "A" + fffd + "BC"
                                                      << "x" + fffd << true << QByteArray() << QByteArray();
    // The description differs from what its stored bytes read as, so its U+FFFD must be converted
    // and is refused.
    QTest::newRow("undefined byte typed into another text")
        << "A" + fffd + "B"
        << "y" + fffd << true << QByteArray() << QByteArray();
  }
  void SaveCaptionsKeepsUndefinedBytes() {
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, description);
    QFETCH(bool, refused);
    QFETCH(QByteArray, stored_title);
    QFETCH(QByteArray, stored_description);
    std::vector<TestEntry> entries = MixedEntries();
    entries[2].title =
        "A\x98"
        "B";
    entries[2].description = std::string(
        "x\x98"
        "\0\0",
        4);
    const std::string before = DatabaseBytes(ThreeAlbums(), entries);
    WriteAll(Db(), before);
    // The date differs from the stored "d" in every row, so each row is an edit.
    const Captions captions{title.toStdString(), "2.2.2002", description.toStdString()};
    if (refused) {
      QVERIFY_THROWS_EXCEPTION(TextError, SaveCaptions(Folder(), 1, 2, captions));
      QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    } else {
      QCOMPARE(SaveCaptions(Folder(), 1, 2, captions).status, SaveCaptionsStatus::kSaved);
      entries[2].title = stored_title.toStdString();
      entries[2].date = "2.2.2002";
      entries[2].description = stored_description.toStdString();
      QCOMPARE(Raw(ReadAll(Db())), Raw(DatabaseBytes(ThreeAlbums(), entries)));
    }
    QVERIFY(!fs::exists(Copy()));
  }

  // Every command that changes the database refuses one it cannot carry over whole, or one
  // the user protected, and leaves it byte for byte as it was.
  void CommandsRefuseWhatTheyCannotKeep_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    for (const char* op : {"captions", "delete", "remove", "album", "pictures"}) {
      // Five operations, each cut and each write-protected: ten rows.
      QTest::newRow((std::string(op) + ", cut inside the last entry").c_str())
          << op << "cut" << static_cast<int>(StoreError::Kind::kDamaged);
      QTest::newRow((std::string(op) + ", write-protected").c_str())
          << op << "read-only" << static_cast<int>(StoreError::Kind::kCannotWrite);
    }
  }
  void CommandsRefuseWhatTheyCannotKeep() {
    QFETCH(QString, op);
    QFETCH(QString, situation);
    QFETCH(int, kind);
    std::vector<TestEntry> entries = MixedEntries();
    // A sixth picture of album 1 puts its 5-byte description "sixth" at the very end of the file.
    entries.push_back({1, 6, "/photos/a6.jpg", "six", {}, "sixth", {}});
    std::string before = DatabaseBytes(ThreeAlbums(), entries);
    // The description starts 5 bytes before the end; cutting 3 bytes leaves 2 of its 5, and the
    // error must give the offset where it starts.
    const std::uint64_t description_at = before.size() - 5;
    if (situation == "cut") before.resize(before.size() - 3);
    WriteAll(Db(), before);
    if (situation == "read-only") Chmod(Db(), 0444);
    try {
      RunOperation(op, {}, Folder());
      QFAIL("the command went ahead");
    } catch (const StoreError& e) {
      QCOMPARE(static_cast<int>(e.kind()), kind);
      QCOMPARE(e.file(), Db());
      if (situation == "cut") QCOMPARE(e.offset(), std::optional<std::uint64_t>(description_at));
      // Russian, naming the file and the problem.
      QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromStdString(Db().string()) + ": файл "),
               e.what());
      if (situation == "read-only")
        QVERIFY2(QString::fromUtf8(e.what()).endsWith("файл защищён от записи"), e.what());
    }
    // before is the file as written, cut or not, so nothing may have touched it.
    QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    QVERIFY(!fs::exists(Copy()));
  }

  // A "Photos.dat" that is a symbolic link stays one: the file it leads to is replaced, and
  // holds what a plain "Photos.dat" would. The working copy was made beside that file.
  void SymbolicLinkStaysALink_data() {
    QTest::addColumn<QString>("op");
    for (const char* op : {"captions", "delete", "remove", "album"}) QTest::newRow(op) << op;
  }
  void SymbolicLinkStaysALink() {
    QFETCH(QString, op);
    const std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    const fs::path plain = Folder() / "plain";
    fs::create_directories(plain);
    WriteAll(plain / kDatabaseFileName, before);
    // The same operation on a plain file gives the bytes the linked file must end with.
    RunOperation(op, {}, plain);
    const std::string after = ReadAll(plain / kDatabaseFileName);
    // The operation must change the file, or the comparison below would prove nothing.
    QVERIFY(after != before);

    const fs::path real = Folder() / "real";
    fs::create_directories(real);
    WriteAll(real / "albums.db", before);
    Chmod(real / "albums.db", 0640);
    // The relative target resolves from the link's own folder to real/albums.db.
    fs::create_symlink("real/albums.db", Db());
    RunOperation(op, {}, Folder());
    QVERIFY(fs::is_symlink(Db()));
    QCOMPARE(Raw(ReadAll(real / "albums.db")), Raw(after));
    QCOMPARE(ModeOf(real / "albums.db"), mode_t{0640});
    // symlink_status counts even a link left under the working copy's name.
    QVERIFY(!fs::exists(fs::symlink_status(Copy())));
    QVERIFY(!fs::exists(real / kWorkingCopyFileName));
  }

  void DeleteAlbumRenumbers_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("first") << 1;
    QTest::newRow("middle") << 2;
    QTest::newRow("last") << 3;
  }
  void DeleteAlbumRenumbers() {
    QFETCH(int, key);
    const std::vector<TestAlbum> albums = ThreeAlbums();
    const std::vector<TestEntry> entries = MixedEntries();
    WriteAll(Db(), DatabaseBytes(albums, entries));
    // Each deletion must match the rule's bytes and pass CheckStore, whose key check catches a
    // record left with its old key.
    QCOMPARE(DeleteAlbum(Folder(), key), DeleteAlbumStatus::kDeleted);
    QCOMPARE(Raw(ReadAll(Db())), Raw(AfterDeleteAlbum(albums, entries, key)));
    QCOMPARE(CheckStore(Db()), std::string());
    QVERIFY(!fs::exists(Copy()));
  }

  void DeleteSecondOfThreeAlbums() {
    WriteAll(Db(), DatabaseBytes(ThreeAlbums(), MixedEntries()));
    QCOMPARE(DeleteAlbum(Folder(), 2), DeleteAlbumStatus::kDeleted);
    const std::string after = ReadAll(Db());
    QCOMPARE(GetInt32(after.data()), 2);
    QCOMPARE(ReadAlbumList(Db()).size(), size_t{2});
    // Key 2 now finds the former album 3, "Trip", with its cover.
    const std::optional<AlbumRecord> moved = FindAlbum(Db(), 2);
    QVERIFY(moved);
    QCOMPARE(moved->AlbumName, std::string("Trip"));
    QCOMPARE(moved->CoverFile, std::string("/c/cover.jpg"));
    // The former album 3 answers to key 2 with all five pictures; album 2's are gone.
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), 2).pictures;
    QCOMPARE(pictures.size(), size_t{5});
    for (const AlbumPicture& p : pictures) QVERIFY(p.FileName.find("/photos/c") == 0);
    QVERIFY(ReadAlbumPictures(Db(), 3).pictures.empty());
    // All of album 2's entries are gone, so no "/photos/b" path is left in the file.
    QVERIFY(after.find("/photos/b") == std::string::npos);
    // The entry that named no album 7 now names 6; the one with key 0 is carried along.
    StoreScanner scanner(Db());
    std::vector<std::int32_t> keys;
    while (scanner.NextEntry()) keys.push_back(scanner.header().AlbumKey);
    // From the keys 1,2,1,3,2,1,0,3,1,2,3,1,3,2,7,1,3,2 of MixedEntries, the 2s go and the 3s and
    // the 7 drop by one.
    QCOMPARE(keys, (std::vector<std::int32_t>{1, 1, 2, 1, 0, 2, 1, 2, 1, 2, 6, 1, 2}));
  }

  void DeleteAlbumThatIsNotThere_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("zero") << 0;
    QTest::newRow("past the last") << 4;
  }
  void DeleteAlbumThatIsNotThere() {
    QFETCH(int, key);
    const std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    WriteAll(Db(), before);
    // Neither key names one of the three records; the file stays as it was.
    QCOMPARE(DeleteAlbum(Folder(), key), DeleteAlbumStatus::kNoAlbum);
    QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    QVERIFY(!fs::exists(Copy()));
  }

  void RemovePictureRenumbers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    QTest::newRow("first of five") << 1 << 1;
    QTest::newRow("third of five") << 1 << 3;
    QTest::newRow("last of five") << 1 << 5;
    QTest::newRow("third of another album") << 3 << 3;
    // Removing picture 2 drops both its entries, the shown one and its hidden twin.
    QTest::newRow("picture with a hidden twin") << 1 << 2;
  }
  void RemovePictureRenumbers() {
    QFETCH(int, key);
    QFETCH(int, number);
    const std::vector<TestAlbum> albums = ThreeAlbums();
    const std::vector<TestEntry> entries = MixedEntries();
    WriteAll(Db(), DatabaseBytes(albums, entries));
    const RemovePictureResult result = RemovePicture(Folder(), key, number, false);
    QCOMPARE(result.status, RemovePictureStatus::kRemoved);
    QCOMPARE(Raw(ReadAll(Db())), Raw(AfterRemovePicture(albums, entries, key, number)));
    QVERIFY(!fs::exists(Copy()));
  }

  void RemoveThirdOfFive() {
    WriteAll(Db(), DatabaseBytes(ThreeAlbums(), MixedEntries()));
    QCOMPARE(RemovePicture(Folder(), 1, 3, false).status, RemovePictureStatus::kRemoved);
    const std::vector<AlbumPicture> album = ReadAlbumPictures(Db(), 1).pictures;
    std::vector<std::string> files;
    for (const AlbumPicture& p : album) files.push_back(p.FileName);
    // The hidden twin of picture 2 is not listed, and a4 and a5 now answer to numbers 3 and 4.
    QCOMPARE(files, (std::vector<std::string>{"/photos/a1.jpg", "/photos/IMG_0001.jpg", "/photos/a4.jpg",
                                              "/photos/a5.jpg"}));
    // Albums 2 and 3 still have pictures 4 and 5 under their old numbers.
    for (std::int32_t key : {2, 3}) {
      QCOMPARE(ReadAlbumPictures(Db(), key).pictures.size(), size_t{5});
      QCOMPARE(FindPicture(Db(), key, 4)->FileName,
               std::string(key == 2 ? "/photos/b4.jpg" : "/photos/c4.jpg"));
    }
  }

  void RemovePictureThatIsNotThere() {
    const std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    WriteAll(Db(), before);
    const fs::path picture = Folder() / "a.jpg";
    WriteAll(picture, "x");
    // Number 0, number 6 past the five pictures, and key 0, which the orphan entry carries with
    // number 1, all give kNoEntry.
    for (auto [key, number] : {std::pair{1, 0}, std::pair{1, 6}, std::pair{0, 1}}) {
      QCOMPARE(RemovePicture(Folder(), key, number, true).status, RemovePictureStatus::kNoEntry);
    }
    QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    QVERIFY(!fs::exists(Copy()));
  }

  void RemovePictureWithItsFile_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("delete_file");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("file_left");
    QTest::newRow("file kept") << "plain" << false << true << true;
    QTest::newRow("file deleted") << "plain" << true << true << false;
    QTest::newRow("file already gone") << "gone" << true << true << false;
    // A write-protected picture file is refused and the database is left as it was.
    QTest::newRow("write-protected file") << "read-only" << true << false << true;
    // A directory with content under the picture's name cannot be deleted as a file.
    QTest::newRow("a folder under the name") << "folder" << true << false << true;
    // The database no longer names the file by the time its deletion is refused.
    QTest::newRow("deletion refused by the system") << "refused" << true << true << true;
  }
  void RemovePictureWithItsFile() {
    QFETCH(QString, situation);
    QFETCH(bool, delete_file);
    QFETCH(bool, removed);
    QFETCH(bool, file_left);
    // A Cyrillic file name exercises the step from the stored Windows-1251 path to the path on
    // disk.
    const fs::path picture = Folder() / "Кадр 3.jpg";
    std::vector<TestEntry> entries = MixedEntries();
    // entries[5] is album 1 picture 3, the one removed below.
    entries[5].file = Cp1251(QByteArray::fromStdString(picture.string()));
    const std::vector<TestAlbum> albums = ThreeAlbums();
    const std::string before = DatabaseBytes(albums, entries);
    WriteAll(Db(), before);
    if (situation == "folder") {
      fs::create_directories(picture / "inside");
    } else if (situation != "gone") {
      WriteAll(picture, "picture");
    }
    if (situation == "read-only") Chmod(picture, 0444);
    RewriteOptions options;
    if (situation == "refused") {
      // A nonzero return from before_step makes that step fail with that errno; here only the
      // deletion of the file fails, after the database was rewritten.
      options.before_step = [](FileStep step) { return step == FileStep::kDeleteFile ? EACCES : 0; };
    }

    const RemovePictureResult result = RemovePicture(Folder(), 1, 3, delete_file, options);
    // "refused" expects kRemovedFileKept; otherwise a removal expects kRemoved and a refusal
    // kFileNotDeleted.
    const RemovePictureStatus status = situation == "refused" ? RemovePictureStatus::kRemovedFileKept
                                       : removed              ? RemovePictureStatus::kRemoved
                                                              : RemovePictureStatus::kFileNotDeleted;
    QCOMPARE(result.status, status);
    if (situation == "refused") QVERIFY(!result.problem.empty());
    QCOMPARE(fs::exists(picture), file_left);
    // Only a file that was not there to delete is reported as missing.
    QCOMPARE(result.file_was_missing, situation == "gone");
    // result.file names the picture in the same form as the path on disk.
    if (delete_file) QCOMPARE(result.file, picture.string());
    if (removed) {
      QCOMPARE(Raw(ReadAll(Db())), Raw(AfterRemovePicture(albums, entries, 1, 3)));
    } else {
      QVERIFY(!result.problem.empty());
      QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    }
    QVERIFY(!fs::exists(Copy()));
  }

  void FailuresLeaveTheDatabase_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");  // StoreError::Kind, or -1 for SaveCaptions' write failure
    QTest::addColumn<QString>("named");
    // Nine situations for each of three operations, 27 rows; named is the file the error must
    // name: the database, or the working copy for failures while writing it.
    const struct {
      const char* situation;
      StoreError::Kind kind;
      const char* named;
    } situations[] = {
        {"missing", StoreError::Kind::kCannotOpen, kDatabaseFileName},
        {"damaged count", StoreError::Kind::kDamaged, kDatabaseFileName},
        {"damaged at the end", StoreError::Kind::kDamaged, kDatabaseFileName},
        {"read-only", StoreError::Kind::kCannotWrite, kDatabaseFileName},
        {"folder is a file", StoreError::Kind::kCannotOpen, kDatabaseFileName},
        {"working copy name taken by a folder", StoreError::Kind::kCannotWrite, kWorkingCopyFileName},
        {"disk full", StoreError::Kind::kWriteFailed, kWorkingCopyFileName},
        {"flush fails", StoreError::Kind::kWriteFailed, kWorkingCopyFileName},
        {"rename fails", StoreError::Kind::kReplaceFailed, kDatabaseFileName},
    };
    for (const char* op : {"captions", "delete", "remove"}) {
      for (const auto& s : situations) {
        // SaveCaptions reports a write failure through its status instead of throwing, so those
        // rows expect -1 and look for the name in the outcome text.
        const bool captions_write = QString(op) == "captions" && s.kind == StoreError::Kind::kWriteFailed;
        QTest::newRow((std::string(op) + ", " + s.situation).c_str())
            << op << s.situation << (captions_write ? -1 : static_cast<int>(s.kind)) << s.named;
      }
    }
  }
  void FailuresLeaveTheDatabase() {
    QFETCH(QString, op);
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, named);
    std::string before = DatabaseBytes(ThreeAlbums(), MixedEntries());
    fs::path folder = Folder();
    RewriteOptions options;
    options.buffer_size = 4096;  // several writes, so that a failure can come in the middle
    // The count claims 1000 albums, far more records than the file holds.
    if (situation == "damaged count") before.replace(0, 4, Int32(1000));
    // A header cut short after every entry the operations change.
    if (situation == "damaged at the end") before += Header(1, 9, 0, 0, 0).substr(0, 100);
    if (situation != "missing") WriteAll(Db(), before);
    if (situation == "read-only") Chmod(Db(), 0444);
    // The database file itself is given as the folder, so the database path inside it cannot be
    // opened.
    if (situation == "folder is a file") folder = Db();
    // A directory with content sits at the working copy's name, where the rewrite cannot create
    // its copy.
    if (situation == "working copy name taken by a folder") fs::create_directories(Copy() / "inside");
    int writes = 0;
    if (situation == "disk full") {
      options.before_step = [&](FileStep step) {
        // The third write fails with ENOSPC, after two 4096-byte writes have gone to the working
        // copy.
        return step == FileStep::kWrite && ++writes == 3 ? ENOSPC : 0;
      };
    }
    if (situation == "flush fails") {
      options.before_step = [](FileStep step) { return step == FileStep::kSync ? EIO : 0; };
    }
    if (situation == "rename fails") {
      // EXDEV at the replacing rename must give kReplaceFailed and leave the old database in
      // place.
      options.before_step = [](FileStep step) { return step == FileStep::kReplace ? EXDEV : 0; };
    }

    try {
      const QString outcome = RunOperation(op, options, folder);
      // Getting here without an exception is right only for the SaveCaptions write-failure rows.
      QCOMPARE(kind, -1);
      QVERIFY2(outcome.startsWith("write failed: "), qPrintable(outcome));
      QVERIFY2(outcome.contains(named), qPrintable(outcome));
    } catch (const StoreError& e) {
      QCOMPARE(static_cast<int>(e.kind()), kind);
      // Only the file name is compared, since named holds a bare name.
      QCOMPARE(QString::fromStdString(e.file().filename().string()), named);
      QVERIFY(!e.problem().empty());
    }
    if (situation == "missing") {
      QVERIFY(!fs::exists(Db()));
    } else {
      QCOMPARE(Raw(ReadAll(Db())), Raw(before));
    }
    // In that one situation the directory at the working copy's name stays, so the check is
    // skipped.
    if (situation != "working copy name taken by a folder") QVERIFY(!fs::exists(Copy()));
  }

  void LeftoverWorkingCopyIsReplaced_data() {
    QTest::addColumn<QString>("leftover");
    QTest::newRow("half-written copy") << "file";
    QTest::newRow("link to another file") << "link";
  }
  void LeftoverWorkingCopyIsReplaced() {
    QFETCH(QString, leftover);
    const std::vector<TestAlbum> albums = ThreeAlbums();
    const std::vector<TestEntry> entries = MixedEntries();
    WriteAll(Db(), DatabaseBytes(albums, entries));
    const fs::path other = Folder() / "other";
    WriteAll(other, "keep me");
    // A leftover larger than the new database would leave trailing bytes if it were written over
    // instead of replaced.
    if (leftover == "file") WriteAll(Copy(), std::string(100000, 'x'));
    // A link at the working copy's name must be replaced, not written through: the file it leads
    // to keeps "keep me".
    if (leftover == "link") fs::create_symlink(other, Copy());
    QCOMPARE(DeleteAlbum(Folder(), 1), DeleteAlbumStatus::kDeleted);
    QCOMPARE(Raw(ReadAll(Db())), Raw(AfterDeleteAlbum(albums, entries, 1)));
    QCOMPARE(ReadAll(other), std::string("keep me"));
    QVERIFY(!fs::exists(fs::symlink_status(Copy())));
  }

  // A rewrite killed at any moment leaves "Photos.dat" sound and equal to the old or the new
  // database. The child dies just before its 1st, 2nd, 3rd ... call that changes the disk,
  // for each operation (AddAlbum and the moving of picture paths among them) and several sizes, and then at
  // random moments.
  void CrashLeavesOldOrNew() {
    // A fixed seed gives the same text lengths on every run.
    std::mt19937 rng(1999);
    std::uniform_int_distribution<int> length(0, 255);
    auto make_entries = [&](int count, const fs::path& picture) {
      std::vector<TestEntry> entries;
      // next[k] is the next picture number for key k; index 0 is unused.
      std::int32_t next[4] = {0, 1, 1, 1};
      for (int i = 0; i < count; ++i) {
        // Spreads entries over keys 1 to 3: i = 0, 1, 2, 3, 4 give keys 1, 3, 2, 2, 1.
        const std::int32_t key = 1 + (i * 7 / 3) % 3;
        TestEntry e{key,
                    next[key]++,
                    "/pictures/" + std::to_string(i) + ".jpg",
                    std::string(length(rng) / 4, 't'),
                    "25.03.2003",
                    ZeroTail(std::string(length(rng) % 253, 'd'), i % 3),
                    {}};
        // Album 1 picture 3 names a real file, so the remove operation, which asks to delete it,
        // has one to delete.
        if (key == 1 && e.number == 3) e.file = picture.string();
        entries.push_back(std::move(e));
      }
      return entries;
    };
    struct Operation {
      const char* name;
      std::vector<std::string> args;
    };
    // Arguments follow FOLDER KILL_AT BUFFER; the final "1" asks remove to delete the file and
    // album to include subfolders.
    const std::vector<Operation> operations = {
        {"captions", {"captions", "1", "2", "Заголовок", "1.1.2001", "новое описание"}},
        {"delete", {"delete", "2"}},
        {"remove", {"remove", "1", "3", "1"}},
        {"album", {"album", "Новый альбом", Pictures(), "1"}},
        {"moved", {"moved", "0", "/pictures/3.jpg", "/новое место/3.jpg", "/pictures/7.jpg", "/new/7.jpg"}},
    };
    const fs::path picture = Folder() / "picture.jpg";
    const fs::path output = Folder() / "child.out";
    const fs::path work = Folder() / "work";
    const fs::path reference = Folder() / "reference";
    fs::create_directories(work);
    fs::create_directories(reference);
    int kills = 0;

    // Returns without waiting, so the random-moment loop can kill the child itself.
    auto run = [&](const std::vector<std::string>& args, long kill_at, size_t buffer) {
      std::vector<std::string> all = {work.string(), std::to_string(kill_at), std::to_string(buffer)};
      all.insert(all.end(), args.begin(), args.end());
      const pid_t pid = SpawnChild(all, output);
      return pid;
    };
    // What the database must be after one uninterrupted run of the operation.
    auto expected_after = [&](const std::string& old_bytes, const std::vector<std::string>& args) {
      WriteAll(reference / kDatabaseFileName, old_bytes);
      std::vector<std::string> all = {reference.string(), "0", "1048576"};
      all.insert(all.end(), args.begin(), args.end());
      const ChildEnd end = WaitChild(SpawnChild(all, output));
      if (end.exit_code != 0) qFatal("reference run failed: %s", ReadAll(output).c_str());
      return ReadAll(reference / kDatabaseFileName);
    };
    // After a kill the file must pass the store check and equal either the old or the new bytes.
    auto check_after_kill = [&](const std::string& old_bytes, const std::string& new_bytes) {
      const std::string problem = CheckStore(work / kDatabaseFileName);
      QVERIFY2(problem.empty(), problem.c_str());
      const std::string now = ReadAll(work / kDatabaseFileName);
      QVERIFY2(now == old_bytes || now == new_bytes, "neither the old nor the new database");
    };

    // Three sizes, so rewrites span different numbers of 1024-byte writes.
    for (int count : {10, 40, 120}) {
      for (const Operation& op : operations) {
        const std::string old_bytes = DatabaseBytes(ThreeAlbums(), make_entries(count, picture));
        // Written again before the reference run, since the remove operation deletes it.
        WriteAll(picture, "x");
        const std::string new_bytes = expected_after(old_bytes, op.args);
        // An operation that left the bytes alone would make old and new indistinguishable.
        QVERIFY(new_bytes != old_bytes);
        bool seen_old = false;
        bool seen_new = false;
        // kill_at 1, 2, 3 and on stops the child before each successive step; the first run that
        // finishes unkilled ends the loop, so each step gets one kill.
        for (long kill_at = 1;; ++kill_at) {
          QVERIFY2(kill_at < 10000, "the rewrite never completes");
          // Whatever working copy the last kill left stays: the next rewrite must cope with it.
          WriteAll(work / kDatabaseFileName, old_bytes);
          // The previous run may have deleted the picture; it is restored for each run.
          WriteAll(picture, "x");
          const ChildEnd end = WaitChild(run(op.args, kill_at, 1024));
          if (!end.killed) {
            // A completed run must exit with 0; otherwise the child's output explains why.
            QVERIFY2(end.exit_code == 0, ReadAll(output).c_str());
            QCOMPARE(Raw(ReadAll(work / kDatabaseFileName)), Raw(new_bytes));
            break;
          }
          ++kills;
          check_after_kill(old_bytes, new_bytes);
          // A QVERIFY inside the lambda returns only from the lambda, so a failure is checked here
          // to stop the test.
          if (QTest::currentTestFailed()) return;
          // Once the new database is in place, it stays.
          const bool is_new = ReadAll(work / kDatabaseFileName) == new_bytes;
          // Kill points only go later, so once a run left the new database, every later kill must
          // leave it too.
          QVERIFY(!(seen_new && !is_new));
          (is_new ? seen_new : seen_old) = true;
        }
        // At least one kill fell before the replacement and at least one after it.
        QVERIFY(seen_old && seen_new);
      }
    }

    // Random moments, over a larger database.
    const std::string old_bytes = DatabaseBytes(ThreeAlbums(), make_entries(2500, picture));
    // operations[1] deletes album 2.
    const std::vector<std::string> args = operations[1].args;
    const std::string new_bytes = expected_after(old_bytes, args);
    WriteAll(work / kDatabaseFileName, old_bytes);
    const auto start = std::chrono::steady_clock::now();
    // A timed, uninterrupted run bounds the random delays.
    QCOMPARE(WaitChild(run(args, 0, 65536)).exit_code, 0);
    const auto full = std::chrono::steady_clock::now() - start;
    // A delay drawn uniformly between zero and the length of that full run in microseconds.
    std::uniform_int_distribution<long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(full).count());
    int random_kills = 0;
    for (int i = 0; i < 60; ++i) {
      WriteAll(work / kDatabaseFileName, old_bytes);
      const pid_t pid = run(args, 0, 65536);
      QVERIFY(pid > 0);
      // The child may have finished before the kill; it is then not counted, but the file must
      // still be old or new.
      std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
      ::kill(pid, SIGKILL);
      const ChildEnd end = WaitChild(pid);
      if (end.killed) ++random_kills;
      check_after_kill(old_bytes, new_bytes);
      if (QTest::currentTestFailed()) return;
    }
    kills += random_kills;
    qInfo("%d kills, %d of them at random moments", kills, random_kills);
    // The total covers both the stepped kills and the random ones.
    QVERIFY(kills >= 200);
  }
};

}  // namespace kadrion

// Runs the tests without a GUI application; the moc include follows because a Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(kadrion::RewriteTest)
#include "rewrite_test.moc"
