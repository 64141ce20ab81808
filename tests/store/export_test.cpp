#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "store/album_export.h"
#include "store/store_error.h"
#include "store/store_scanner.h"
#include "store/text255.h"
#include "store_fixture.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;
using namespace fixture;

// The stored (Windows-1251) bytes of a UTF-8 text.
std::string W(const std::string& utf8) { return EncodeStoredText(utf8); }

// Records and entries with their texts given in UTF-8.
std::string RecordWith(std::int32_t key, const std::string& name, const std::string& cover = {},
                       const std::string& background = {}, const std::string& music = {}) {
  return Int32(key) + Field255(W(name)) + Field255(W(cover)) + Field255(W(background)) + Field255(W(music));
}
std::string EntryOf(std::int32_t key, std::int32_t number, const std::string& file,
                    const std::string& title = {}, const std::string& date = {},
                    const std::string& description = {}, const std::string& sound = {}) {
  return Entry(key, number, W(file), W(title), W(date), W(description), W(sound));
}

// A program folder with "Photos.dat" and picture files laid out in a temporary folder; the target
// of the export is another folder beside it.
class ExportFixture {
 public:
  ExportFixture() { QDir().mkpath(dir_.filePath("src")); }

  std::string Source(const std::string& name) const { return dir_.filePath("src/").toStdString() + name; }
  std::string File(const std::string& name, const std::string& bytes = "picture") const {
    const std::string path = Source(name);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    WriteBytes(QString::fromStdString(path), bytes);
    return path;
  }
  fs::path Database() const { return dir_.filePath("prog/Photos.dat").toStdString(); }
  void WriteDatabase(const std::string& bytes) const {
    QDir().mkpath(dir_.filePath("prog"));
    WriteBytes(QString::fromStdString(Database().string()), bytes);
  }
  fs::path Target(const std::string& relative = "out") const {
    return dir_.filePath(QString::fromStdString(relative)).toStdString();
  }
  // Where a source file lands under `target`.
  fs::path Copy(const fs::path& target, const std::string& source) const { return target / source.substr(1); }

 private:
  QTemporaryDir dir_;
};

struct Exported {
  std::vector<AlbumRecord> records;
  std::vector<PhotoEntry> entries;
  std::vector<std::string> headers;  // the raw 532 bytes of each entry
};

Exported Read(const fs::path& db) {
  Exported out;
  StoreScanner scanner(db);
  for (std::int32_t i = 0; i < scanner.AlbumCount(); ++i) out.records.push_back(scanner.ReadAlbumRecord(i));
  while (scanner.NextEntry()) {
    out.headers.emplace_back(scanner.header().bytes.data(), kEntryHeaderSize);
    out.entries.push_back(scanner.ReadEntry());
  }
  return out;
}

std::string Contents(const fs::path& file) {
  QFile f(QString::fromStdString(file.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
}

// Every file below `folder`, relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = Contents(entry.path());
  }
  return files;
}

// Every file the database at `db` names, with its bytes ("<none>" for a missing one).
std::map<std::string, std::string> NamedFiles(const fs::path& db) {
  std::map<std::string, std::string> files;
  const Exported out = Read(db);
  for (const PhotoEntry& entry : out.entries) files[entry.FileName] = Contents(entry.FileName);
  for (const AlbumRecord& record : out.records) {
    if (!record.CoverFile.empty()) files[record.CoverFile] = Contents(record.CoverFile);
  }
  return files;
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void Rank_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("rank");
    QTest::newRow("first") << 2 << 1;
    QTest::newRow("second") << 4 << 2;
    QTest::newRow("not chosen") << 3 << 0;
    QTest::newRow("key 0") << 0 << 0;
  }
  void Rank() {
    QFETCH(int, key);
    QFETCH(int, rank);
    QCOMPARE(SelectionRank({2, 4}, key).value_or(0), rank);
  }

  void Relocate_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relocated");
    QTest::newRow("absolute") << "/home/anna/a.jpg"
                              << "/T/home/anna/a.jpg";
    QTest::newRow("drive letter") << "E:\\Фото\\2003\\a.jpg"
                                  << "/T/Фото/2003/a.jpg";
    QTest::newRow("climbs to the root and stops") << "/a/../../etc/x.jpg"
                                                  << "/T/etc/x.jpg";
    QTest::newRow("dots inside") << "/a/./b/../c.jpg"
                                 << "/T/a/c.jpg";
    QTest::newRow("climbs out") << "../x.jpg"
                                << "";
    QTest::newRow("climbs out later") << "a/../../x.jpg"
                                      << "";
    QTest::newRow("no file") << "/a/b/"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void Relocate() {
    QFETCH(QString, path);
    QFETCH(QString, relocated);
    const std::optional<fs::path> result = RelocatePath("/T", path.toStdString());
    QCOMPARE(result ? QString::fromStdString(result->string()) : QString(), relocated);
  }

  // All of three albums, to a target given with a trailing separator: keys 1..3, every path under
  // the target, each file at its own folder path there; entries of no album (key 0) stay behind.
  void AllAlbums() {
    ExportFixture f;
    const std::string a = f.File("Море/a.jpg", "AAA");
    const std::string b = f.File("Горы/b.jpg", "BB");
    const std::string music = f.File("music/song.mp3", "music");
    const std::string sound = f.File("sounds/wave.wav", "wave");
    f.WriteDatabase(Int32(3) + RecordWith(1, "Море", a, "", music) + RecordWith(2, "Горы") +
                    RecordWith(3, "Пусто") + EntryOf(1, 1, a, "Закат", "2003", "Море летом", sound) +
                    EntryOf(0, 1, a) + EntryOf(2, 1, b, "Вершина", {}, {}, "/sounds/gone.wav"));
    const fs::path target = f.Target("out");
    const ExportReport report = ExportAlbums(f.Database(), target.string() + "/", {1, 2, 3});
    QVERIFY(!report.cancelled);
    // A sound that is not there is said, as a picture that is not there is.
    QCOMPARE(report.failed.size(), size_t{1});
    QVERIFY2(report.failed[0].starts_with("/sounds/gone.wav: "), report.failed[0].c_str());
    QCOMPARE(report.albums, 3);
    QCOMPARE(report.pictures, 2);
    QCOMPARE(report.copied, size_t{4});  // a.jpg once for the cover and the picture
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.records.size(), size_t{3});
    QCOMPARE(out.records[0].CoverFile, f.Copy(target, a).string());
    QCOMPARE(out.records[0].MusicFile, f.Copy(target, music).string());
    QCOMPARE(out.records[0].BackgroundFile, std::string());
    QCOMPARE(out.records[2].AlbumName, std::string("Пусто"));
    QCOMPARE(out.entries.size(), size_t{2});
    QCOMPARE(out.entries[0].FileName, f.Copy(target, a).string());
    QCOMPARE(out.entries[0].Title, std::string("Закат"));
    QCOMPARE(out.entries[0].Description, std::string("Море летом"));
    // Each picture's sound goes along, relocated as the pictures are.
    QCOMPARE(out.entries[0].SoundFile, f.Copy(target, sound).string());
    QCOMPARE(Contents(f.Copy(target, sound)), std::string("wave"));
    QCOMPARE(out.entries[1].SoundFile, (target / "sounds/gone.wav").string());
    QCOMPARE(Contents(f.Copy(target, a)), std::string("AAA"));
    QCOMPARE(Contents(f.Copy(target, b)), std::string("BB"));
    QCOMPARE(Contents(f.Copy(target, music)), std::string("music"));
  }

  // Albums 2 and 4 of five: renumbered 1 and 2; the other albums' entries and texts are left out;
  // the rest of each header is carried over byte for byte.
  void ChosenAlbums() {
    ExportFixture f;
    std::string db = Int32(5);
    for (int key = 1; key <= 5; ++key)
      db += RecordWith(key, std::string("Альбом ").append(std::to_string(key)));
    std::string source_headers;
    for (int key = 1; key <= 5; ++key) {
      const std::string entry =
          EntryOf(key, 7, f.File(std::to_string(key) + ".jpg"), std::string("t").append(std::to_string(key)),
                  "d", "описание", "/s.wav");
      db += entry;
    }
    f.WriteDatabase(db);
    const fs::path target = f.Target("new/sub");
    const ExportReport report = ExportAlbums(f.Database(), target, {2, 4});
    QCOMPARE(report.albums, 2);
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.records.size(), size_t{2});
    QCOMPARE(out.records[0].AlbumKey, 1);
    QCOMPARE(out.records[0].AlbumName, std::string("Альбом 2"));
    QCOMPARE(out.records[1].AlbumKey, 2);
    QCOMPARE(out.records[1].AlbumName, std::string("Альбом 4"));
    QCOMPARE(out.entries.size(), size_t{2});
    QCOMPARE(out.entries[0].AlbumKey, 1);
    QCOMPARE(out.entries[0].Title, std::string("t2"));
    QCOMPARE(out.entries[1].AlbumKey, 2);
    QCOMPARE(out.entries[1].Title, std::string("t4"));
    // Number, lengths and reserved bytes as stored; the sound relocated as the picture is.
    const std::string source =
        EntryOf(2, 7, f.Source("2.jpg"), "t2", "d", "описание", (target / "s.wav").string())
            .substr(0, kEntryHeaderSize);
    QCOMPARE(out.headers[0].substr(kEntryReserved259At), source.substr(kEntryReserved259At));
    QVERIFY(!fs::exists(f.Copy(target, f.Source("1.jpg"))));
  }

  // No album ticked: an empty database and the program's files.
  void NoAlbum() {
    ExportFixture f;
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("a.jpg")));
    const fs::path options = f.Database().parent_path() / "PhotoOptions.ini";
    WriteBytes(QString::fromStdString(options.string()), "[Settings]\r\n");
    const fs::path target = f.Target();
    ExportOptions export_options;
    export_options.options_file = options;
    const ExportReport report = ExportAlbums(f.Database(), target, {}, export_options);
    QCOMPARE(Contents(target / "Photos.dat"), Int32(0));
    QCOMPARE(Contents(target / "PhotoOptions.ini"), std::string("[Settings]\r\n"));
    QCOMPARE(report.copied, size_t{1});
  }

  // A missing picture keeps its relocated path, and is named in the report.
  void MissingPictureIsReported() {
    ExportFixture f;
    const std::string gone = f.Source("gone.jpg");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, gone));
    const fs::path target = f.Target();
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QCOMPARE(Read(target / "Photos.dat").entries.at(0).FileName, f.Copy(target, gone).string());
    QCOMPARE(report.failed.size(), size_t{1});
    QVERIFY(report.failed[0].find("gone.jpg") != std::string::npos);
  }

  // A path that would climb out of the target, or that would be too long once relocated, keeps its
  // entry with the path it had, named in the report: the album's numbers stay whole, so the
  // pictures after it are still shown. Nothing is written outside the target.
  void PathsThatCannotBeRelocated() {
    ExportFixture f;
    const std::string good = f.File("ok.jpg");
    const std::string long_path = std::string("/").append(250, 'x').append(".jpg");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, "../../escape.jpg", "один") +
                    EntryOf(1, 2, long_path, "два") + EntryOf(1, 3, good, "три"));
    const fs::path target = f.Target();
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.entries.size(), size_t{3});
    QCOMPARE(report.pictures, 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(out.entries[static_cast<size_t>(i)].PictureNumber, i + 1);
    QCOMPARE(out.entries[0].FileName, std::string("../../escape.jpg"));
    QCOMPARE(out.entries[1].FileName, long_path);
    QCOMPARE(out.entries[1].Title, std::string("два"));
    QCOMPARE(out.entries[2].FileName, f.Copy(target, good).string());
    QCOMPARE(report.left_out.size(), size_t{2});
    QVERIFY(report.left_out[1].find("Картинка 2") != std::string::npos);
    QVERIFY(!fs::exists(target.parent_path().parent_path() / "escape.jpg"));
    QVERIFY(!fs::exists(target.parent_path() / "escape.jpg"));
  }

  void RefusedTargets() {
    ExportFixture f;
    f.WriteDatabase(Int32(0));
    const std::string before = Contents(f.Database());
    for (const fs::path& target : {fs::path(), f.Database().parent_path(),
                                   fs::path(f.Database().parent_path().string() + "/"), fs::path("/")}) {
      QVERIFY_THROWS_EXCEPTION(ExportRefused, ExportAlbums(f.Database(), target, {}));
    }
    QCOMPARE(Contents(f.Database()), before);
  }

  // Cancelled from the progress: the files copied so far stay, no database is written.
  void CancelWritesNoDatabase() {
    ExportFixture f;
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("1.jpg")) +
                    EntryOf(1, 2, f.File("2.jpg")));
    const fs::path target = f.Target();
    std::vector<size_t> seen;
    ExportOptions options;
    size_t total = 0;
    options.progress = [&](const ExportProgress& progress) {
      seen.push_back(progress.files_done);
      total = progress.files_total;
      return progress.files_done < 1;
    };
    const ExportReport report = ExportAlbums(f.Database(), target, {1}, options);
    QVERIFY(report.cancelled);
    QCOMPARE(total, size_t{2});
    QCOMPARE(seen, (std::vector<size_t>{0, 1}));
    QVERIFY(fs::exists(f.Copy(target, f.Source("1.jpg"))));
    QVERIFY(!fs::exists(f.Copy(target, f.Source("2.jpg"))));
    QVERIFY(!fs::exists(target / "Photos.dat"));
    QVERIFY(!fs::exists(target / "Photos.da$"));
  }

  // A target whose "Photos.dat" or "PhotoOptions.ini" is a link (to the program's own database or to
  // any file of the user) or the program's own file is refused, naming it, before anything is written.
  void TargetFilesThatAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");
    QTest::newRow("database linked to the program's") << "Photos.dat"
                                                      << "link to program";
    QTest::newRow("database linked to a user's file") << "Photos.dat"
                                                      << "link to user";
    QTest::newRow("dangling database link") << "Photos.dat"
                                            << "dangling link";
    QTest::newRow("database hard-linked to the program's") << "Photos.dat"
                                                           << "hard link";
    QTest::newRow("options linked to the program's") << "PhotoOptions.ini"
                                                     << "link to program";
    QTest::newRow("database is a FIFO") << "Photos.dat"
                                        << "fifo";
  }
  void TargetFilesThatAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, how);
    ExportFixture f;
    const std::string source = Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("a.jpg"));
    f.WriteDatabase(source);
    const fs::path options = f.Database().parent_path() / "PhotoOptions.ini";
    WriteBytes(QString::fromStdString(options.string()), "[Settings]\r\n");
    const fs::path user = f.Target("letter.txt");
    WriteBytes(QString::fromStdString(user.string()), "мой текст");
    const fs::path target = f.Target();
    fs::create_directory(target);
    const fs::path own = name == "Photos.dat" ? f.Database() : options;
    const fs::path planted = target / name.toStdString();
    if (how == "link to program") fs::create_symlink(own, planted);
    if (how == "link to user") fs::create_symlink(user, planted);
    if (how == "dangling link") fs::create_symlink(target / "nowhere", planted);
    if (how == "hard link") fs::create_hard_link(own, planted);
    if (how == "fifo") QCOMPARE(::mkfifo(planted.c_str(), 0600), 0);
    ExportOptions export_options;
    export_options.options_file = options;
    try {
      ExportAlbums(f.Database(), target, {1}, export_options);
      QFAIL("not refused");
    } catch (const ExportRefused& refused) {
      QVERIFY2(std::string(refused.what()).find(planted.string()) != std::string::npos, refused.what());
    }
    QCOMPARE(Contents(f.Database()), source);
    QCOMPARE(Contents(options), std::string("[Settings]\r\n"));
    QCOMPARE(Contents(user), std::string("мой текст"));
    QVERIFY(!fs::exists(f.Copy(target, f.Source("a.jpg"))));
    QVERIFY(!fs::exists(fs::symlink_status(target / "nowhere")));
  }

  // Links planted below the target (a folder on a picture's path, a picture's own place) are never
  // followed: nothing is written outside the target, and what they lead to stays as it was.
  void LinksBelowTheTargetAreNotFollowed() {
    ExportFixture f;
    const std::string a = f.File("deep/a.jpg", "AAA");
    const std::string b = f.File("b.jpg", "BBB");
    const std::string c = f.File("c.jpg", "CCC");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, a) + EntryOf(1, 2, b) + EntryOf(1, 3, c));
    const fs::path target = f.Target();
    const fs::path outside = f.Target("outside");
    fs::create_directories(outside);
    const fs::path victim = outside / "victim.jpg";
    WriteBytes(QString::fromStdString(victim.string()), "victim");
    fs::create_directories(f.Copy(target, b).parent_path());
    fs::create_directory_symlink(outside, f.Copy(target, a).parent_path());
    fs::create_symlink(victim, f.Copy(target, b));
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QCOMPARE(report.failed.size(), size_t{2});
    QVERIFY(report.failed[0].find("a.jpg") != std::string::npos);
    QVERIFY(report.failed[1].find("b.jpg") != std::string::npos);
    QCOMPARE(Contents(victim), std::string("victim"));
    QCOMPARE(
        QDir(QString::fromStdString(outside.string())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{"victim.jpg"});
    QVERIFY(fs::is_symlink(f.Copy(target, b)));
    QCOMPARE(Contents(f.Copy(target, c)), std::string("CCC"));
    QVERIFY(report.database_written);
  }

  // A FIFO named like a picture, in the album or at its place in the target, is passed over and
  // reported; the export goes on and finishes. Opened blocking, either would hang it for ever.
  void FifosArePassedOver() {
    ExportFixture f;
    const std::string fifo = f.Source("fifo.jpg");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string b = f.File("b.jpg", "BBB");
    const std::string c = f.File("c.jpg", "CCC");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, fifo) + EntryOf(1, 2, b) +
                    EntryOf(1, 3, c));
    const fs::path target = f.Target();
    fs::create_directories(f.Copy(target, b).parent_path());
    QCOMPARE(::mkfifo(f.Copy(target, b).c_str(), 0600), 0);
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QCOMPARE(report.failed.size(), size_t{2});
    QVERIFY(report.failed[0].find("fifo.jpg: это не обычный файл") != std::string::npos);
    QVERIFY(report.failed[1].find("b.jpg: это не обычный файл") != std::string::npos);
    QCOMPARE(Contents(f.Copy(target, c)), std::string("CCC"));
    QCOMPARE(Read(target / "Photos.dat").entries.size(), size_t{3});
  }

  // The working files an export that was cut off left in the folders it writes in go at the next
  // export there; other files stay.
  void LeftoverWorkingFilesAreRemoved() {
    ExportFixture f;
    const std::string a = f.File("Море/a.jpg", "AAA");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, a));
    const fs::path target = f.Target();
    const fs::path folder = f.Copy(target, a).parent_path();
    fs::create_directories(folder);
    for (const fs::path& file : {target / ".kadrion-4242-0.part", folder / ".kadrion-4242-7.part",
                                 folder / ".kadrion-notes.txt", folder / "mine.part"})
      WriteBytes(QString::fromStdString(file.string()), "left");
    QVERIFY(ExportAlbums(f.Database(), target, {1}).database_written);
    QVERIFY(!fs::exists(target / ".kadrion-4242-0.part"));
    QVERIFY(!fs::exists(folder / ".kadrion-4242-7.part"));
    QVERIFY(fs::exists(folder / ".kadrion-notes.txt"));
    QVERIFY(fs::exists(folder / "mine.part"));
    QCOMPARE(Contents(f.Copy(target, a)), std::string("AAA"));
  }

  // Cancelled in the middle of a large file: the export stops there; the good copy an earlier
  // export left at that place stays as it was, and no working file is left behind.
  void CancelInsideAFileKeepsTheEarlierCopy() {
    ExportFixture f;
    const std::string big = f.File("big.jpg", std::string(9 << 20, 'b'));
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, big));
    const fs::path target = f.Target();
    fs::create_directories(f.Copy(target, big).parent_path());
    WriteBytes(QString::fromStdString(f.Copy(target, big).string()), "earlier copy");
    ExportOptions options;
    int asked_inside = 0;
    options.progress = [&](const ExportProgress& progress) {
      if (progress.bytes_done == 0) return true;
      ++asked_inside;
      return false;
    };
    const ExportReport report = ExportAlbums(f.Database(), target, {1}, options);
    QVERIFY(report.cancelled);
    QVERIFY(!report.database_written);
    QCOMPARE(asked_inside, 1);
    QCOMPARE(Contents(f.Copy(target, big)), std::string("earlier copy"));
    QCOMPARE(QDir(QString::fromStdString(f.Copy(target, big).parent_path().string()))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"big.jpg"});
    QVERIFY(!fs::exists(target / "Photos.dat"));
  }

  // The copies are flushed to disk before the database goes in; when the flush fails, no database
  // points at copies that may be empty after a power cut.
  void CopiesReachTheDiskBeforeTheDatabase() {
    ExportFixture f;
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("a.jpg")));
    const fs::path target = f.Target();
    std::vector<FileStep> steps;
    ExportOptions options;
    options.before_step = [&](FileStep step) {
      steps.push_back(step);
      return 0;
    };
    QVERIFY(ExportAlbums(f.Database(), target, {1}, options).database_written);
    QCOMPARE(steps, (std::vector<FileStep>{FileStep::kSync, FileStep::kReplace}));

    fs::remove(target / "Photos.dat");
    options.before_step = [](FileStep step) { return step == FileStep::kSync ? EIO : 0; };
    QVERIFY_THROWS_EXCEPTION(StoreError, ExportAlbums(f.Database(), target, {1}, options));
    QVERIFY(!fs::exists(target / "Photos.dat"));
  }

  // The copy's options are made by the caller's adapter (given the copy's folder) and are on the
  // disk before the database: a copy with a database always has the options it was made with.
  void CopysOptionsComeBeforeItsDatabase_data() {
    QTest::addColumn<bool>("has_options");
    QTest::addColumn<bool>("adapter_throws");
    QTest::addColumn<std::string>("expected");  // the copy's options at the flush before the database
    QTest::addColumn<size_t>("failed");
    QTest::newRow("options adapted") << true << false << std::string("[Settings]\r\nA=1\r\n+out")
                                     << size_t{0};
    QTest::newRow("no options file") << false << false << std::string("+out") << size_t{0};
    QTest::newRow("adapter fails: copied as they are")
        << true << true << std::string("[Settings]\r\nA=1\r\n") << size_t{1};
  }
  void CopysOptionsComeBeforeItsDatabase() {
    QFETCH(bool, has_options);
    QFETCH(bool, adapter_throws);
    QFETCH(std::string, expected);
    QFETCH(size_t, failed);
    ExportFixture f;
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("a.jpg")));
    const fs::path target = f.Target();
    ExportOptions options;
    options.options_file = f.Database().parent_path() / "PhotoOptions.ini";
    if (has_options)
      WriteBytes(QString::fromStdString(options.options_file.string()), "[Settings]\r\nA=1\r\n");
    options.adapt_options = [&](std::string bytes, const fs::path& folder) {
      if (adapter_throws) throw std::runtime_error("cannot adapt");
      return bytes + "+" + folder.filename().string();
    };
    std::string at_flush = "<not flushed>";
    options.before_step = [&](FileStep step) {
      if (step == FileStep::kSync) at_flush = Contents(target / "PhotoOptions.ini");
      return 0;
    };
    const ExportReport report = ExportAlbums(f.Database(), target, {1}, options);
    QVERIFY(report.database_written);
    QCOMPARE(at_flush, expected);
    QCOMPARE(report.failed.size(), failed);
  }

  // On a file system that ignores letter case (a vfat stick, here through FUSE), "IMG.JPG" and
  // "img.jpg" of one folder would be one file: the second copy takes a free name, its entry points
  // at it, and the report says so.
  void CaseClashOnVfat() {
    const QString mkfs = QStandardPaths::findExecutable("mkfs.vfat", {"/usr/sbin", "/sbin", "/usr/bin"});
    const QString fusefat = QStandardPaths::findExecutable("fusefat");
    if (mkfs.isEmpty() || fusefat.isEmpty() || !QFileInfo::exists("/dev/fuse"))
      QSKIP("needs mkfs.vfat, fusefat and /dev/fuse");
    ExportFixture f;
    const std::string upper = f.File("Photo/IMG.JPG", "upper");
    const std::string lower = f.File("Photo/img.jpg", "lower");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, upper) + EntryOf(1, 2, lower));
    QTemporaryDir stick;
    const QString image = stick.filePath("fat.img");
    const QString mount = stick.filePath("mnt");
    QVERIFY(QDir().mkpath(mount));
    {
      QFile file(image);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 << 20));
    }
    QCOMPARE(QProcess::execute(mkfs, {"-F", "32", image}), 0);
    if (QProcess::execute(fusefat, {"-o", "rw+", image, mount}) != 0) QSKIP("fusefat could not mount");
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", mount}); });
    const fs::path target = (mount + "/out").toStdString();
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QVERIFY2(report.failed.empty(), report.failed.empty() ? "" : report.failed[0].c_str());
    QCOMPARE(report.renamed.size(), size_t{1});
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.entries.at(0).FileName, f.Copy(target, upper).string());
    const fs::path renamed = f.Copy(target, lower).parent_path() / "img (2).jpg";
    QCOMPARE(out.entries.at(1).FileName, renamed.string());
    QCOMPARE(Contents(f.Copy(target, upper)), std::string("upper"));
    QCOMPARE(Contents(renamed), std::string("lower"));
  }

  // A file of the user stands where "a.jpg" goes, so its copy takes "a (2).jpg"; the album's own
  // "a (2).jpg" then takes another name: each picture of the copy shows its own file, and the
  // user's file stays.
  void NumberedNameOfTheAlbumsOwn() {
    ExportFixture f;
    const std::string a = f.File("ph/a.jpg", "A");
    const std::string a2 = f.File("ph/a (2).jpg", "second");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, a) + EntryOf(1, 2, a2));
    const fs::path target = f.Target("out");
    fs::create_directories(f.Copy(target, a).parent_path());
    WriteBytes(QString::fromStdString(f.Copy(target, a).string()), "mine");
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QVERIFY(report.failed.empty());
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.entries.size(), size_t{2});
    QVERIFY(out.entries[0].FileName != out.entries[1].FileName);
    QCOMPARE(Contents(out.entries[0].FileName), std::string("A"));
    QCOMPARE(Contents(out.entries[1].FileName), std::string("second"));
    QCOMPARE(Contents(f.Copy(target, a)), std::string("mine"));
  }

  // An export over an earlier one writes its copies beside the earlier copies and removes those
  // once its database is in: the earlier export stays whole until then, and the folder does not
  // grow however often the albums are exported there.
  void ExportOverAnEarlierOne() {
    ExportFixture f;
    const std::string a = f.File("Море/a.jpg", "old A");
    const std::string b = f.File("Море/b.jpg", "BBB");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A", a) + EntryOf(1, 1, a) + EntryOf(1, 2, b));
    const fs::path target = f.Target();
    QVERIFY(ExportAlbums(f.Database(), target, {1}).database_written);
    const auto first = FilesBelow(target);
    const auto named_first = NamedFiles(target / "Photos.dat");
    f.File("Море/a.jpg", "new A");
    std::map<std::string, std::string> at_switch;
    ExportOptions options;
    options.before_step = [&](FileStep step) {
      // The earlier database still names exactly the earlier copies, whole.
      if (step == FileStep::kReplace) at_switch = NamedFiles(target / "Photos.dat");
      return 0;
    };
    for (int round = 0; round < 3; ++round) {
      const ExportReport report = ExportAlbums(f.Database(), target, {1}, options);
      QVERIFY(report.database_written);
      QVERIFY(report.renamed.empty());
      if (round == 0) QCOMPARE(at_switch, named_first);
      const auto named = NamedFiles(target / "Photos.dat");
      QCOMPARE(named.size(), size_t{2});
      for (const auto& [file, bytes] : named)
        QCOMPARE(bytes, std::string(fs::path(file).filename().string().starts_with("b") ? "BBB" : "new A"));
      const auto now = FilesBelow(target);
      QCOMPARE(now.size(), first.size());
      for (const auto& [file, bytes] : named)
        QVERIFY(now.contains(fs::path(file).lexically_relative(target).string()));
    }
  }

  // An export cut off before its database went in leaves the earlier export whole; the copies it
  // made go at the next export there. Files no export made (the user's own, the program's pictures
  // that lie in the folder) stay, and a copy does not take their place.
  void InterruptedExportIsClearedByTheNext() {
    ExportFixture f;
    const std::string a = f.File("a.jpg", "AAA");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, a));
    const fs::path target = f.Target();
    const fs::path mine = f.Copy(target, f.Source("b.jpg"));
    fs::create_directories(mine.parent_path());
    WriteBytes(QString::fromStdString(mine.string()), "мой снимок");
    QVERIFY(ExportAlbums(f.Database(), target, {1}).database_written);
    // The program's second album shows a picture that lies in the export folder.
    const fs::path inside = f.Copy(target, a);
    f.WriteDatabase(Int32(2) + RecordWith(1, "A") + RecordWith(2, "B") +
                    EntryOf(1, 1, f.File("b.jpg", "BBB")) + EntryOf(2, 1, inside.string()));
    const auto before = FilesBelow(target);

    const pid_t child = ::fork();
    if (child == 0) {
      ExportOptions options;
      options.before_step = [](FileStep step) {
        if (step == FileStep::kReplace) ::_exit(7);
        return 0;
      };
      ExportAlbums(f.Database(), target, {1}, options);
      ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 7);
    QCOMPARE(Contents(target / "Photos.dat"), before.at("Photos.dat"));
    for (const auto& [file, bytes] : NamedFiles(target / "Photos.dat")) QCOMPARE(bytes, std::string("AAA"));
    QVERIFY(FilesBelow(target).size() > before.size());

    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    QVERIFY(report.database_written);
    QCOMPARE(report.renamed.size(), size_t{1});
    QCOMPARE(Contents(mine), std::string("мой снимок"));
    QCOMPARE(Contents(inside), std::string("AAA"));
    const auto named = NamedFiles(target / "Photos.dat");
    QCOMPARE(named.size(), size_t{1});
    QCOMPARE(named.begin()->second, std::string("BBB"));
    // The earlier copy stays only because an album of the program shows it.
    auto after = FilesBelow(target);
    QCOMPARE(after.size(), before.size() + 1);
  }

  // The folder typed in the wizard: blanks trimmed, "~" is the home folder, a relative path is refused.
  void TypedTargets_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::newRow("absolute") << "/media/stick/Копия"
                              << "/media/stick/Копия";
    QTest::newRow("blanks around") << "  /media/stick \t"
                                   << "/media/stick";
    QTest::newRow("home") << "~"
                          << "/home/anna";
    QTest::newRow("under home") << " ~/Экспорт"
                                << "/home/anna/Экспорт";
    QTest::newRow("another user's home") << "~boris/x"
                                         << "";
    QTest::newRow("relative") << "Экспорт"
                              << "";
    QTest::newRow("blank") << "   "
                           << "";
  }
  void TypedTargets() {
    QFETCH(QString, typed);
    QFETCH(QString, target);
    const std::optional<fs::path> got = ExportTargetOf(typed.toStdString(), "/home/anna");
    QCOMPARE(got ? QString::fromStdString(got->string()) : QString(), target);
  }

  void RelativeTargetIsRefused() {
    ExportFixture f;
    f.WriteDatabase(Int32(0));
    QVERIFY_THROWS_EXCEPTION(ExportRefused, ExportAlbums(f.Database(), "~/Export", {}));
    QVERIFY(!fs::exists("~"));
  }

  void DamagedSourceCopiesNothing() {
    ExportFixture f;
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, f.File("1.jpg")).substr(0, 300));
    const fs::path target = f.Target();
    QVERIFY_THROWS_EXCEPTION(StoreError, ExportAlbums(f.Database(), target, {1}));
    QVERIFY(!fs::exists(target));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ExportTest)
#include "export_test.moc"
