/*
 * Checks PathMapping, which rewrites paths stored under one folder so they point under another. It
 * is tested alone through a table of cases, then as passed to the store readers, to album export
 * and to picture removal. Each of those tests builds a small database in a temporary folder. Its
 * paths are recorded under a folder that does not exist here and are mapped onto the temporary
 * folder, so every path the code touches must come out rewritten while the database bytes stay as
 * written.
 */
#include "store/path_mapping.h"

#include <QTemporaryDir>
#include <QTest>

#include "store/album_export.h"
#include "store/caption_search.h"
#include "store/store_fixture.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "support/file_bytes.h"

namespace kadrion {

using fixture::Entry;
using fixture::Field255;
using fixture::Int32;

class PathMappingTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the recorded folder, where the copy lies now, a stored path, and the path a
  // reader must get. A path changes only when it equals the recorded folder or lies below it after
  // a separator. A recorded folder that is empty, the root, relative, or the same as the actual
  // one once trailing separators are dropped leaves every path as it is.
  void Apply_data() {
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("read");
    const QString stick = QStringLiteral("/media/anna/STICK/Export");
    const QString here = QStringLiteral("/media/boris/STICK/Export");
    QTest::newRow("under the folder")
        << stick << here << stick + "/home/anna/Фото/a.jpg" << here + "/home/anna/Фото/a.jpg";
    QTest::newRow("the folder itself") << stick << here << stick << here;
    QTest::newRow("elsewhere") << stick << here << "/home/anna/a.jpg"
                               << "/home/anna/a.jpg";
    // The path begins with the recorded text, but the next character is "2" and not a separator,
    // so it is not under the folder and stays as stored.
    QTest::newRow("a longer name is not under it") << stick << here << stick + "2/a.jpg" << stick + "2/a.jpg";
    QTest::newRow("trailing separators") << stick + "/" << here + "//" << stick + "/a.jpg" << here + "/a.jpg";
    QTest::newRow("same folder maps nothing") << stick << stick + "/" << stick + "/a.jpg" << stick + "/a.jpg";
    QTest::newRow("root maps nothing") << "/" << here << "/a.jpg"
                                       << "/a.jpg";
    QTest::newRow("relative maps nothing") << "Export" << here << "Export/a.jpg"
                                           << "Export/a.jpg";
    QTest::newRow("nothing recorded") << "" << here << stick + "/a.jpg" << stick + "/a.jpg";
    QTest::newRow("empty path") << stick << here << ""
                                << "";
  }
  void Apply() {
    QFETCH(QString, recorded);
    QFETCH(QString, actual);
    QFETCH(QString, path);
    QFETCH(QString, read);
    // toStdString yields UTF-8, so the Cyrillic folder of the first row reaches PathMapping as
    // UTF-8 bytes and must come back the same way.
    const PathMapping mapping(recorded.toStdString(), actual.toStdString());
    QCOMPARE(QString::fromStdString(mapping.Apply(path.toStdString())), read);
  }

  // Every reader gives the paths of pictures, sounds, covers, backgrounds and music as they lie
  // now; the database itself is not changed.
  void ReadersReadWhereTheCopyLies() {
    QTemporaryDir dir;
    const std::string here = dir.path().toStdString();
    const std::string stick = "/media/anna/STICK/Export";
    const std::filesystem::path db = dir.filePath("Photos.dat").toStdString();
    WriteAll(here + "/a.jpg", "x");
    // One album record, written field by field, with its three paths under the recorded folder.
    // Two entries follow: one under that folder with a sound, and one elsewhere.
    const std::string bytes = Int32(1) + Int32(1) + Field255("Trip") + Field255(stick + "/gone.jpg") +
                              Field255(stick + "/bg.jpg") + Field255(stick + "/m.mp3") +
                              Entry(1, 1, stick + "/a.jpg", "Sea", "", "", stick + "/s.wav") +
                              Entry(1, 2, "/elsewhere/b.jpg", "Sea");
    WriteAll(db, bytes);
    const PathMapping mapping(stick, here);

    const std::vector<AlbumListItem> albums = ReadAlbumList(db, mapping);
    QCOMPARE(albums.size(), size_t{1});
    // The cover is mapped although no gone.jpg exists: the list gives names without checking them.
    // Picture 1 follows it, mapped as well.
    QCOMPARE(albums[0].CoverCandidates(), (std::vector<std::string>{here + "/gone.jpg", here + "/a.jpg"}));
    const std::optional<AlbumRecord> album = FindAlbum(db, 1, mapping);
    QVERIFY(album);
    QCOMPARE(album->BackgroundFile, here + "/bg.jpg");
    QCOMPARE(album->MusicFile, here + "/m.mp3");
    QCOMPARE(ReadAlbumRecordAt(db, 0, mapping).value_or(AlbumRecord{}).CoverFile, here + "/gone.jpg");
    const std::optional<Picture> picture = FindPicture(db, 1, 1, mapping);
    QVERIFY(picture);
    QCOMPARE(picture->FileName, here + "/a.jpg");
    QCOMPARE(picture->SoundFile, here + "/s.wav");
    const AlbumPictures pictures = ReadAlbumPictures(db, 1, mapping);
    QCOMPARE(pictures.pictures.size(), size_t{2});
    QCOMPARE(pictures.pictures[0].FileName, here + "/a.jpg");
    // A path outside the recorded folder comes back unchanged.
    QCOMPARE(pictures.pictures[1].FileName, std::string("/elsewhere/b.jpg"));
    const std::vector<CaptionMatch> found = SearchCaptions(db, "sea", mapping);
    // Both entries carry the caption "Sea", so the search for "sea" matches both despite the case.
    // The first match's picture and sound are mapped.
    QCOMPARE(found.size(), size_t{2});
    QCOMPARE(found[0].picture.FileName, here + "/a.jpg");
    QCOMPARE(found[0].picture.SoundFile, here + "/s.wav");
    // Mapping applies only to what the readers return: the file still holds exactly the bytes
    // written above.
    QCOMPARE(ReadAll(db), bytes);
  }

  // An exported copy exported again copies its own files, from where it lies now.
  void ExportOfACopyCopiesItsOwnFiles() {
    QTemporaryDir dir;
    const std::filesystem::path copy = dir.filePath("copy").toStdString();
    const std::string recorded = "/media/anna/STICK/Export";
    std::filesystem::create_directories(copy / "pics");
    WriteAll(copy / "pics" / "a.jpg", "picture");
    WriteAll(copy / "Photos.dat",
             Int32(1) + fixture::Record(1, "Trip") + Entry(1, 1, recorded + "/pics/a.jpg"));
    const std::filesystem::path out = dir.filePath("out").toStdString();
    // The output folder is passed with a trailing separator, yet the report names it without one.
    const ExportReport report =
        ExportAlbums(copy / "Photos.dat", out.string() + "/", {1}, {}, PathMapping(recorded, copy.string()));
    QCOMPARE(report.folder, out);
    QCOMPARE(report.copied, size_t{1});
    QVERIFY(report.failed.empty());
    // The picture lands under the output folder at its full path on this computer (out followed by
    // the copy's path). So it was read from where the copy lies, not from the recorded place.
    QCOMPARE(ReadAll(out.string() + copy.string() + "/pics/a.jpg"), std::string("picture"));
  }

  // Removing a picture with its file deletes the copy's own file, never the one at the recorded
  // place (which may be another file of the same name on this computer).
  void RemovePictureDeletesTheCopysFile() {
    QTemporaryDir dir;
    const std::string here = dir.path().toStdString();
    const std::string recorded = here + "/recorded";
    std::filesystem::create_directories(recorded);
    WriteAll(here + "/a.jpg", "copy");
    WriteAll(recorded + "/a.jpg", "someone else's");
    // The entry names a file at the recorded place that really exists and holds other bytes. A
    // removal that ignored the mapping would delete that file.
    WriteAll(here + "/Photos.dat", Int32(1) + fixture::Record(1, "Trip") + Entry(1, 1, recorded + "/a.jpg"));
    const RemovePictureResult result = RemovePicture(here, 1, 1, true, {}, PathMapping(recorded, here));
    QCOMPARE(result.status, RemovePictureStatus::kRemoved);
    // The reported file is the mapped path, the one that is deleted.
    QCOMPARE(result.file, here + "/a.jpg");
    QVERIFY(!std::filesystem::exists(here + "/a.jpg"));
    QCOMPARE(ReadAll(recorded + "/a.jpg"), std::string("someone else's"));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PathMappingTest)
#include "path_mapping_test.moc"
