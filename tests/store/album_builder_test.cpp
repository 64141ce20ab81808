#include "store/album_builder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>

#include "store/store_error.h"
#include "store/store_fixture.h"
#include "store/store_reader.h"
#include "store/text255.h"
#include "support/file_bytes.h"

namespace kadrion {

using fixture::Entry;
using fixture::Header;
using fixture::Int32;
using fixture::Record;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Lowers the largest file this process may write, so that a write fails part way as on a
// full disk; the old limit comes back when the guard goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// A store with two albums whose bytes no packer would write: junk after the zero of a name,
// the byte 0x98 that Windows-1251 leaves undefined, a title with a zero tail, set reserved
// bytes and an orphan entry. Adding an album must carry all of it across unchanged.
std::string OddStore() {
  std::string one = Record(1, "One", "/c\x98.jpg");
  one[4 + 10] = 'Z';
  std::string sea = Entry(2, 1, "/x/p.jpg", std::string("Sea\0\0\0\0", 7), "25.03.2003", "");
  sea[259] = 7;
  sea[531] = '\x7f';
  return Int32(2) + one + Record(2, "\xCC\xEE\xF0\xE5") + sea + Entry(0, 1, "/orphan.jpg") +
         Entry(1, 1, "/y.gif", "t", "d", "desc");
}

}  // namespace

class AlbumBuilderTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::string Path(const std::string& name) const { return (dir_->path() + "/").toStdString() + name; }
  std::string Db() const { return Path("Photos.dat"); }
  std::string WorkingCopy() const { return Path("Photos.da$"); }
  std::string Root() const { return Path("pics"); }
  void WriteDb(const std::string& bytes) { fixture::WriteBytes(QString::fromStdString(Db()), bytes); }

  // Builds one item under the picture folder: "a/b.jpg" a file (folders made on the way),
  // "S/" a folder, "L@S" a symbolic link L to S.
  static void Make(const std::string& root, const std::string& item) {
    const size_t at = item.find('@');
    if (at != std::string::npos) {
      QVERIFY(QFile::link(QString::fromStdString(root + "/" + item.substr(at + 1)),
                          QString::fromStdString(root + "/" + item.substr(0, at))));
      return;
    }
    const std::string path = root + "/" + item;
    if (item.ends_with('/')) {
      QVERIFY(QDir().mkpath(QString::fromStdString(path)));
      return;
    }
    QVERIFY(QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/')))));
    std::FILE* file = std::fopen(path.c_str(), "wb");  // raw bytes: names need not be UTF-8
    QVERIFY2(file, path.c_str());
    std::fclose(file);
  }
  void MakeAll(const QStringList& items) {
    QVERIFY(QDir().mkpath(QString::fromStdString(Root())));
    for (const QString& item : items) Make(Root(), item.toStdString());
  }
  std::vector<std::string> UnderRoot(const QStringList& names) const {
    std::vector<std::string> paths;
    for (const QString& name : names) paths.push_back(Root() + "/" + name.toStdString());
    return paths;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  void cleanup() {
    // Some tests make names that are not UTF-8, which QTemporaryDir cannot remove.
    std::error_code error;
    std::filesystem::remove_all(dir_->path().toStdString(), error);
    dir_.reset();
  }

  void PictureFileTest_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::newRow("JPG") << "a.JPG" << true;
    QTest::newRow("jpeg is not") << "b.jpeg" << false;
    QTest::newRow("gif") << "c.gif" << true;
    QTest::newRow("txt") << "d.txt" << false;
    QTest::newRow("mixed case bmp") << "x.bMp" << true;
    // Programs and other names that merely end in the letters are not pictures.
    QTest::newRow("ppmtogif") << "ppmtogif" << false;
    QTest::newRow("pamtogif") << "pamtogif" << false;
    QTest::newRow("no dot") << "strangejpg" << false;
    QTest::newRow("name of only the extension") << "gif" << false;
    QTest::newRow("dot and extension alone") << ".gif" << true;
    QTest::newRow("dot one place early") << "x.agif" << false;
    QTest::newRow("png") << "e.png" << false;
    QTest::newRow("Cyrillic look-alike") << "f.јрg" << false;
  }
  void PictureFileTest() {
    QFETCH(QString, name);
    QFETCH(bool, picture);
    QCOMPARE(IsPictureFile(name.toStdString()), picture);
  }

  void ScanFolder_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("pictures");
    QTest::newRow("only the last three letters count")
        << QStringList{"a.JPG", "b.jpeg", "c.gif", "d.txt"} << false << QStringList{"a.JPG", "c.gif"};
    // A sub-folder's pictures come where it stands in its parent's listing ("1S" between the two).
    QTest::newRow("sub-folder in its place")
        << QStringList{"1.jpg", "1S/x.bmp", "2.jpg"} << true << QStringList{"1.jpg", "1S/x.bmp", "2.jpg"};
    QTest::newRow("sub-folders off") << QStringList{"1.jpg", "1S/x.bmp", "2.jpg"} << false
                                     << QStringList{"1.jpg", "2.jpg"};
    QTest::newRow("depth first") << QStringList{"z.bmp", "a/d.gif", "a/b/c.jpg", "a.jpg"} << true
                                 << QStringList{"a/b/c.jpg", "a/d.gif", "a.jpg", "z.bmp"};
    QTest::newRow("names in a file manager's order")
        << QStringList{"10.jpg", "2.jpg", "1.JPG", "B.gif", "a.bmp"} << false
        << QStringList{"1.JPG", "2.jpg", "10.jpg", "a.bmp", "B.gif"};
    QTest::newRow("empty sub-folder") << QStringList{"e/", "p.jpg"} << true << QStringList{"p.jpg"};
    QTest::newRow("hidden sub-folder not entered")
        << QStringList{".h/x.jpg", "v/y.jpg"} << true << QStringList{"v/y.jpg"};
    QTest::newRow("hidden files are pictures")
        << QStringList{"y.jpg", ".x.jpg"} << false << QStringList{".x.jpg", "y.jpg"};
    QTest::newRow("a folder is never a picture") << QStringList{"f.jpg/g.jpg"} << false << QStringList{};
    QTest::newRow("a folder named like a picture is entered")
        << QStringList{"f.jpg/g.jpg"} << true << QStringList{"f.jpg/g.jpg"};
    QTest::newRow("link to a folder not entered")
        << QStringList{"S/x.jpg", "L@S", "k.jpg@S"} << true << QStringList{"S/x.jpg"};
    QTest::newRow("link to a file is a file") << QStringList{"p.jpg", "q.jpg@p.jpg", "r.jpg@gone"} << false
                                              << QStringList{"p.jpg", "q.jpg", "r.jpg"};
    QTest::newRow("nothing but other files") << QStringList{"a.txt", "b.jpeg", "c/"} << true << QStringList{};
  }
  void ScanFolder() {
    QFETCH(QStringList, items);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, pictures);
    MakeAll(items);
    QCOMPARE(kadrion::ScanFolder(Root(), subfolders), UnderRoot(pictures));
  }

  void ScanFolderEdges() {
    MakeAll({"a.jpg", "s/b.jpg"});
    // A trailing slash is not doubled.
    QCOMPARE(kadrion::ScanFolder(Root() + "/", true), UnderRoot({"a.jpg", "s/b.jpg"}));
    QVERIFY(kadrion::ScanFolder(Path("missing"), true).empty());
    QVERIFY(kadrion::ScanFolder(Root() + "/a.jpg", true).empty());
  }

  // With every format taken a file's whole extension counts, in any letter case; what the classic
  // rule leaves out is what the add-album dialog counts, by format, most files first.
  void ScanAllFormats_data() {
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("others");
    QTest::newRow("sub-folders") << true
                                 << QStringList{"a.JPG", "b.jpeg", "c.HEIC", "h.tif", "s/e.png", "s/f.Png"}
                                 << QStringList{"PNG 2", "JPEG 1", "HEIC 1", "TIFF 1"};
    QTest::newRow("top folder only") << false << QStringList{"a.JPG", "b.jpeg", "c.HEIC", "h.tif"}
                                     << QStringList{"JPEG 1", "HEIC 1", "TIFF 1"};
  }
  void ScanAllFormats() {
    QFETCH(bool, subfolders);
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, others);
    MakeAll({"a.JPG", "b.jpeg", "c.HEIC", "d.txt", "g.jpg.bak", "h.tif", "s/e.png", "s/f.Png", "x.heic/"});
    QCOMPARE(kadrion::ScanFolder(Root(), subfolders, {}, FormatRule::kAllFormats), UnderRoot(pictures));
    QCOMPARE(kadrion::ScanFolder(Root(), subfolders), UnderRoot({"a.JPG"}));
    QStringList counted;
    for (const FormatCount& count : CountOtherFormats(Root(), subfolders))
      counted << QStringLiteral("%1 %2").arg(QString::fromUtf8(InfoOf(count.format).name)).arg(count.files);
    QCOMPARE(counted, others);
  }

  // The scan tells how far it is after each folder listed, and stops where it is told to: a
  // cancelled scan must not go on reading a slow disk to the end.
  void ScanStopsWhenTold_data() {
    QTest::addColumn<int>("stop_at");  // the answer that says stop, counted from 0; -1 never
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QList<int>>("told");
    QTest::newRow("to the end") << -1 << QStringList{"a.jpg", "s/b.jpg", "t/c.jpg", "z.jpg"}
                                << QList<int>{0, 1, 2};
    QTest::newRow("after the top folder") << 0 << QStringList{} << QList<int>{0};
    QTest::newRow("in the first sub-folder") << 1 << QStringList{"a.jpg"} << QList<int>{0, 1};
    QTest::newRow("in the second sub-folder") << 2 << QStringList{"a.jpg", "s/b.jpg"} << QList<int>{0, 1, 2};
  }
  void ScanStopsWhenTold() {
    QFETCH(int, stop_at);
    QFETCH(QStringList, pictures);
    QFETCH(QList<int>, told);
    MakeAll({"a.jpg", "s/b.jpg", "t/c.jpg", "z.jpg"});
    QList<int> seen;
    const std::vector<std::string> found = kadrion::ScanFolder(Root(), true, [&](size_t count) {
      seen.append(static_cast<int>(count));
      return seen.size() - 1 != stop_at;
    });
    QCOMPARE(found, UnderRoot(pictures));
    QCOMPARE(seen, told);
  }

  // The store has one album named Trip and no pictures: 1028 bytes, as built byte by byte.
  void FirstAlbumCreatesTheDatabase() {
    MakeAll({});
    QVERIFY(!Exists(Db()));
    const AddedPictures added = AddAlbum(Db(), "Trip", Root(), false);
    QCOMPARE(added.AlbumKey, 1);
    QVERIFY(added.stored.empty());
    QVERIFY(added.unstorable.empty());
    const std::string bytes = ReadAll(Db());
    QCOMPARE(bytes.size(), size_t{1028});
    QCOMPARE(bytes.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    QCOMPARE(bytes, Int32(1) + Record(1, "Trip"));
    QVERIFY(!Exists(WorkingCopy()));
  }

  void AddAlbumBytes_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("carried");  // the old entries as they must come out
    const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
    QTest::newRow("no database") << false << QByteArray() << QByteArray();
    QTest::newRow("no albums") << true << bytes(Int32(0)) << QByteArray();
    QTest::newRow("empty file") << true << QByteArray() << QByteArray();
    QTest::newRow("one album") << true << bytes(Int32(1) + Record(1, "Trip")) << QByteArray();
    const std::string odd = OddStore();
    QTest::newRow("odd bytes carried across") << true << bytes(odd) << bytes(odd.substr(4 + 2 * 1024));
    // Entries left with the key the new album takes must not become its pictures.
    QTest::newRow("strays under the new key")
        << true << bytes(Int32(0) + Entry(1, 1, "/stray.jpg") + Entry(2, 1) + Entry(1, 7))
        << bytes(Entry(0, 1, "/stray.jpg") + Entry(2, 1) + Entry(0, 7));
    QTest::newRow("strays after an album")
        << true << bytes(Int32(1) + Record(1, "Trip") + Entry(1, 1) + Entry(2, 1, "/stray.jpg"))
        << bytes(Entry(1, 1) + Entry(0, 1, "/stray.jpg"));
  }
  void AddAlbumBytes() {
    QFETCH(bool, present);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, carried);
    const std::string old = existing.toStdString();
    if (present) WriteDb(old);
    MakeAll({"b.gif", "a.jpg", "notes.txt", "s/c.bmp"});
    const std::int32_t count = old.empty() ? 0 : GetInt32(old.data());

    const AddedPictures added = AddAlbum(Db(), "Лето", Root(), false);
    QCOMPARE(added.AlbumKey, count + 1);
    QCOMPARE(added.numbers, (std::vector<std::int32_t>{1, 2}));
    QCOMPARE(added.stored, UnderRoot({"a.jpg", "b.gif"}));

    // The count is one more, the new record follows the old ones, the old entries follow it
    // unchanged and the new entries come last. "Лето" in Windows-1251 is CB E5 F2 EE.
    const size_t records_end = 4 + 1024 * static_cast<size_t>(count);
    std::string expected = Int32(count + 1);
    if (!old.empty()) expected += old.substr(4, records_end - 4);
    expected += Record(count + 1, "\xCB\xE5\xF2\xEE");
    expected += carried.toStdString();
    expected += Entry(count + 1, 1, Root() + "/a.jpg") + Entry(count + 1, 2, Root() + "/b.gif");
    QCOMPARE(ReadAll(Db()), expected);
    QVERIFY(!Exists(WorkingCopy()));

    const std::vector<AlbumListItem> list = ReadAlbumList(Db());
    QCOMPARE(list.size(), static_cast<size_t>(count + 1));
    QCOMPARE(list.back().AlbumName, std::string("Лето"));
    QCOMPARE(FindAlbum(Db(), count + 1)->AlbumName, std::string("Лето"));
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), count + 1).pictures;
    QCOMPARE(pictures.size(), size_t{2});
    QCOMPARE(pictures[0].FileName, Root() + "/a.jpg");
    QCOMPARE(pictures[1].FileName, Root() + "/b.gif");
    QCOMPARE(FindPicture(Db(), count + 1, 2)->FileName, Root() + "/b.gif");
    QVERIFY(!FindPicture(Db(), count + 1, 3));
  }

  // The same result as packing the whole store anew, for a store the packer can write.
  void AddAlbumMatchesPackedDatabase() {
    MakeAll({"1.jpg", "1S/x.bmp", "2.jpg"});
    const AlbumRecord trip{1, "Trip", "/c.jpg", "", "/m.mp3"};
    PhotoEntry old;
    old.AlbumKey = 1;
    old.FileName = "/old.jpg";
    old.PictureNumber = 1;
    old.Title = "Sea";
    WriteDb(PackDatabase({trip}, {old}));

    AddAlbum(Db(), "Дом", Root(), true);
    std::vector<PhotoEntry> entries{old};
    std::int32_t number = 0;
    for (const std::string& path : UnderRoot({"1.jpg", "1S/x.bmp", "2.jpg"})) {
      PhotoEntry entry;
      entry.AlbumKey = 2;
      entry.FileName = path;
      entry.PictureNumber = ++number;
      entries.push_back(entry);
    }
    QCOMPARE(ReadAll(Db()), PackDatabase({trip, AlbumRecord{2, "Дом", "", "", ""}}, entries));
    QCOMPARE(FindPicture(Db(), 2, 2)->FileName, Root() + "/1S/x.bmp");
    QCOMPARE(FindPicture(Db(), 1, 1)->Title, std::string("Sea"));
  }

  void AddAlbumKeepsPermissions() {
    MakeAll({"a.jpg"});
    WriteDb(Int32(0));
    QVERIFY(::chmod(Db().c_str(), 0640) == 0);
    AddAlbum(Db(), "A", Root(), false);
    struct stat st;
    QVERIFY(::stat(Db().c_str(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, 0640u);
  }

  void RelativePathsAreStoredWhole() {
    MakeAll({"a.jpg"});
    const QString old_current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    AddedPictures album;
    AddedPictures more;
    try {
      album = AddAlbum(Db(), "A", "pics", false);
      more = AddPictures(Db(), 1, {"pics/z.gif"});
    } catch (...) {
      QDir::setCurrent(old_current);
      throw;
    }
    QVERIFY(QDir::setCurrent(old_current));
    QCOMPARE(album.stored, UnderRoot({"a.jpg"}));
    QCOMPARE(more.stored, UnderRoot({"z.gif"}));
    QCOMPARE(FindPicture(Db(), 1, 2)->FileName, Root() + "/z.gif");
  }

  // Paths that Windows-1251 cannot hold, or that are longer than 255 bytes once encoded, are
  // left out and reported; the others are numbered without gaps.
  void UnstorablePathsAreLeftOut() {
    MakeAll({});
    const size_t room = 255 - Root().size() - 1;  // name bytes that make a 255-byte path
    const std::string exact = std::string(room - 4, 'e') + ".jpg";
    const std::string over = std::string(room - 3, 'f') + ".jpg";
    std::string cyrillic;  // 200 bytes in UTF-8 but 100 in Windows-1251: it fits
    for (int i = 0; i < 100; ++i) cyrillic += "а";
    cyrillic += ".jpg";
    for (const std::string& name : {std::string("a.jpg"), exact, over, cyrillic, std::string("日本.jpg"),
                                    std::string("\xff\xfe.jpg"), std::string("b.gif")}) {
      Make(Root(), name);
    }

    const AddedPictures added = AddAlbum(Db(), "A", Root(), false);
    const std::vector<std::string> stored = {Root() + "/a.jpg", Root() + "/b.gif", Root() + "/" + exact,
                                             Root() + "/" + cyrillic};
    const std::vector<std::string> unstorable = {Root() + "/" + over, Root() + "/日本.jpg",
                                                 Root() + "/\xff\xfe.jpg"};
    QCOMPARE(added.stored, stored);
    QCOMPARE(added.unstorable, unstorable);
    const std::string cyrillic_bytes = std::string(100, '\xE0') + ".jpg";
    QCOMPARE(ReadAll(Db()), Int32(1) + Record(1, "A") + Entry(1, 1, Root() + "/a.jpg") +
                                Entry(1, 2, Root() + "/b.gif") + Entry(1, 3, Root() + "/" + exact) +
                                Entry(1, 4, Root() + "/" + cyrillic_bytes));
    QCOMPARE(FindPicture(Db(), 1, 3)->FileName.size(), size_t{255});
    QCOMPARE(FindPicture(Db(), 1, 4)->FileName, Root() + "/" + cyrillic);

    const AddedPictures more = AddPictures(Db(), 1, {"/p/c.jpg", "/p/日.jpg", "/p/d.jpg"});
    QCOMPARE(more.numbers, (std::vector<std::int32_t>{5, 6}));
    QCOMPARE(more.stored, (std::vector<std::string>{"/p/c.jpg", "/p/d.jpg"}));
    QCOMPARE(more.unstorable, std::vector<std::string>{"/p/日.jpg"});
    QCOMPARE(FindPicture(Db(), 1, 6)->FileName, std::string("/p/d.jpg"));
    QVERIFY(!FindPicture(Db(), 1, 7));
  }

  void UnstorableAlbumNameChangesNothing_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("no database") << false;
    QTest::newRow("database") << true;
  }
  void UnstorableAlbumNameChangesNothing() {
    QFETCH(bool, present);
    MakeAll({"a.jpg"});
    if (present) WriteDb(OddStore());
    QVERIFY_THROWS_EXCEPTION(TextError, AddAlbum(Db(), "日本", Root(), false));
    QVERIFY_THROWS_EXCEPTION(TextError, AddAlbum(Db(), std::string(256, 'n'), Root(), false));
    QCOMPARE(Exists(Db()), present);
    if (present) QCOMPARE(ReadAll(Db()), OddStore());
    QVERIFY(!Exists(WorkingCopy()));
  }

  // The album that is shown with 5 pictures gets 6, 7 and 8, at the very end of the file,
  // after the entries of an album built later.
  void AddPicturesAfterAnAlbumOfFive() {
    MakeAll({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "other/o.gif"});
    AddAlbum(Db(), "Five", Root(), false);
    AddAlbum(Db(), "Other", Root() + "/other", false);
    const std::string before = ReadAll(Db());
    const std::vector<std::string> files = {"/new/a.jpg", "/new/b.bmp", "/new/c.gif"};

    const AddedPictures added = AddPictures(Db(), 1, files);
    QCOMPARE(added.AlbumKey, 1);
    QCOMPARE(added.numbers, (std::vector<std::int32_t>{6, 7, 8}));
    QCOMPARE(added.stored, files);
    QCOMPARE(ReadAll(Db()),
             before + Entry(1, 6, "/new/a.jpg") + Entry(1, 7, "/new/b.bmp") + Entry(1, 8, "/new/c.gif"));
    const std::vector<AlbumPicture> pictures = ReadAlbumPictures(Db(), 1).pictures;
    QCOMPARE(pictures.size(), size_t{8});
    QCOMPARE(pictures[4].FileName, Root() + "/5.jpg");
    QCOMPARE(pictures[7].FileName, std::string("/new/c.gif"));
    QCOMPARE(ReadAlbumPictures(Db(), 2).pictures.size(), size_t{1});
  }

  // New pictures take the smallest numbers the album does not use, so that the album, shown up
  // to its first missing number, shows every one of them.
  void AddPicturesNumbering_data() {
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    const std::string one = Int32(1) + Record(1, "A");
    const std::string two = Int32(2) + Record(1, "A") + Record(2, "B");
    auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
    QTest::newRow("no pictures yet") << bytes(one) << 1 << 1 << 2;
    QTest::newRow("gap filled, then after the highest")
        << bytes(one + Entry(1, 1) + Entry(1, 2) + Entry(1, 4)) << 1 << 3 << 5;
    QTest::newRow("gaps at the start") << bytes(one + Entry(1, 3) + Entry(1, 5)) << 1 << 1 << 2;
    QTest::newRow("lone high number") << bytes(one + Entry(1, INT32_MAX)) << 1 << 1 << 2;
    QTest::newRow("twice the same number")
        << bytes(one + Entry(1, 1) + Entry(1, 1) + Entry(1, 2)) << 1 << 3 << 4;
    QTest::newRow("out of order") << bytes(one + Entry(1, 3) + Entry(1, 1) + Entry(1, 2)) << 1 << 4 << 5;
    QTest::newRow("another album's numbers do not count")
        << bytes(two + Entry(2, 9) + Entry(1, 1) + Entry(1, 2)) << 1 << 3 << 4;
    QTest::newRow("the second album") << bytes(two + Entry(2, 1) + Entry(1, 1) + Entry(1, 2)) << 2 << 2 << 3;
    QTest::newRow("orphans and bad numbers ignored")
        << bytes(one + Entry(0, 2) + Entry(1, -5) + Entry(1, 1)) << 1 << 2 << 3;
  }
  void AddPicturesNumbering() {
    QFETCH(QByteArray, existing);
    QFETCH(int, key);
    QFETCH(int, first);
    QFETCH(int, second);
    WriteDb(existing.toStdString());
    const AddedPictures added = AddPictures(Db(), key, {"/n/x.jpg", "/n/y.jpg"});
    QCOMPARE(added.numbers, (std::vector<std::int32_t>{first, second}));
    QCOMPARE(ReadAll(Db()),
             existing.toStdString() + Entry(key, first, "/n/x.jpg") + Entry(key, second, "/n/y.jpg"));
    // Shown after reopening: the album walk reaches both.
    std::vector<std::string> shown;
    for (const AlbumPicture& picture : ReadAlbumPictures(Db(), key).pictures)
      shown.push_back(picture.FileName);
    QVERIFY(std::find(shown.begin(), shown.end(), "/n/x.jpg") != shown.end());
    QVERIFY(std::find(shown.begin(), shown.end(), "/n/y.jpg") != shown.end());
  }

  void AddPicturesToNoAlbum_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("past the last") << 3;
  }
  void AddPicturesToNoAlbum() {
    QFETCH(int, key);
    const std::string bytes = Int32(2) + Record(1, "A") + Record(2, "B") + Entry(3, 1);
    WriteDb(bytes);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, AddPictures(Db(), key, {"/a.jpg"}));
    QCOMPARE(ReadAll(Db()), bytes);
  }

  void AddPicturesWithoutDatabase() {
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPictures(Db(), 1, {"/a.jpg"}));
    QVERIFY(!Exists(Db()));
  }

  void AddNothingLeavesTheFileAlone() {
    const std::string bytes = Int32(1) + Record(1, "A") + Entry(1, 1);
    WriteDb(bytes);
    QVERIFY(AddPictures(Db(), 1, {}).stored.empty());
    QCOMPARE(AddPictures(Db(), 1, {"/日.jpg"}).unstorable, std::vector<std::string>{"/日.jpg"});
    QCOMPARE(ReadAll(Db()), bytes);
  }

  void DamagedDatabaseIsLeftAlone_data() {
    QTest::addColumn<QByteArray>("bytes");
    const std::string one = Int32(1) + Record(1, "A");
    QTest::newRow("count cut short") << QByteArray("\x01\x00", 2);
    QTest::newRow("count beyond the file") << QByteArray::fromStdString(Int32(3) + Record(1, "A"));
    QTest::newRow("negative count") << QByteArray::fromStdString(Int32(-1) + Record(1, "A"));
    QTest::newRow("entry header cut") << QByteArray::fromStdString(one + Entry(1, 1).substr(0, 100));
    QTest::newRow("title length 300")
        << QByteArray::fromStdString(one + Header(1, 1, 300, 0, 0) + std::string(300, 't'));
    QTest::newRow("text cut") << QByteArray::fromStdString(one + Header(1, 1, 0, 10, 0) + "abc");
    QTest::newRow("damage after good entries")
        << QByteArray::fromStdString(one + Entry(1, 1) + Entry(1, 2) + Header(1, 3, -1, 0, 0));
  }
  void DamagedDatabaseIsLeftAlone() {
    QFETCH(QByteArray, bytes);
    const std::string old = bytes.toStdString();
    WriteDb(old);
    MakeAll({"a.jpg"});
    try {
      AddAlbum(Db(), "A", Root(), false);
      QFAIL("AddAlbum: no error");
    } catch (const StoreError& e) {
      QCOMPARE(e.kind(), StoreError::Kind::kDamaged);
      QCOMPARE(e.file(), std::filesystem::path(Db()));
    }
    QCOMPARE(ReadAll(Db()), old);
    QVERIFY(!Exists(WorkingCopy()));
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPictures(Db(), 1, {"/a.jpg"}));
    QCOMPARE(ReadAll(Db()), old);
  }

  // A write that fails part way (here: the file size limit, as a full disk would) leaves the
  // database exactly as it was.
  void FailedWritesLeaveTheDatabase() {
    MakeAll({"1.jpg", "2.jpg", "3.jpg"});
    AddAlbum(Db(), "A", Root(), false);
    const std::string before = ReadAll(Db());
    {
      const FileSizeLimit limit(before.size() + 600);  // room for one entry, not three
      QVERIFY_THROWS_EXCEPTION(StoreError, AddPictures(Db(), 1, {"/a.jpg", "/b.jpg", "/c.jpg"}));
    }
    QCOMPARE(ReadAll(Db()), before);
    {
      const FileSizeLimit limit(2000);
      QVERIFY_THROWS_EXCEPTION(StoreError, AddAlbum(Db(), "B", Root(), false));
    }
    QCOMPARE(ReadAll(Db()), before);
    QVERIFY(!Exists(WorkingCopy()));
    // Whatever stands in the working copy's place is never written through.
    QVERIFY(QDir().mkpath(QString::fromStdString(WorkingCopy() + "/inside")));
    QVERIFY_THROWS_EXCEPTION(StoreError, AddAlbum(Db(), "B", Root(), false));
    QCOMPARE(ReadAll(Db()), before);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::AlbumBuilderTest)
#include "album_builder_test.moc"
