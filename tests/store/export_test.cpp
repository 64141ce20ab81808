#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    f.WriteDatabase(Int32(3) + RecordWith(1, "Море", a, "", music) + RecordWith(2, "Горы") +
                    RecordWith(3, "Пусто") +
                    EntryOf(1, 1, a, "Закат", "2003", "Море летом", "/sounds/wave.wav") + EntryOf(0, 1, a) +
                    EntryOf(2, 1, b, "Вершина"));
    const fs::path target = f.Target("out");
    const ExportReport report = ExportAlbums(f.Database(), target.string() + "/", {1, 2, 3});
    QVERIFY(!report.cancelled);
    QVERIFY2(report.failed.empty(), report.failed.empty() ? "" : report.failed[0].c_str());
    QCOMPARE(report.albums, 3);
    QCOMPARE(report.pictures, 2);
    QCOMPARE(report.copied, size_t{3});  // a.jpg once for the cover and the picture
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
    // Sounds keep their place.
    QCOMPARE(out.entries[0].SoundFile, std::string("/sounds/wave.wav"));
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
    // Number, lengths, sound and reserved bytes as stored.
    const std::string source =
        EntryOf(2, 7, f.Source("2.jpg"), "t2", "d", "описание", "/s.wav").substr(0, kEntryHeaderSize);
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
    const ExportReport report = ExportAlbums(f.Database(), target, {}, {{options}, {}});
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

  // A path that would climb out of the target, or that would be too long once relocated, leaves its
  // entry out, named; nothing is written outside the target.
  void PathsThatCannotBeRelocated() {
    ExportFixture f;
    const std::string good = f.File("ok.jpg");
    const std::string long_path = std::string("/").append(250, 'x').append(".jpg");
    f.WriteDatabase(Int32(1) + RecordWith(1, "A") + EntryOf(1, 1, "../../escape.jpg") +
                    EntryOf(1, 2, long_path) + EntryOf(1, 3, good));
    const fs::path target = f.Target();
    const ExportReport report = ExportAlbums(f.Database(), target, {1});
    const Exported out = Read(target / "Photos.dat");
    QCOMPARE(out.entries.size(), size_t{1});
    QCOMPARE(out.entries[0].PictureNumber, 3);
    QCOMPARE(report.left_out.size(), size_t{2});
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
