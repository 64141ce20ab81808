#include "support/slow_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "picture/animation_reader.h"
#include "picture/decode_service.h"
#include "picture/fixtures.h"
#include "picture/picture_decoder.h"

namespace kadrion {

// The slow-disk harness itself, and the decode service over a disk that stops answering.
class SlowDiskTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
  }

  void HangHoldsEveryOperationUntilReleased() {
    SlowDisk disk(0, 0);
    QVERIFY(disk.Mounted());
    QVERIFY(QFile(disk.Source() + "/a.txt").open(QIODevice::WriteOnly));
    QVERIFY(QFileInfo::exists(disk.Path("a.txt")));
    disk.Hang();
    const qint64 asked = disk.Counted().operations;
    std::atomic<bool> answered{false};
    std::thread asker([&] {
      QFileInfo::exists(disk.Path("a.txt"));
      answered = true;
    });
    // However the checks below end, the disk answers again and the asker is waited for.
    const auto release = qScopeGuard([&] {
      disk.Release();
      asker.join();
    });
    // The operation is proved to have reached the disk by the count of what was asked of it.
    QTRY_VERIFY(disk.Counted().operations > asked || answered);
    QVERIFY(!answered);
    disk.Release();
    QTRY_VERIFY(answered);
  }

  void CountsTheBytesRead() {
    SlowDisk disk(1);
    QVERIFY(disk.Mounted());
    QFile source(disk.Source() + "/b.bin");
    QVERIFY(source.open(QIODevice::WriteOnly));
    QVERIFY(source.write(QByteArray(100'000, 'x')) == 100'000);
    source.close();
    const SlowDisk::Stats before = disk.Counted();
    QFile file(disk.Path("b.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().size(), 100'000);
    const SlowDisk::Stats after = disk.Counted();
    QVERIFY(after.bytes_read - before.bytes_read >= 100'000);
    QVERIFY(after.operations > before.operations);
  }

  // The operations of the watched thread are counted apart: another thread's are not among them.
  void CountsTheWatchedThreadsOperations() {
    SlowDisk disk(0, 0);
    QVERIFY(disk.Mounted());
    QVERIFY(QFile(disk.Source() + "/c.txt").open(QIODevice::WriteOnly));
    disk.WatchThisThread();
    std::thread other([&] { QVERIFY(QFileInfo::exists(disk.Path("c.txt"))); });
    other.join();
    const SlowDisk::Stats by_other = disk.Counted();
    QVERIFY(by_other.operations > 0);
    QCOMPARE(by_other.watched_operations, 0);
    QVERIFY(QFileInfo::exists(disk.Path("c.txt")));
    QVERIFY(disk.Counted().watched_operations > 0);
  }

  // A network disk answers many requests at once, and so does this one: the hang holds every request
  // asked together, not only the first look at a name in a folder, nor only the first twelve reads.
  void ServesManyRequestsAtOnce_data() {
    QTest::addColumn<bool>("reading");
    QTest::newRow("looks at new names in one folder") << false;
    QTest::newRow("reads of open files") << true;
  }
  void ServesManyRequestsAtOnce() {
    QFETCH(bool, reading);
    constexpr int kAsks = 20;
    // What the kernel learnt of the folder stays for the whole test: only the asks below reach the disk.
    SlowDisk disk(0, 3600);
    QVERIFY(disk.Mounted());
    std::vector<int> files;
    const auto close_files = qScopeGuard([&] {
      for (const int fd : files) close(fd);
    });
    for (int i = 0; i < kAsks; ++i) {
      QFile source(disk.Source() + QStringLiteral("/%1.bin").arg(i));
      QVERIFY(source.open(QIODevice::WriteOnly));
      QCOMPARE(source.write(QByteArray(64 * 1024, 'x')), 64 * 1024);
    }
    QVERIFY(QFileInfo(disk.MountPoint()).isDir());
    for (int i = 0; reading && i < kAsks; ++i) {
      files.push_back(
          open(QFile::encodeName(disk.Path(QStringLiteral("%1.bin").arg(i))).constData(), O_RDONLY));
      QVERIFY(files.back() >= 0);
    }
    disk.Hang();
    std::vector<std::thread> askers;
    const auto release = qScopeGuard([&] {
      disk.Release();
      for (std::thread& asker : askers) asker.join();
    });
    for (int i = 0; i < kAsks; ++i) {
      askers.emplace_back([&disk, &files, reading, i] {
        if (reading) {
          char byte = 0;
          (void)!pread(files[static_cast<size_t>(i)], &byte, 1, 0);
        } else {
          struct stat st {};
          (void)!stat(QFile::encodeName(disk.Path(QStringLiteral("%1.bin").arg(i))).constData(), &st);
        }
      });
    }
    QTRY_COMPARE(disk.Counted().held, qint64{kAsks});
  }

  // Looking at a picture file, or decoding it, names its path to the disk once: the file is opened
  // and everything else is asked of the open file. On a network disk each look up of a path is a
  // round trip for every folder on the way.
  void APictureFileIsLookedUpOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("facts") << "facts";
    QTest::newRow("decode") << "decode";
    QTest::newRow("facts where the thumbnail cache has none") << "service facts";
  }
  void APictureFileIsLookedUpOnce() {
    QFETCH(QString, how);
    SlowDisk disk(0, 0);
    QVERIFY(disk.Mounted());
    QVERIFY(QDir().mkpath(disk.Source() + "/a/b"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(disk.Source() + "/a/b/p.jpg", "JPG"));
    const QString path = disk.Path("a/b/p.jpg");
    // What one open of the path costs, and what the look costs beyond it.
    qint64 before = disk.Counted().operations;
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
    }
    const qint64 open = disk.Counted().operations - before;
    before = disk.Counted().operations;
    if (how == "decode") {
      QVERIFY(DecodePicture(path, QSize(32, 24)).ok());
    } else if (how == "facts") {
      QCOMPARE(ReadFileFacts(path).natural_size, QSize(64, 48));
    } else {
      QTemporaryDir cache;
      DecodeService service;
      service.SetThumbnailFolder(cache.filePath("thumbnails"));
      DecodeClient client(service);
      client.UseThumbnailCache(true);
      QSignalSpy facts(&client, &DecodeClient::FactsReady);
      client.AskFacts(0, path);
      QTRY_COMPARE(facts.count(), 1);
      QCOMPARE(facts.first().at(1).value<FileFacts>().natural_size, QSize(64, 48));
    }
    const qint64 look = disk.Counted().operations - before;
    QVERIFY2(look < 2 * open, qPrintable(QStringLiteral("%1 operations, one open %2").arg(look).arg(open)));
  }

  // A later start finds every cell's picture in the thumbnail cache, and looks at each file only: on a
  // slow disk those looks grow the reading pool as reads do, so that a screen of cells is looked at
  // together rather than a few at a time.
  void LooksAtCachedPicturesPaceTheReadingPool() {
    SlowDisk disk(0, 0);
    QVERIFY(disk.Mounted());
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::darkCyan);
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkYellow);
    QVERIFY(test::WriteFile(
        disk.Source() + "/camera.jpg",
        test::WithApp1(test::EncodeJpeg(photo), test::ExifBlockWithThumbnail(1, test::EncodeJpeg(preview)))));
    const QString path = disk.Path("camera.jpg");
    QTemporaryDir cache;
    const auto show = [&](int* reading_threads) {
      DecodeService service;
      service.SetThumbnailFolder(cache.filePath("thumbnails"));
      DecodeClient client(service);
      client.UseThumbnailCache(true);
      QSignalSpy ready(&client, &DecodeClient::Ready);
      client.RequestWithFacts(0, path, QSize(200, 200),
                              [](QSize natural) { return natural.scaled(120, 120, Qt::KeepAspectRatio); });
      QTRY_COMPARE(ready.count(), 1);
      QVERIFY(!ready.first().at(3).toBool());
      service.WaitForDone();
      QCOMPARE(service.PendingCacheWrites(), 0);
      *reading_threads = service.ReadingThreads();
    };
    int threads = 0;
    show(&threads);
    // The second start, on a disk 20 ms away: the picture comes from the cache after one look.
    disk.SetDelay(20);
    const SlowDisk::Stats before = disk.Counted();
    show(&threads);
    QCOMPARE(disk.Counted().opens, before.opens);
    QVERIFY2(threads > DecodeService::kDefaultReadingThreads, qPrintable(QString::number(threads)));
  }

  // What a cell of the sheet costs the disk, by kind of operation: its facts, then its picture from
  // the camera's preview, as the sheet asks for them. With an empty thumbnail cache the picture is
  // opened once and its head read in one request, with no look at the file beforehand for the cache's
  // key; with the cache filled (a later start) one look at the file, as a stat makes it, is all. The
  // kernel's lookups of a path are counted against those of a plain open or stat of the same path.
  // A cell in view whose facts are not known yet asks for both at once: one visit of the file gives
  // them, counted whole.
  void ACellsOperations_data() {
    QTest::addColumn<bool>("warm");
    QTest::addColumn<bool>("together");
    QTest::addColumn<qint64>("opens");
    QTest::addColumn<qint64>("reads");
    QTest::newRow("empty cache: the picture") << false << false << qint64{1} << qint64{1};
    QTest::newRow("filled cache: facts and picture") << true << false << qint64{0} << qint64{0};
    QTest::newRow("empty cache: facts with the picture") << false << true << qint64{1} << qint64{1};
    QTest::newRow("filled cache: facts with the picture") << true << true << qint64{0} << qint64{0};
  }
  void ACellsOperations() {
    QFETCH(bool, warm);
    QFETCH(bool, together);
    QFETCH(qint64, opens);
    QFETCH(qint64, reads);
    SlowDisk disk(0, 0);
    QVERIFY(disk.Mounted());
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
      for (int x = 0; x < photo.width(); ++x)
        line[x] = qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x ^ y) % 241);
    }
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::darkMagenta);
    QVERIFY(test::WriteFile(
        disk.Source() + "/camera.jpg",
        test::WithApp1(test::EncodeJpeg(photo), test::ExifBlockWithThumbnail(1, test::EncodeJpeg(preview)))));
    const QString path = disk.Path("camera.jpg");
    // The lookups of one open of the path and of one stat.
    const SlowDisk::Stats before_open = disk.Counted();
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
    }
    const SlowDisk::Stats before_stat = disk.Counted();
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const SlowDisk::Stats after_stat = disk.Counted();
    const qint64 lookups =
        warm ? after_stat.lookups - before_stat.lookups : before_stat.lookups - before_open.lookups;

    QTemporaryDir cache;
    const QString folder = cache.filePath("thumbnails");
    // A run of the sheet's asks: the facts in a batch, then the picture at the cell's size.
    const auto show = [&](SlowDisk::Stats& before_picture) {
      DecodeService service;
      service.SetThumbnailFolder(folder);
      DecodeClient client(service);
      client.UseThumbnailCache(true);
      QSignalSpy facts(&client, &DecodeClient::BatchFactsReady);
      QSignalSpy facts_with_picture(&client, &DecodeClient::FactsReady);
      QSignalSpy ready(&client, &DecodeClient::Ready);
      if (together) {
        before_picture = disk.Counted();
        client.RequestWithFacts(0, path, QSize(200, 200),
                                [](QSize natural) { return natural.scaled(120, 120, Qt::KeepAspectRatio); });
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(facts_with_picture.count(), 1);
        QCOMPARE(facts_with_picture.first().at(1).value<FileFacts>().natural_size, QSize(1600, 1200));
        QCOMPARE(ready.first().at(1).value<QImage>().size(), QSize(120, 90));
        // The batch that asks the facts again finds them known.
        const SlowDisk::Stats before_batch = disk.Counted();
        client.AskFactsBatch({{0, path}});
        QTRY_COMPARE(facts.count(), 1);
        if (!warm) QCOMPARE(disk.Counted().operations, before_batch.operations);
      } else {
        client.AskFactsBatch({{0, path}});
        QTRY_COMPARE(facts.count(), 1);
        before_picture = disk.Counted();
        client.Request(0, path, QSize(120, 90));
        QTRY_COMPARE(ready.count(), 1);
      }
      QVERIFY(!ready.first().at(3).toBool());
      service.WaitForDone();
    };
    SlowDisk::Stats before_picture;
    if (warm) show(before_picture);
    const SlowDisk::Stats start = disk.Counted();
    show(before_picture);
    const SlowDisk::Stats end = disk.Counted();
    // With an empty cache the facts asked apart read the header: a visit of their own, not counted here.
    const SlowDisk::Stats& from = warm || together ? start : before_picture;
    const QString counted = QStringLiteral("lookups %1 (a plain look: %2), getattrs %3, opens %4, reads %5")
                                .arg(end.lookups - from.lookups)
                                .arg(lookups)
                                .arg(end.getattrs - from.getattrs)
                                .arg(end.opens - from.opens)
                                .arg(end.reads - from.reads);
    QVERIFY2(end.lookups - from.lookups <= lookups, qPrintable(counted));
    QVERIFY2(end.opens - from.opens == opens, qPrintable(counted));
    // Each read of a file refreshes its attributes on a disk that keeps none; the header read for the
    // facts is one more read of the head already asked for (from the page cache).
    QVERIFY2(end.getattrs - from.getattrs <= opens + (together ? 1 : 0), qPrintable(counted));
    QVERIFY2(end.reads - from.reads == reads, qPrintable(counted));
  }

  // A camera photo whose EXIF preview serves the cell costs only the head of its file: on a slow
  // disk that is a few kilobytes instead of megabytes.
  void CameraPreviewReadsOnlyTheHead() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QImage photo(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
      for (int x = 0; x < photo.width(); ++x)
        line[x] = qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x ^ y) % 241);
    }
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::darkMagenta);
    QByteArray preview_jpeg;
    {
      QBuffer buffer(&preview_jpeg);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(preview.save(&buffer, "JPG"));
    }
    QByteArray photo_jpeg;
    {
      QBuffer buffer(&photo_jpeg);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(photo.save(&buffer, "JPG", 95));
    }
    const QByteArray file = test::WithApp1(photo_jpeg, test::ExifBlockWithThumbnail(1, preview_jpeg));
    QVERIFY(file.size() > 1'000'000);
    QVERIFY(test::WriteFile(disk.Source() + "/camera.jpg", file));

    const qint64 before = disk.Counted().bytes_read;
    const DecodeResult small = DecodePicture(disk.Path("camera.jpg"), QSize(160, 120));
    QVERIFY(small.ok());
    QCOMPARE(small.image.size(), QSize(160, 120));
    const qint64 head = disk.Counted().bytes_read - before;
    QVERIFY2(head < 128 * 1024, qPrintable(QString::number(head)));

    // Larger than the preview, the whole file is read.
    const DecodeResult large = DecodePicture(disk.Path("camera.jpg"), QSize(1000, 750));
    QVERIFY(large.ok());
    QVERIFY(disk.Counted().bytes_read - before - head >= file.size() - 4096);
  }

  // Closing the program must not wait for a decode stuck in the kernel on a disk that went away.
  void ServiceEndsWhileADecodeIsStuck() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(disk.Source() + "/c.jpg", "JPG"));
    auto service = std::make_unique<DecodeService>();
    auto client = std::make_unique<DecodeClient>(*service);
    disk.Hang();
    client->Request(0, disk.Path("c.jpg"), QSize(32, 24));
    QTRY_COMPARE(service->DecodeCount(), 1);
    QTest::qWait(50);  // well into the open that hangs
    QElapsedTimer clock;
    clock.start();
    client.reset();
    service.reset();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    disk.Release();
  }

  // Files are read by threads of their own, apart from those that decode: reads held on a disk that
  // stopped answering keep neither the decoding threads nor the reads of a good disk waiting, even
  // before any of them is taken as stuck and replaced. As many stuck reads as there are decoding
  // threads, the pictures of a good disk asked for last.
  void ReadsStuckOnAHungDiskHoldNoDecode() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    DecodeService service;
    service.SetMaxThreads(2);
    for (int i = 0; i < 2; ++i) QVERIFY(image.save(disk.Source() + QStringLiteral("/%1.jpg").arg(i), "JPG"));
    QTemporaryDir good;
    QVERIFY(image.save(good.filePath("good.jpg"), "JPG"));
    DecodeClient client(service);
    QSignalSpy ready(&client, &DecodeClient::Ready);
    disk.Hang();
    const auto release = qScopeGuard([&] { disk.Release(); });
    for (int i = 0; i < 2; ++i)
      client.Request(i, disk.Path(QStringLiteral("%1.jpg").arg(i)), QSize(32, 24), 5);
    QTRY_COMPARE(service.DecodeCount(), 2);
    client.Request(7, good.filePath("good.jpg"), QSize(32, 24));
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toInt(), 7);
    QCOMPARE(service.ExtraThreads(), 0);
  }

  // Qt shares a large smooth scale (and a large paint) out over its global pool and waits for it.
  // GIF reads stuck on a disk that went away must not hold that pool's threads, or the window would
  // freeze at its next large paint.
  void StuckGifReadsLeaveQtsPoolFree() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    const int reads = QThreadPool::globalInstance()->maxThreadCount() + 1;
    for (int i = 0; i < reads; ++i) {
      QFile gif(disk.Source() + QStringLiteral("/%1.gif").arg(i));
      QVERIFY(gif.open(QIODevice::WriteOnly));
      gif.write(test::EncodeGif(4, 4, {test::GifFrame{std::vector<unsigned char>(16, 0)}}));
    }
    AnimationReader reader;
    QSignalSpy ready(&reader, &AnimationReader::Ready);
    disk.Hang();
    const auto release = qScopeGuard([&] { disk.Release(); });
    for (int i = 0; i < reads; ++i) reader.Read(i, disk.Path(QStringLiteral("%1.gif").arg(i)));
    QTRY_VERIFY(disk.Counted().operations > 0);  // the reads wait in the kernel
    QImage big(2000, 2000, QImage::Format_RGB32);
    big.fill(Qt::darkRed);
    {
      // Lets the disk answer if the scale waits for it, so that the test ends either way.
      Watchdog watchdog(disk, 5000);
      QCOMPARE(big.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).size(),
               QSize(1500, 1500));
      QVERIFY2(!watchdog.Fired(), "the scale waited for the stuck reads");
    }
    disk.Release();
    QTRY_COMPARE(ready.count(), reads);
  }

  // A decode cancelled while it runs, or stuck on a disk that does not answer, gives its thread up
  // and the pool starts another in its place; those threads are capped (a stuck decode gets one only
  // while fewer than half the cap are out). When the disk answers they end and the pool is back to
  // its size.
  void ExtraThreadsAreCapped_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("limit");
    QTest::newRow("cancelled while running") << true << kCap;
    QTest::newRow("stuck") << false << kCap / 2;
  }
  void ExtraThreadsAreCapped() {
    QFETCH(bool, cancel);
    QFETCH(int, limit);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    constexpr int kPictures = kCap + 3;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int i = 0; i < kPictures; ++i)
      QVERIFY(image.save(disk.Source() + QStringLiteral("/%1.jpg").arg(i), "JPG"));
    DecodeService service;
    // The decodes wait on the disk in the reading pool.
    service.SetReadingThreads(1);
    service.SetMaxExtraThreads(kCap);
    DecodeClient client(service);
    QSignalSpy ready(&client, &DecodeClient::Ready);
    disk.Hang();
    const auto release = qScopeGuard([&] { disk.Release(); });
    // The highest priority first, so that each thread started takes the next picture.
    for (int i = 0; i < kPictures; ++i)
      client.Request(i, disk.Path(QStringLiteral("%1.jpg").arg(i)), QSize(32, 24), kPictures - i);
    QElapsedTimer since_last_start;
    int cancelled = 0;
    for (int started = 1; started <= limit + 1; ++started) {
      QTRY_COMPARE_WITH_TIMEOUT(service.DecodeCount(), started, kStuckReplacedWithinMs * 2);
      since_last_start.start();
      QCOMPARE(service.ExtraThreads(), started - 1);
      if (cancel) {
        client.Cancel(started - 1);
        ++cancelled;
      }
    }
    // Past the cap: no thread more, neither for the last cancel nor for the decodes stuck since.
    QCOMPARE(service.ExtraThreads(), limit);
    while (since_last_start.elapsed() < kStuckReplacedWithinMs) {
      QTest::qWait(50);
      QCOMPARE(service.DecodeCount(), limit + 1);
    }
    QCOMPARE(service.ExtraThreads(), limit);
    disk.Release();
    QTRY_COMPARE(ready.count(), kPictures - cancelled);
    QTRY_VERIFY(client.Idle());
    QTRY_COMPARE(service.ExtraThreads(), 0);
    // Every thread given up was taken back: none runs beyond the pool's size.
    QTRY_COMPARE(service.ReadingPool().activeThreadCount(), 0);
  }

 private:
  static constexpr int kCap = 4;
  // The service looks for stuck decodes every half second and gives a decode up after two seconds.
  static constexpr int kStuckReplacedWithinMs = 3500;
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::SlowDiskTest)
#include "slow_disk_test.moc"
