#include "web/web_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include "picture/exif_orientation.h"
#include "store/store_reader.h"
#include "web/web_fixture.h"
#include "web/web_jpeg.h"

namespace kadrion {
namespace {

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `folder`, relative.
QStringList FilesUnder(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// The EXIF APP1 payload of a JPEG, empty when it has none.
QByteArray ExifOf(const QByteArray& jpeg) {
  for (qsizetype at = 2; at + 4 <= jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return {};
    const int marker = static_cast<unsigned char>(jpeg[at + 1]);
    const int length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker == 0xE1) return jpeg.mid(at + 4, length - 2);
    if (marker == 0xDA) return {};
    at += 2 + length;
  }
  return {};
}

}  // namespace

class WebWriterTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString program_;
  QString target_;

  std::vector<WebAlbum> Albums() const { return ReadWebAlbums((program_ + "/Photos.dat").toStdString(), {}); }
  WebReport Write(const WebWriteOptions& options = {}) {
    return WriteWebAlbum(Albums(), target_.toStdString(), options);
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    program_ = dir_.filePath(QStringLiteral("program %1").arg(QTest::currentDataTag()).replace('/', '_') +
                             QTest::currentTestFunction());
    target_ = program_ + "-web";
    web_fixture::MakeProgramFolder(program_, 4);
  }

  // A first build: every page and picture, upright, progressive, without the camera's facts, and no
  // path of the user's computer anywhere.
  void FirstBuild() {
    const WebReport report = Write();
    QVERIFY2(report.failed.empty(), report.failed.empty() ? "" : report.failed.front().c_str());
    QVERIFY(!report.cancelled);
    const QStringList files = FilesUnder(target_);
    for (const char* name :
         {"index.html", "kadrion.css", "kadrion.js", "kadrion-web.txt", "album-1/index.html",
          "album-1/1.html", "album-1/4.html", "album-1/1.jpg", "album-1/t1.jpg", "album-1/t1@2x.jpg",
          "album-1/2-sound.wav", "album-1/music.wav", "album-1/background.jpg", "album-1/cover.jpg",
          "album-2/index.html"})
      QVERIFY2(files.contains(name), name);
    QCOMPARE(report.decoded, size_t{5});  // four pictures and the background, each once

    const QByteArray big = Bytes(target_ + "/album-1/1.jpg");
    QVERIFY(big.contains("\xFF\xC2"));  // progressive
    QVERIFY(ExifOf(big).isEmpty());
    QVERIFY(!big.contains("KadrionCam"));
    QCOMPARE(QImage::fromData(big).size(), QSize(480, 640));  // turned upright as EXIF said
    QCOMPARE(QImage::fromData(Bytes(target_ + "/album-1/t1.jpg")).size(), QSize(150, 200));
    QVERIFY(Bytes(target_ + "/album-1/t2.jpg").size() < 30 * 1024);
    QCOMPARE(Bytes(target_ + "/album-1/2-sound.wav"), web_fixture::Wav());

    for (const QString& file : files) {
      const QByteArray bytes = Bytes(target_ + "/" + file);
      QVERIFY2(!bytes.contains(program_.toUtf8()), qPrintable(file));
      QVERIFY2(!bytes.contains("/photos/"), qPrintable(file));
      QVERIFY2(!file.startsWith(".kadrion-"), qPrintable(file));  // no working copy left
    }
  }

  // Kept on request: the camera's block goes along, turned upright and without its preview.
  void KeepLocation() {
    WebWriteOptions options;
    options.web.keep_location = true;
    QVERIFY(Write(options).failed.empty());
    const QByteArray exif = ExifOf(Bytes(target_ + "/album-1/1.jpg"));
    QVERIFY(exif.contains("KadrionCam"));
    QCOMPARE(ReadExif(reinterpret_cast<const unsigned char*>(exif.constData()), exif.size()).orientation, 1);
    QVERIFY(ExifOf(Bytes(target_ + "/album-1/t1.jpg")).isEmpty());  // thumbnails never carry it
  }

  // Building again: nothing unchanged is decoded; a changed picture is, a removed one goes.
  void Rebuild() {
    QVERIFY(Write().failed.empty());
    WebReport again = Write();
    QCOMPARE(again.decoded, size_t{0});
    QCOMPARE(again.written, size_t{0});
    QVERIFY(again.reused > 20);

    web_fixture::Write(program_ + "/photos/IMG_0003.jpg", web_fixture::Jpeg({320, 240}, 77));
    again = Write();
    QCOMPARE(again.decoded, size_t{1});
    QCOMPARE(QImage(target_ + "/album-1/3.jpg").size(), QSize(320, 240));

    // Picture 4 leaves the album: its files and page go.
    std::vector<AlbumRecord> records{{1, "Семья", "", "", ""}};
    std::vector<PhotoEntry> entries;
    for (const AlbumPicture& picture :
         ReadAlbumPictures((program_ + "/Photos.dat").toStdString(), 1).pictures) {
      if (picture.PictureNumber == 4) continue;
      PhotoEntry entry;
      entry.AlbumKey = 1;
      entry.PictureNumber = picture.PictureNumber;
      entry.FileName = picture.FileName;
      entries.push_back(entry);
    }
    web_fixture::Write(program_ + "/Photos.dat", QByteArray::fromStdString(PackDatabase(records, entries)));
    again = Write();
    QVERIFY(again.failed.empty());
    QCOMPARE(again.decoded, size_t{0});
    QVERIFY(again.removed >= 5);
    const QStringList files = FilesUnder(target_);
    QVERIFY(!files.contains("album-1/4.jpg"));
    QVERIFY(!files.contains("album-1/4.html"));
    QVERIFY(!files.contains("album-1/music.wav"));
    QVERIFY(!QFileInfo::exists(target_ + "/album-2"));
  }

  // The web album shows what the program shows: with all formats off (the default) a PNG an album
  // names is left out, as the program shows it failed; with them on it is there; off again, it goes
  // from the web album built before, and on again it comes back.
  void FormatsAsTheSettingSays() {
    const QString png = program_ + "/photos/screen.png";
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::green);
    QVERIFY(shot.save(png));
    std::vector<AlbumRecord> records{{1, "Семья", "", "", ""}};
    std::vector<PhotoEntry> entries(1);
    entries[0].AlbumKey = 1;
    entries[0].PictureNumber = 1;
    entries[0].FileName = png.toStdString();
    web_fixture::Write(program_ + "/Photos.dat", QByteArray::fromStdString(PackDatabase(records, entries)));
    WebWriteOptions all;
    all.rule = FormatRule::kAllFormats;
    for (const bool on : {true, false, true}) {
      const WebReport report = Write(on ? all : WebWriteOptions{});
      QVERIFY(report.failed.empty());
      QCOMPARE(report.left_out.size(), size_t{on ? 0U : 1U});
      QCOMPARE(QFileInfo::exists(target_ + "/album-1/1.jpg"), on);
      if (on) QCOMPARE(QImage(target_ + "/album-1/1.jpg").size(), QSize(64, 48));
    }
  }

  // A folder that holds anything but a web album of ours is refused, with nothing written.
  void ForeignTargetRefused_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::newRow("someone's file") << QByteArray();
    QTest::newRow("a manifest of something else") << QByteArray("other 1\n");
  }
  void ForeignTargetRefused() {
    QFETCH(QByteArray, manifest);
    QVERIFY(web_fixture::Write(target_ + "/notes.txt", "мои заметки"));
    if (!manifest.isEmpty()) QVERIFY(web_fixture::Write(target_ + "/kadrion-web.txt", manifest));
    QVERIFY_THROWS_EXCEPTION(WebRefused, Write());
    QCOMPARE(FilesUnder(target_).size(), manifest.isEmpty() ? 1 : 2);
    QVERIFY_THROWS_EXCEPTION(WebRefused, WriteWebAlbum(Albums(), "relative/folder", {}));
  }

  // A link planted in the target is not followed, a FIFO is not opened: both are reported and the
  // rest is written.
  void LinksAndFifosLeftAlone() {
    QVERIFY(Write().failed.empty());
    const QString outside = program_ + "-outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir(target_ + "/album-2").removeRecursively());
    QVERIFY(QFile::link(outside, target_ + "/album-2"));
    QVERIFY(QFile::remove(target_ + "/album-1/1.html"));
    QCOMPARE(::mkfifo((target_ + "/album-1/1.html").toLocal8Bit().constData(), 0600), 0);
    QVERIFY(QFile::remove(target_ + "/album-1/2.html"));
    QVERIFY(QFile::link(outside + "/victim.html", target_ + "/album-1/2.html"));

    const WebReport report = Write();
    QCOMPARE(report.failed.size(), size_t{4});  // the two files of album-2, 1.html and 2.html
    QVERIFY(FilesUnder(outside).isEmpty());
    QVERIFY(QFileInfo(target_ + "/album-1/2.html").isSymLink());
    QVERIFY(QFileInfo::exists(target_ + "/album-1/3.html"));
  }

  // Cancelled part-way: it stops, and the next build makes what is missing.
  void Cancel() {
    WebWriteOptions options;
    options.threads = 1;
    int told = 0;
    options.progress = [&](const WebProgress&) { return ++told < 4; };
    const WebReport cancelled = Write(options);
    QVERIFY(cancelled.cancelled);
    QVERIFY(!QFileInfo::exists(target_ + "/index.html"));
    const WebReport finished = Write();
    QVERIFY(!finished.cancelled);
    QVERIFY(finished.failed.empty());
    QVERIFY(QFileInfo::exists(target_ + "/index.html"));
    QVERIFY(QFileInfo::exists(target_ + "/album-1/4.jpg"));
  }

  void EncodedJpeg() {
    QImage transparent(40, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const QByteArray jpeg = QByteArray::fromStdString(EncodeWebJpeg(transparent));
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    const QImage back = QImage::fromData(jpeg);
    QCOMPARE(back.size(), QSize(40, 20));
    QVERIFY(qGray(back.pixel(20, 10)) > 245);  // transparency on white
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::WebWriterTest)
#include "web_writer_test.moc"
