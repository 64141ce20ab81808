/*
 * Tests finding pictures that an album database names but that are gone, matching them to files
 * found under a folder, and rewriting their paths in Photos.dat. Helpers build the expected
 * missing pictures and found files from short text forms. Fixture databases are built from Int32,
 * Field255 and Entry. FindMissingPictures reads the database, WalkForNames collects candidate
 * files, MatchMovedPictures picks at most one file per missing picture, FindMovedPictures joins
 * the walk with the match, and RewritePicturePaths stores the new paths and reports counts. init
 * gives each test a fresh temporary folder.
 */
#include "store/moved_pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include "common/text_fold.h"
#include "store/store_fixture.h"
#include "support/file_bytes.h"

namespace kadrion {

using fixture::Entry;
using fixture::Field255;
using fixture::Int32;

namespace {

namespace fs = std::filesystem;

// An album record: the key, then four Field255 fields in the order name, cover, background, music.
std::string FullRecord(std::int32_t key, const std::string& name, const std::string& cover,
                       const std::string& background, const std::string& music) {
  return Int32(key) + Field255(name) + Field255(cover) + Field255(background) + Field255(music);
}

// "path" or "path|size" for a missing picture, "path=size" for a found file.
std::vector<MissingPicture> Missing(const QStringList& items) {
  std::vector<MissingPicture> missing;
  for (const QString& item : items) {
    // With no '|' the picture's size stays nullopt. QString::toULongLong gives 0 for text that is
    // not a number.
    const QStringList parts = item.split(QLatin1Char('|'));
    MissingPicture picture{parts[0].toStdString(), std::nullopt};
    if (parts.size() > 1) picture.size = parts[1].toULongLong();
    missing.push_back(picture);
  }
  return missing;
}

std::vector<FoundFile> Files(const QStringList& items) {
  std::vector<FoundFile> files;
  for (const QString& item : items) {
    const QStringList parts = item.split('=');
    // A file given without "=size" gets size 10, so the rows that name sizes can match it exactly
    // or by one byte off.
    files.push_back({parts[0].toStdString(), parts.value(1, QStringLiteral("10")).toULongLong()});
  }
  return files;
}

// Creates the parent folders, then writes size bytes of 'x', so the size on disk is exactly the
// size given.
void Touch(const fs::path& file, std::size_t size = 1) {
  fs::create_directories(file.parent_path());
  WriteAll(file, std::string(size, 'x'));
}

}  // namespace

class MovedPicturesTest : public QObject {
  Q_OBJECT

 private:
  // init replaces dir_ before every test, and the old QTemporaryDir removes its folder when it is
  // destroyed.
  std::unique_ptr<QTemporaryDir> dir_;
  fs::path Root() const { return fs::path(dir_->path().toStdString()); }

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  // Each row has one missing picture. Across the rows, the file name must match ignoring case and
  // the size must match when one is known. Among several candidates, the one sharing the longest
  // run of folder names, counted from the end and ignoring case, wins. A tie means no guess, while
  // a lone candidate is taken even with no folder in common.
  void Matching_data() {
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");  // empty: not guessed
    QTest::newRow("same name") << QStringList{"/old/a.jpg"} << QStringList{"/new/a.jpg"} << "/new/a.jpg";
    QTest::newRow("letter case ignored")
        << QStringList{"/old/Sea/IMG_1.JPG"} << QStringList{"/n/img_1.jpg"} << "/n/img_1.jpg";
    QTest::newRow("Russian letter case")
        << QStringList{"/old/Дача.JPG"} << QStringList{"/n/ДАЧА.jpg"} << "/n/ДАЧА.jpg";
    QTest::newRow("another name") << QStringList{"/old/a.jpg"} << QStringList{"/new/b.jpg", "/new/a.jpeg"}
                                  << "";
    QTest::newRow("same size") << QStringList{"/old/a.jpg|10"} << QStringList{"/new/a.jpg=10"}
                               << "/new/a.jpg";
    QTest::newRow("another size") << QStringList{"/old/a.jpg|11"} << QStringList{"/new/a.jpg=10"} << "";
    QTest::newRow("size picks one of two")
        << QStringList{"/old/x/a.jpg|7"} << QStringList{"/new/x/a.jpg=8", "/other/a.jpg=7"} << "/other/a.jpg";
    // The old folders end in Фото/2003/Море. The first candidate shares only Море (1), the second
    // shares all three (3) and the third shares none (0), so the second wins.
    QTest::newRow("longest folder tail wins")
        << QStringList{"/home/anna/Фото/2003/Море/a.jpg"}
        << QStringList{"/media/s/2004/Море/a.jpg", "/media/s/Фото/2003/Море/a.jpg", "/media/s/a.jpg"}
        << "/media/s/Фото/2003/Море/a.jpg";
    QTest::newRow("folder tail ignores case")
        << QStringList{"/old/Summer/Sea/a.jpg"} << QStringList{"/n/sea/a.jpg", "/n/SUMMER/SEA/a.jpg"}
        << "/n/SUMMER/SEA/a.jpg";
    // /n/2003/x ends in x, not Sea, so it shares 0 folders even though 2003 appears in it. /n/Sea
    // shares 1 and is chosen.
    QTest::newRow("tail runs from the end only")
        << QStringList{"/old/2003/Sea/a.jpg"} << QStringList{"/n/2003/x/a.jpg", "/n/Sea/a.jpg"}
        << "/n/Sea/a.jpg";
    // Two candidates tie at 1 shared folder, so nothing is chosen, even though a third candidate
    // scores lower.
    QTest::newRow("two equal best: no guess")
        << QStringList{"/old/Sea/a.jpg"} << QStringList{"/n1/Sea/a.jpg", "/n2/Sea/a.jpg", "/n3/a.jpg"} << "";
    QTest::newRow("two without a common folder: no guess")
        << QStringList{"/old/a.jpg"} << QStringList{"/n1/a.jpg", "/n2/a.jpg"} << "";
    QTest::newRow("one without a common folder")
        << QStringList{"/old/Sea/a.jpg"} << QStringList{"/n/x/a.jpg"} << "/n/x/a.jpg";
    // Backslashes are expected to split folders just like slashes: ФОТО/2003 matches Фото\2003 for
    // 2 shared folders, while the 2004 folder shares none.
    QTest::newRow("Windows path") << QStringList{"D:\\Фото\\2003\\a.JPG"}
                                  << QStringList{"/media/ФОТО/2003/a.jpg", "/media/Фото/2004/a.jpg"}
                                  << "/media/ФОТО/2003/a.jpg";
  }
  void Matching() {
    QFETCH(QStringList, missing);
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    // One result per missing picture, in the order they were given.
    const std::vector<std::optional<std::string>> result = MatchMovedPictures(Missing(missing), Files(files));
    QCOMPARE(result.size(), size_t{1});
    QCOMPARE(QString::fromStdString(result[0].value_or("")), found);
  }

  // Several pictures at once, each on its own.
  void MatchesEachPicture() {
    // Files are listed in a different order than the pictures. The shared folder A or B still
    // sends each picture to its own file, and 2.jpg has no file of that name.
    const auto result = MatchMovedPictures(Missing({"/o/A/1.jpg", "/o/B/1.jpg", "/o/2.jpg", "/o/3.jpg"}),
                                           Files({"/n/B/1.jpg", "/n/A/1.jpg", "/n/3.jpg"}));
    QCOMPARE(result.size(), size_t{4});
    QCOMPARE(result[0].value_or(""), std::string("/n/A/1.jpg"));
    QCOMPARE(result[1].value_or(""), std::string("/n/B/1.jpg"));
    QVERIFY(!result[2]);
    QCOMPARE(result[3].value_or(""), std::string("/n/3.jpg"));
  }

  // The open album's missing pictures, and those of other albums under the same folders.
  void MissingPicturesOfTheAlbumAndOthers() {
    const std::string old = (Root() / "old").string();
    const std::string kept = (Root() / "kept").string();
    Touch(fs::path(kept) / "here.jpg");
    Touch(fs::path(old) / "still.jpg");
    const fs::path db = Root() / "Photos.dat";
    // Album count, then three album records, then entries given by album key, number and path.
    // Album 3 skips number 3 and album 1 skips number 4, so the entries past those gaps are not
    // counted.
    WriteAll(db, Int32(3) + FullRecord(1, "A", "", "", "") + FullRecord(2, "B", "", "", "") +
                     FullRecord(3, "C", "", "", "") +  //
                     Entry(1, 1, old + "/Sea/1.jpg") + Entry(1, 2, kept + "/here.jpg") +
                     Entry(2, 1, old + "/Sea/Deep/2.jpg") +         // under a folder of album 1's
                     Entry(2, 2, old + "/still.jpg") +              // there: not missing
                     Entry(2, 3, kept + "/gone.jpg") +              // missing, but elsewhere
                     Entry(1, 3, old + "/Hill/3.jpg") +             //
                     Entry(3, 1, old + "/Hill/3.jpg") +             // the same file, named once
                     Entry(3, 2, old + "/Hill/4.jpg") +             //
                     Entry(3, 4, old + "/Hill/behind a gap.jpg") +  // not shown
                     Entry(1, 5, old + "/Sea/behind a gap.jpg"));   // not shown
    const MissingPictures missing = FindMissingPictures(db, 1);
    // Album 1's entries numbered 1 to 3 are counted. Entry 5 lies behind the gap.
    QCOMPARE(missing.shown, 3);
    // kept/here.jpg exists, so only two of album 1's counted entries are missing.
    const std::vector<std::string> in_album = {old + "/Sea/1.jpg", old + "/Hill/3.jpg"};
    QCOMPARE(missing.in_album, in_album);
    // Only other albums' missing pictures at or below album 1's missing folders (old/Sea,
    // old/Hill) are listed, in path order rather than entry order. Hill/3.jpg shows up here even
    // though album 1 also names it.
    const std::vector<std::string> others = {old + "/Hill/3.jpg", old + "/Hill/4.jpg",
                                             old + "/Sea/Deep/2.jpg"};
    QCOMPARE(missing.in_other_albums, others);
  }

  // The walk finds wanted files in every folder below the root, hidden ones too, follows no link,
  // reads each folder once and never blocks on a FIFO.
  void WalkFollowsNoLink() {
    // tree/other.jpg is not a wanted name. The links to outside and back to tree, and the linked
    // file 2003/a.jpg, must be neither reported nor entered.
    const fs::path tree = Root() / "tree";
    const fs::path outside = Root() / "outside";
    Touch(tree / "A.JPG", 5);
    Touch(tree / "2003" / "Sea" / "a.jpg", 6);
    Touch(tree / ".hidden" / "a.jpg", 7);
    Touch(tree / "other.jpg");
    Touch(outside / "a.jpg");
    fs::create_directory_symlink(outside, tree / "link to outside");
    fs::create_directory_symlink(tree, tree / "2003" / "loop");
    fs::create_symlink(outside / "a.jpg", tree / "2003" / "a.jpg");
    // A FIFO whose name folds to a wanted one. Opening it to read would block, and it must not be
    // reported.
    QCOMPARE(::mkfifo((tree / "Sea.jpg").c_str(), 0600), 0);
    fs::create_directories(tree / "empty");

    const FolderWalk walk = WalkForNames(tree, {FoldedText("a.jpg"), FoldedText("sea.jpg")});
    QVERIFY(!walk.cancelled);
    // The links and the FIFO are not counted as folders.
    QCOMPARE(walk.folders, size_t{5});  // tree, 2003, Sea, .hidden, empty
    std::vector<std::string> found;
    for (const FoundFile& file : walk.files)
      found.push_back(file.path.substr(tree.string().size()) + "=" + std::to_string(file.size));
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {"/.hidden/a.jpg=7", "/2003/Sea/a.jpg=6", "/A.JPG=5"};
    QCOMPARE(found, expected);
  }

  // The walk finds a wanted name whatever its letter case, in Latin or Cyrillic letters or both, and
  // no other name.
  void WalkFindsNamesInAnyCase_data() {
    QTest::addColumn<QString>("on_disk");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("found");
    QTest::newRow("same") << "img_1.jpg"
                          << "img_1.jpg" << true;
    QTest::newRow("upper case") << "IMG_1.JPG"
                                << "img_1.jpg" << true;
    QTest::newRow("wanted in upper case") << "img_1.jpg"
                                          << "IMG_1.JPG" << true;
    QTest::newRow("Cyrillic") << "ДАЧА.JPG"
                              << "дача.jpg" << true;
    QTest::newRow("both scripts") << "Дача_A.jpg"
                                  << "дача_a.JPG" << true;
    QTest::newRow("another name of that length") << "img_2.jpg"
                                                 << "img_1.jpg" << false;
    // The first letter on disk is Cyrillic А, which looks like Latin A but must not match it.
    QTest::newRow("a Cyrillic letter for a Latin one") << "Аb.jpg"
                                                       << "ab.jpg" << false;
    // '@' (0x40) and '`' (0x60) differ only by the 0x20 bit that separates 'A' from 'a', so case
    // folding must touch letters only.
    QTest::newRow("punctuation is not a letter") << "img@1.jpg"
                                                 << "img`1.jpg" << false;
  }
  void WalkFindsNamesInAnyCase() {
    QFETCH(QString, on_disk);
    QFETCH(QString, wanted);
    QFETCH(bool, found);
    const fs::path tree = Root() / "tree";
    // The file goes one level down, so the walk has to enter a subfolder to find it.
    fs::create_directories(tree / "sub");
    QVERIFY(
        QFile(QString::fromStdString((tree / "sub").string()) + '/' + on_disk).open(QIODevice::WriteOnly));
    const FolderWalk walk = WalkForNames(tree, {FoldedText(wanted.toStdString())});
    QCOMPARE(walk.files.size(), size_t{found ? 1u : 0u});
  }

  void WalkStopsWhenCancelled() {
    for (int i = 0; i < 10; ++i) Touch(Root() / "tree" / std::to_string(i) / "a.jpg");
    std::size_t told = 0;
    // The callback gets the count of folders read so far and returns whether to go on. It returns
    // false at 3, so the walk stops there instead of reading all 11 folders.
    const FolderWalk walk = WalkForNames(Root() / "tree", {FoldedText("a.jpg")}, [&](std::size_t folders) {
      told = folders;
      return folders < 3;
    });
    QVERIFY(walk.cancelled);
    QCOMPARE(told, size_t{3});
    QCOMPARE(walk.folders, size_t{3});
  }

  void FindsInTheChosenFolder() {
    Touch(Root() / "new" / "2003" / "a.jpg", 4);
    Touch(Root() / "new" / "2004" / "a.jpg", 4);
    Touch(Root() / "new" / "2004" / "b.jpg", 9);
    // Both a.jpg files have size 4, and the old folder 2003 picks 2003/a.jpg. B.JPG matches b.jpg
    // ignoring case. c.jpg exists nowhere. The last entry wants size 8 but b.jpg has 9.
    const MovedSearch search = FindMovedPictures(Root() / "new", {{"/old/2003/a.jpg", 4},
                                                                  {"/old/2004/B.JPG", 9},
                                                                  {"/old/c.jpg", std::nullopt},
                                                                  {"/old/2004/b.jpg", 8}});
    QVERIFY(!search.cancelled);
    QCOMPARE(search.found.size(), size_t{4});
    QCOMPARE(search.found[0].value_or(""), (Root() / "new" / "2003" / "a.jpg").string());
    QCOMPARE(search.found[1].value_or(""), (Root() / "new" / "2004" / "b.jpg").string());
    QVERIFY(!search.found[2]);
    QVERIFY(!search.found[3]);
  }

  // Which fields follow the moved pictures, in the open album only or in every album.
  void Rewrite_data() {
    // 0 means every album; any other value limits the rewrite to the album with that key.
    QTest::addColumn<int>("only_key");
    QTest::newRow("open album") << 1;
    QTest::newRow("every album") << 0;
  }
  void Rewrite() {
    QFETCH(int, only_key);
    const std::string old_folder = (Root() / "old" / "Sea").string();
    const std::string new_folder = (Root() / "new" / "Sea").string();
    const std::string elsewhere = (Root() / "elsewhere").string();
    Touch(fs::path(new_folder) / "a.jpg");
    Touch(fs::path(new_folder) / "b.jpg");
    Touch(fs::path(new_folder) / "bg.jpg");
    Touch(fs::path(new_folder) / "s.wav");
    Touch(fs::path(elsewhere) / "m.mp3");
    const auto old_path = [&](const char* name) { return old_folder + "/" + name; };
    const auto new_path = [&](const char* name) { return new_folder + "/" + name; };
    // Built with an explicit length so the NUL bytes stay part of the string; the rewrite must
    // keep such bytes in the other fields.
    const std::string zero_tail("Sea\0\0\0", 6);

    // Album 1: a cover that is one of the pictures, a background in their folder, music that is
    // missing at the new place too, music elsewhere. Album 2 shares a picture.
    const auto database = [&](bool moved, bool album2_moved) {
      const auto p = [&](const char* name, bool m) { return m ? new_path(name) : old_path(name); };
      // The music stays at the old path because m.mp3 is not in the new folder either.
      return Int32(2) + FullRecord(1, "Trip", p("a.jpg", moved), p("bg.jpg", moved), old_path("m.mp3")) +
             FullRecord(2, "Other", p("a.jpg", album2_moved), elsewhere + "/m.mp3", "") +
             Entry(1, 1, p("a.jpg", moved), "Title", "25.03.2003", zero_tail, p("s.wav", moved)) +
             Entry(2, 1, p("b.jpg", album2_moved), "", "", "x", p("s.wav", album2_moved)) +
             Entry(1, 2, p("b.jpg", moved), "", "1.1.2001", "") +
             Entry(1, 3, elsewhere + "/c.jpg", "c", "", "", old_path("gone.wav")) +
             Entry(1, 2, p("b.jpg", moved), "leftover");
    };
    const fs::path program = Root() / "program";
    fs::create_directories(program);
    WriteAll(program / "Photos.dat", database(false, false));

    const PathRewriteReport report = RewritePicturePaths(
        program, {{old_path("a.jpg"), new_path("a.jpg")}, {old_path("b.jpg"), new_path("b.jpg")}}, only_key);
    const bool all = only_key == 0;
    // The whole file must match the expected bytes exactly.
    QCOMPARE(ReadAll(program / "Photos.dat"), database(true, all));
    // With album 1 only, the entries a.jpg, b.jpg and the repeated b.jpg give 3. Every album adds
    // album 2's b.jpg for 4.
    QCOMPARE(report.pictures, all ? 4 : 3);
    QCOMPARE(report.fields, all ? 5 : 3);  // cover, background, sound (and album 2's cover and sound)
    QVERIFY(report.left.empty());
    // No file named Photos.da$ may be left in the program folder after the rewrite.
    QVERIFY(!fs::exists(program / "Photos.da$"));
  }

  // A folder whose pictures went to two places gives its other files no new place.
  void FolderSplitKeepsFields() {
    // bg.jpg exists in n1, but the old folder's pictures went to both n1 and n2. So the background
    // keeps its old path and the field count stays 0.
    Touch(Root() / "n1" / "a.jpg");
    Touch(Root() / "n2" / "b.jpg");
    Touch(Root() / "n1" / "bg.jpg");
    const std::string old = (Root() / "old").string();
    const fs::path program = Root() / "program";
    fs::create_directories(program);
    const std::string record = FullRecord(1, "Trip", "", old + "/bg.jpg", "");
    WriteAll(program / "Photos.dat",
             Int32(1) + record + Entry(1, 1, old + "/a.jpg") + Entry(1, 2, old + "/b.jpg"));
    const PathRewriteReport report =
        RewritePicturePaths(program,
                            {{old + "/a.jpg", (Root() / "n1" / "a.jpg").string()},
                             {old + "/b.jpg", (Root() / "n2" / "b.jpg").string()}},
                            1);
    QCOMPARE(report.pictures, 2);
    QCOMPARE(report.fields, 0);
    QCOMPARE(ReadAll(program / "Photos.dat"), Int32(1) + record +
                                                  Entry(1, 1, (Root() / "n1" / "a.jpg").string()) +
                                                  Entry(1, 2, (Root() / "n2" / "b.jpg").string()));
  }

  // A new path the database cannot hold is left as it was and named; the others are stored.
  void PathTooLongIsLeftAndNamed() {
    const fs::path program = Root() / "program";
    fs::create_directories(program);
    // 3 + 248 + 4 = 255 bytes.
    const std::string fits = "/n/" + std::string(248, 'f') + ".jpg";  // 255 bytes
    // One byte longer, 256 bytes.
    const std::string too_long = "/n/" + std::string(249, 'g') + ".jpg";
    QCOMPARE(fits.size(), size_t{255});
    const std::string before = Int32(1) + FullRecord(1, "Trip", "", "", "") + Entry(1, 1, "/o/a.jpg", "A") +
                               Entry(1, 2, "/o/b.jpg", "B") + Entry(1, 3, "/o/c.jpg", "C");
    WriteAll(program / "Photos.dat", before);
    const PathRewriteReport report = RewritePicturePaths(
        program, {{"/o/a.jpg", fits}, {"/o/b.jpg", too_long}, {"/o/c.jpg", "/n/Дача海.jpg"}}, 1);
    QCOMPARE(report.pictures, 1);
    QCOMPARE(report.left.size(), size_t{2});
    // The order of left is not fixed, so either position is accepted.
    QVERIFY(report.left[0].starts_with(too_long + ": ") || report.left[1].starts_with(too_long + ": "));
    QCOMPARE(ReadAll(program / "Photos.dat"), Int32(1) + FullRecord(1, "Trip", "", "", "") +
                                                  Entry(1, 1, fits, "A") + Entry(1, 2, "/o/b.jpg", "B") +
                                                  Entry(1, 3, "/o/c.jpg", "C"));
  }

  // Nothing to change: the database is not rewritten.
  void NothingMovedLeavesTheFile() {
    const fs::path program = Root() / "program";
    fs::create_directories(program);
    WriteAll(program / "Photos.dat", Int32(1) + FullRecord(1, "Trip", "", "", "") + Entry(1, 1, "/o/a.jpg"));
    struct stat before {};
    QCOMPARE(::stat((program / "Photos.dat").c_str(), &before), 0);
    // The mapping names a path absent from the database, so nothing matches.
    const PathRewriteReport report = RewritePicturePaths(program, {{"/o/x.jpg", "/n/x.jpg"}}, 0);
    QCOMPARE(report.pictures + report.fields, 0);
    struct stat after {};
    QCOMPARE(::stat((program / "Photos.dat").c_str(), &after), 0);
    // The same inode shows the file was kept in place. A replacement file would get a new inode.
    QCOMPARE(after.st_ino, before.st_ino);  // not replaced
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::MovedPicturesTest)
#include "moved_pictures_test.moc"
