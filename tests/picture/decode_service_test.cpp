#include "picture/decode_service.h"

#include <unistd.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QMap>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "picture/decode_steps.h"
#include "picture/fixtures.h"
#include "picture/pool_gate.h"
#include "picture/thumbnail_cache.h"

namespace kadrion {
namespace {

// One service with one client, as the sheet uses it.
struct Loader {
  DecodeService service;
  DecodeClient client{service};
};

struct Delivery {
  int cell;
  QImage image;
  QSize natural_size;
  bool failed;
};

QList<Delivery> Deliveries(const QSignalSpy& spy) {
  QList<Delivery> result;
  for (const QList<QVariant>& args : spy) {
    result.append({args[0].toInt(), args[1].value<QImage>(), args[2].toSize(), args[3].toBool()});
  }
  return result;
}

// The nice value of each of this process's threads, by thread id.
QMap<QString, int> ThreadNiceness() {
  QMap<QString, int> niceness;
  for (const QString& tid :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the name in brackets: state, then fields 4 to 19 of which the last is the nice value.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 16) niceness.insert(tid, fields[16].toInt());
  }
  return niceness;
}

QList<int> Cells(const QSignalSpy& spy) {
  QList<int> cells;
  for (const Delivery& delivery : Deliveries(spy)) cells.append(delivery.cell);
  return cells;
}

}  // namespace

class DecodeServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Pictures of different sizes and both orientations; each has its own colour to tell them apart.
    for (int i = 0; i < kFiles; ++i) {
      const QSize size = SizeOf(i);
      QImage image(size, QImage::Format_RGB32);
      image.fill(ColourOf(i));
      QVERIFY(image.save(PathOf(i), "JPG", 95));
    }
    // Large enough that a decode of it is still running when the test cancels it.
    QImage big(6000, 4000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    big_ = dir_.filePath("big.jpg");
    QVERIFY(big.save(big_, "JPG", 90));
    QFile damaged(dir_.filePath("damaged.jpg"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A JPEG start marker and an APP0 marker followed by text: no frame header, no tables.
    const char bytes[] = "\xFF\xD8\xFF\xE0 this is no picture";
    QVERIFY(damaged.write(bytes, sizeof bytes - 1) == qint64(sizeof bytes - 1));
  }

  void DeliversEveryCellAtTheAskedSize() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    for (int i = 0; i < kFiles; ++i) loader.client.Request(i, PathOf(i), TargetOf(i), i % 3);
    QTRY_COMPARE(spy.count(), kFiles);
    QList<bool> seen(kFiles, false);
    for (const Delivery& delivery : Deliveries(spy)) {
      QVERIFY(delivery.cell >= 0 && delivery.cell < kFiles);
      QVERIFY2(!seen[delivery.cell], "a cell was delivered twice");
      seen[delivery.cell] = true;
      QVERIFY(!delivery.failed);
      QCOMPARE(delivery.image.size(), TargetOf(delivery.cell));
      QCOMPARE(delivery.natural_size, SizeOf(delivery.cell));
      // The middle pixel still has the picture's colour (JPEG keeps flat colours within a few steps).
      const QColor middle =
          delivery.image.pixelColor(delivery.image.width() / 2, delivery.image.height() / 2);
      const QColor expected = ColourOf(delivery.cell);
      QVERIFY(qAbs(middle.red() - expected.red()) < 12);
      QVERIFY(qAbs(middle.green() - expected.green()) < 12);
      QVERIFY(qAbs(middle.blue() - expected.blue()) < 12);
      const std::optional<DecodedPicture> cached = loader.client.Cached(delivery.cell);
      QVERIFY(cached.has_value());
      QCOMPARE(cached->image.size(), TargetOf(delivery.cell));
    }
    QCOMPARE(loader.service.DecodeCount(), kFiles);
  }

  // Decoding is background work: the threads that decode yield the cores to the interface thread.
  void DecodesYieldTheCores() {
    const QMap<QString, int> before = ThreadNiceness();
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, PathOf(0), TargetOf(0));
    QTRY_COMPARE(spy.count(), 1);
    QStringList started;  // the nice values of the threads started since
    const QMap<QString, int> after = ThreadNiceness();
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (!before.contains(it.key())) started.append(QString::number(it.value()));
    }
    QVERIFY2(started.contains(QStringLiteral("10")), qPrintable(started.join(' ')));
    // Only they: the thread that asked keeps its own.
    QCOMPARE(after.value(QString::number(::gettid())), 0);
  }

  void ReportsFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("damaged header") << "damaged.jpg";
    QTest::newRow("missing file") << "missing.jpg";
    QTest::newRow("unknown type") << "notes.txt";
  }
  void ReportsFailure() {
    QFETCH(QString, name);
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(5, dir_.filePath(name), QSize(40, 30));
    QTRY_COMPARE(spy.count(), 1);
    const Delivery delivery = Deliveries(spy).first();
    QCOMPARE(delivery.cell, 5);
    QVERIFY(delivery.failed);
    QVERIFY(delivery.image.isNull());
    QVERIFY(!delivery.natural_size.isValid());
    // A second request is answered from what is known, without trying the file again.
    loader.client.Request(5, dir_.filePath(name), QSize(80, 60));
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(Deliveries(spy).last().failed);
    QCOMPARE(loader.service.DecodeCount(), 1);
    // Shown anew (another album, or the same one again), the file is tried again.
    loader.client.CancelAll();
    loader.client.Request(5, dir_.filePath(name), QSize(80, 60));
    QTRY_COMPARE(spy.count(), 3);
    QVERIFY(Deliveries(spy).last().failed);
    QCOMPARE(loader.service.DecodeCount(), 2);
  }

  void CancelledCellsAreNotDelivered() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    {
      PoolGate gate(loader.service);
      for (int i = 0; i < 10; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
      loader.client.Cancel(3);
      loader.client.Cancel(7);
      loader.client.Cancel(42);  // never asked for: nothing happens
    }
    QTRY_COMPARE(spy.count(), 8);
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QList<int> cells = Cells(spy);
    std::sort(cells.begin(), cells.end());
    QCOMPARE(cells, (QList<int>{0, 1, 2, 4, 5, 6, 8, 9}));
    // Taken back from the queue before they ran.
    QCOMPARE(loader.service.DecodeCount(), 8);
  }

  void CancelAllDropsQueuedAndRunningWork() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    for (int i = 0; i < kFiles; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
    loader.service.WaitForDone();  // every result is now posted, none yet delivered
    loader.client.CancelAll();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!loader.client.Cached(0).has_value());  // the cells no longer show a known file

    // Queued work is dropped before it costs a decode.
    const int decodes = loader.service.DecodeCount();
    {
      PoolGate gate(loader.service);
      for (int i = 0; i < kFiles; ++i) loader.client.Request(i, PathOf(i), QSize(7, 7));
      loader.client.CancelAll();
    }
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(loader.service.DecodeCount(), decodes);

    // The next album's cells come through.
    loader.client.Request(1, PathOf(2), TargetOf(2));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(Deliveries(spy).first().cell, 1);
    QCOMPARE(Deliveries(spy).first().natural_size, SizeOf(2));
  }

  void CachedAnswerIsDroppedByCancel() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, PathOf(0), TargetOf(0));
    QTRY_COMPARE(spy.count(), 1);
    loader.client.Request(0, PathOf(0), TargetOf(0));  // answered from the cache, after Request returns
    QCOMPARE(spy.count(), 1);
    loader.client.Cancel(0);
    loader.client.Request(1, PathOf(1), TargetOf(1));
    QTRY_COMPARE(spy.count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(Cells(spy), (QList<int>{0, 1}));
    QCOMPARE(loader.service.DecodeCount(), 2);
  }

  void HigherPriorityRunsFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("request with a higher priority") << "request";
    QTest::newRow("same cell asked again with a higher priority") << "rerequest";
    QTest::newRow("cell scrolled into view") << "visible";
  }
  void HigherPriorityRunsFirst() {
    QFETCH(QString, how);
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    {
      PoolGate gate(loader.service);
      for (int i = 0; i < 10; ++i) loader.client.Request(i, PathOf(i), TargetOf(i), 0);
      if (how == "request") {
        loader.client.Request(10, PathOf(10), TargetOf(10), 5);
      } else if (how == "rerequest") {
        loader.client.Request(10, PathOf(10), TargetOf(10), 0);
        loader.client.Request(10, PathOf(10), TargetOf(10), 5);
      } else {
        loader.client.Request(10, PathOf(10), TargetOf(10), 0);
        loader.client.SetVisible(10, 12);
      }
    }
    QTRY_COMPARE(spy.count(), 11);
    const QList<int> cells = Cells(spy);
    QCOMPARE(cells.first(), 10);
    // The rest keep the order they were asked in.
    QCOMPARE(cells.mid(1), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(loader.service.DecodeCount(), 11);
  }

  // A thread given back to the pool while another waits for work (as when a decode stuck on a disk
  // or cancelled while it runs is replaced) leaves the queued work whole, whatever priority it was
  // asked with.
  void QueuedWorkSurvivesAThreadGivenBack_data() {
    QTest::addColumn<bool>("batch");
    QTest::newRow("picture asked below zero") << false;
    QTest::newRow("facts asked below zero") << true;
  }
  void QueuedWorkSurvivesAThreadGivenBack() {
    QFETCH(bool, batch);
    Loader loader;
    QSignalSpy ready(&loader.client, &DecodeClient::Ready);
    int batches = 0;
    connect(&loader.client, &DecodeClient::BatchFactsReady, this, [&batches] { ++batches; });
    // Pictures and facts are queued in the reading pool first.
    QThreadPool& pool = loader.service.ReadingPool();
    loader.service.SetReadingThreads(2);
    // One thread held busy, the other done with its work and waiting for more.
    auto open = std::make_shared<QSemaphore>();
    pool.start([open] { open->acquire(); });
    const auto release = qScopeGuard([open] { open->release(); });
    pool.start([] {});
    QTRY_COMPARE(pool.activeThreadCount(), 1);
    // Every thread counts as busy (a replaced decode has come back), so the work is queued until a
    // thread is given back.
    pool.reserveThread();
    if (batch) {
      loader.client.AskFactsBatch({{0, PathOf(0)}}, -5);
    } else {
      loader.client.Request(0, PathOf(0), TargetOf(0), -5);
    }
    pool.releaseThread();
    if (batch) {
      QTRY_COMPARE(batches, 1);
    } else {
      QTRY_COMPARE(ready.count(), 1);
    }
  }

  // The picture the user waits for in the viewer goes before every cell in view on the sheet.
  void UrgentGoesBeforeAnotherClientsView() {
    DecodeService service;
    DecodeClient sheet(service);
    DecodeClient viewer(service);
    QList<QString> order;
    connect(&sheet, &DecodeClient::Ready, this,
            [&order](int id) { order.append(QStringLiteral("s%1").arg(id)); });
    connect(&viewer, &DecodeClient::Ready, this,
            [&order](int id) { order.append(QStringLiteral("v%1").arg(id)); });
    sheet.SetVisible(0, 4);
    {
      PoolGate gate(service);
      for (int i = 0; i < 5; ++i) sheet.Request(i, PathOf(i), TargetOf(i), 0);
      viewer.Request(7, PathOf(7), QSize(120, 90), 0);
      viewer.Request(8, PathOf(8), QSize(120, 90), DecodeClient::kUrgent);
    }
    QTRY_COMPARE(order.size(), 7);
    QCOMPARE(order, (QList<QString>{"v8", "s0", "s1", "s2", "s3", "s4", "v7"}));
  }

  void CellsLeavingTheViewGiveWay() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.SetVisible(0, 2);
    {
      PoolGate gate(loader.service);
      for (int i = 5; i >= 0; --i) loader.client.Request(i, PathOf(i), TargetOf(i), 0);
      loader.client.SetVisible(4, 5);  // scrolled down before anything ran
    }
    QTRY_COMPARE(spy.count(), 6);
    // The view's cells in reading order; those that left it fall back among the other unseen cells,
    // in the order they were asked for.
    QCOMPARE(Cells(spy), (QList<int>{4, 5, 3, 2, 1, 0}));
  }

  // The order queued work runs in: the view's cells in reading order, then the next view's worth in
  // the direction the view last moved (the nearest first), then the rest in the order they were asked
  // for. Each row sets its views (pairs of first and last) in turn before anything runs; with
  // `after_reading` the last one is set once every file has been read, so that it reorders the
  // decodes waiting then.
  void QueueFollowsTheView_data() {
    QTest::addColumn<QList<int>>("views");
    QTest::addColumn<bool>("after_reading");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("first screen") << QList<int>{0, 3} << false
                                  << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("no view: as asked")
        << QList<int>{} << false << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("scrolled down") << QList<int>{0, 3, 4, 7} << false
                                   << QList<int>{4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};
    QTest::newRow("scrolled up") << QList<int>{8, 11, 4, 7} << false
                                 << QList<int>{4, 5, 6, 7, 3, 2, 1, 0, 8, 9, 10, 11};
    QTest::newRow("scrolled up, then a smaller view")
        << QList<int>{8, 11, 6, 7} << false << QList<int>{6, 7, 5, 4, 0, 1, 2, 3, 8, 9, 10, 11};
    QTest::newRow("scrolled down after reading")
        << QList<int>{0, 3, 4, 7} << true << QList<int>{4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};
    QTest::newRow("scrolled up after reading")
        << QList<int>{8, 11, 4, 7} << true << QList<int>{4, 5, 6, 7, 3, 2, 1, 0, 8, 9, 10, 11};
  }
  void QueueFollowsTheView() {
    QFETCH(QList<int>, views);
    QFETCH(bool, after_reading);
    QFETCH(QList<int>, order);
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    {
      PoolGate gate(loader.service);
      const qsizetype set_before = after_reading ? views.size() - 2 : views.size();
      for (qsizetype v = 0; v < set_before; v += 2) loader.client.SetVisible(views[v], views[v + 1]);
      for (int i = 0; i < 12; ++i) loader.client.Request(i, PathOf(i % kFiles), TargetOf(i % kFiles), 0);
      if (after_reading) {
        gate.OpenReading();
        loader.service.ReadingPool().waitForDone();
        loader.client.SetVisible(views[views.size() - 2], views.last());
      }
    }
    QTRY_COMPARE(spy.count(), 12);
    QCOMPARE(Cells(spy), order);
  }

  // The reading pool is sized to the time a picture's read takes: many reads in flight on a slow
  // disk, up to a cap, and few again on a fast one. Each row feeds reads of the given microseconds.
  void ReadingPaceFollowsTheDisk_data() {
    QTest::addColumn<QList<int>>("reads_us");
    QTest::addColumn<int>("threads");
    QTest::newRow("local disk") << QList<int>{300, 200, 400} << ReadingPace::kFewestThreads;
    QTest::newRow("a look at a file, 5 ms") << QList<int>{5'000} << ReadingPace::kFewestThreads;
    QTest::newRow("5 ms a request") << QList<int>{20'000} << 8;
    QTest::newRow("a look at a file, 50 ms") << QList<int>{50'000} << 20;
    QTest::newRow("20 ms a request") << QList<int>{80'000} << ReadingPace::kMostThreads;
    QTest::newRow("50 ms a request") << QList<int>{200'000} << ReadingPace::kMostThreads;
    QTest::newRow("a hung read") << QList<int>{5'000'000} << ReadingPace::kMostThreads;
    QList<int> back;
    back.append(200'000);
    for (int i = 0; i < 60; ++i) back.append(300);
    QTest::newRow("slow, then fast again") << back << ReadingPace::kFewestThreads;
  }
  void ReadingPaceFollowsTheDisk() {
    QFETCH(QList<int>, reads_us);
    QFETCH(int, threads);
    ReadingPace pace;
    int wanted = 0;
    for (const int us : reads_us) wanted = pace.Took(us);
    QCOMPARE(wanted, threads);
  }

  // Reads timed as the reading steps time them (DiskClock), each taking `processor_ms` of its thread's
  // processor and then sleeping `disk_ms` as on a disk, while `busy` other threads spin on every core:
  // only the disk's time grows the pool; a read slowed by a busy processor does not.
  void ReadingPaceIgnoresTheProcessor_data() {
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("processor_ms");
    QTest::addColumn<int>("disk_ms");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    const int crowd = 2 * QThread::idealThreadCount();
    constexpr int kFew = ReadingPace::kFewestThreads;
    constexpr int kMost = ReadingPace::kMostThreads;
    QTest::newRow("a decode on a free processor") << 0 << 20 << 0 << kFew << kFew;
    QTest::newRow("a decode on a crowded processor") << crowd << 8 << 0 << kFew << kFew;
    // 50 ms a read: 20 reads in flight.
    QTest::newRow("a slow disk") << 0 << 0 << 50 << 20 << kMost;
    QTest::newRow("a slow disk, a crowded processor") << crowd << 8 << 50 << 20 << kMost;
  }
  void ReadingPaceIgnoresTheProcessor() {
    QFETCH(int, busy);
    QFETCH(int, processor_ms);
    QFETCH(int, disk_ms);
    QFETCH(int, least);
    QFETCH(int, most);
    std::atomic<bool> done{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i) {
      spinners.emplace_back([&done] {
        while (!done.load(std::memory_order_relaxed)) {
        }
      });
    }
    const auto stop = qScopeGuard([&] {
      done = true;
      for (std::thread& spinner : spinners) spinner.join();
    });
    const auto processor_ns = [] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    };
    ReadingPace pace;
    int wanted = 0;
    for (int read = 0; read < 4; ++read) {
      const DiskClock clock;
      const int64_t until = processor_ns() + int64_t{processor_ms} * 1'000'000;
      while (processor_ns() < until) {
      }
      if (disk_ms > 0) QThread::msleep(static_cast<unsigned long>(disk_ms));
      wanted = pace.Took(clock.Us());
    }
    QVERIFY2(wanted >= least && wanted <= most, qPrintable(QString::number(wanted)));
  }

  // A service left to size its reading pool shrinks it where reads come back at once.
  void ReadingPoolShrinksOnALocalDisk() {
    Loader loader;
    QCOMPARE(loader.service.ReadingThreads(), DecodeService::kDefaultReadingThreads);
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    for (int i = 0; i < 3; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
    QTRY_COMPARE(spy.count(), 3);
    // A local disk reads at once: the pool shrinks.
    QCOMPARE(loader.service.ReadingThreads(), ReadingPace::kFewestThreads);
  }

  void NoDecodeIsRepeated() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    const QSize target(60, 40);
    loader.client.Request(0, PathOf(0), target);
    loader.client.Request(0, PathOf(0), target);         // same size while in flight
    loader.client.Request(0, PathOf(0), QSize(30, 20));  // smaller while in flight
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(loader.service.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).first().image.size(), target);

    loader.client.Request(0, PathOf(0), QSize(45, 30));  // smaller than the cached image
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(loader.service.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).last().image.size(), target);

    loader.client.Request(0, PathOf(0), QSize(90, 60));  // the cell grew: the image would be blurred
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(loader.service.DecodeCount(), 2);
    QCOMPARE(Deliveries(spy).last().image.size(), QSize(90, 60));

    loader.client.Request(0, PathOf(1), QSize(90, 60));  // another file at the same place
    QTRY_COMPARE(spy.count(), 4);
    QCOMPARE(loader.service.DecodeCount(), 3);
    QCOMPARE(Deliveries(spy).last().natural_size, SizeOf(1));
  }

  void GrowingWhileQueuedDecodesOnceAtTheNewSize() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    {
      PoolGate gate(loader.service);
      loader.client.Request(0, PathOf(0), QSize(30, 20));
      loader.client.Request(0, PathOf(0), QSize(90, 60));
    }
    QTRY_COMPARE(spy.count(), 1);
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(loader.service.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).first().image.size(), QSize(90, 60));
  }

  void GrowingWhileRunningDecodesAgain() {
    Loader loader;
    loader.service.SetMaxThreads(1);
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, PathOf(0), QSize(30, 20));
    // Whether the first decode has started yet or not, the last answer fits the larger size, and
    // the smaller is decoded at most once.
    loader.client.Request(0, PathOf(0), QSize(90, 60));
    QTRY_VERIFY(!spy.isEmpty() && Deliveries(spy).last().image.size() == QSize(90, 60));
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QVERIFY(spy.count() <= 2);
    QCOMPARE(loader.service.DecodeCount(), spy.count());
  }

  void NeedsRedecode_data() {
    QTest::addColumn<QSize>("have");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same") << QSize(60, 40) << QSize(60, 40) << false;
    QTest::newRow("smaller") << QSize(60, 40) << QSize(59, 40) << false;
    QTest::newRow("wider") << QSize(60, 40) << QSize(61, 30) << true;
    QTest::newRow("taller") << QSize(60, 40) << QSize(20, 41) << true;
    QTest::newRow("nothing yet") << QSize() << QSize(20, 10) << true;
    QTest::newRow("empty target") << QSize() << QSize(0, 10) << false;
  }
  void NeedsRedecode() {
    QFETCH(QSize, have);
    QFETCH(QSize, target);
    QFETCH(bool, expected);
    QCOMPARE(DecodeClient::NeedsRedecode(have, target), expected);
  }

  void EmptyTargetAsksForNothing() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, PathOf(0), QSize(0, 40));
    loader.client.Request(1, PathOf(1), QSize(40, 30));
    QTRY_COMPARE(spy.count(), 1);
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(Cells(spy), QList<int>{1});
    QCOMPARE(loader.service.DecodeCount(), 1);
  }

  void CacheEvictsLeastRecentlyUsed() {
    Loader loader;
    const QSize target(32, 32);
    const int64_t one = 32 * 32 * 4;
    loader.service.SetMemoryBudget(2 * one);
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    for (int cell = 0; cell < 2; ++cell) {
      loader.client.Request(cell, PathOf(cell), target);
      QTRY_COMPARE(spy.count(), cell + 1);
    }
    QCOMPARE(loader.service.HeldBytes(), 2 * one);
    QVERIFY(loader.client.Cached(0).has_value());  // cell 0 is now the more recently used
    loader.client.Request(2, PathOf(2), target);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(loader.service.HeldBytes(), 2 * one);
    QVERIFY(loader.client.Cached(0).has_value());
    QVERIFY(!loader.client.Cached(1).has_value());
    QVERIFY(loader.client.Cached(2).has_value());

    // An evicted cell is decoded again when asked for.
    loader.client.Request(1, PathOf(1), target);
    QTRY_COMPARE(spy.count(), 4);
    QCOMPARE(loader.service.DecodeCount(), 4);

    // A smaller budget drops the oldest at once but keeps the newest even alone over the budget.
    loader.service.SetMemoryBudget(one / 2);
    QCOMPARE(loader.service.HeldBytes(), one);
    QVERIFY(loader.client.Cached(1).has_value());
    QVERIFY(!loader.client.Cached(0).has_value());
    QVERIFY(!loader.client.Cached(2).has_value());
  }

  void CacheIsKeyedByFile() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, PathOf(3), QSize(20, 20));
    QTRY_COMPARE(spy.count(), 1);
    loader.client.CancelAll();  // a new album shows another file at cell 0
    QVERIFY(!loader.client.Cached(0).has_value());
    loader.client.Request(0, PathOf(4), QSize(20, 20));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(loader.client.Cached(0)->natural_size, SizeOf(4));
    QCOMPARE(loader.client.Cached(0, PathOf(3))->natural_size, SizeOf(3));
    QCOMPARE(loader.service.DecodeCount(), 2);
  }

  void DestroyedWithWorkUnderWay() {
    QSignalSpy* spy = nullptr;
    {
      Loader loader;
      spy = new QSignalSpy(&loader.client, &DecodeClient::Ready);
      for (int i = 0; i < kFiles; ++i) loader.client.Request(i, PathOf(i), TargetOf(i), i);
    }
    // Results posted by the workers died with the loader.
    QCoreApplication::processEvents();
    QCOMPARE(spy->count(), 0);
    delete spy;
  }

  void ClientsKeepTheirOwnIds() {
    DecodeService service;
    DecodeClient sheet(service);
    DecodeClient covers(service);
    QSignalSpy sheet_spy(&sheet, &DecodeClient::Ready);
    QSignalSpy cover_spy(&covers, &DecodeClient::Ready);
    sheet.Request(0, PathOf(0), TargetOf(0));
    covers.Request(0, PathOf(1), QSize(20, 20));
    QTRY_COMPARE(sheet_spy.count(), 1);
    QTRY_COMPARE(cover_spy.count(), 1);
    QCOMPARE(Deliveries(sheet_spy).first().natural_size, SizeOf(0));
    QCOMPARE(Deliveries(cover_spy).first().natural_size, SizeOf(1));
    QCOMPARE(Deliveries(cover_spy).first().image.size(), QSize(20, 20));
    // Cancelling one client's work leaves the other's alone, and each keeps its own pictures.
    sheet.CancelAll();
    QCOMPARE(covers.Cached(0)->natural_size, SizeOf(1));
    QCOMPARE(sheet.Cached(0, PathOf(0))->natural_size, SizeOf(0));
    QVERIFY(!sheet.Cached(0, PathOf(1)).has_value());
    QCOMPARE(service.DecodeCount(), 2);
  }

  // All clients share one budget: a picture one client asks for pushes out another client's oldest,
  // and that client is told so that it lets go of its copy.
  void OneBudgetForAllClients() {
    DecodeService service;
    DecodeClient sheet(service);
    DecodeClient viewer(service);
    const QSize target(32, 32);
    const int64_t one = 32 * 32 * 4;
    service.SetMemoryBudget(2 * one);
    QSignalSpy ready(&sheet, &DecodeClient::Ready);
    QSignalSpy dropped(&sheet, &DecodeClient::Dropped);
    sheet.Request(0, PathOf(0), target);
    QTRY_COMPARE(ready.count(), 1);
    sheet.Request(1, PathOf(1), target);
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(service.HeldBytes(), 2 * one);

    QSignalSpy viewer_ready(&viewer, &DecodeClient::Ready);
    viewer.Request(0, PathOf(2), target, DecodeClient::kUrgent);
    QTRY_COMPARE(viewer_ready.count(), 1);
    QTRY_COMPARE(dropped.count(), 1);
    QCOMPARE(dropped.first().at(0).toInt(), 0);
    QCOMPARE(dropped.first().at(1).toString(), PathOf(0));
    QCOMPARE(service.HeldBytes(), 2 * one);
    QVERIFY(!sheet.Cached(0).has_value());
    QVERIFY(sheet.Cached(1).has_value());

    // Asked for again, the dropped picture is decoded again.
    sheet.Request(0, PathOf(0), target);
    QTRY_COMPARE(ready.count(), 3);
    QCOMPARE(service.DecodeCount(), 4);
    // A client that goes away takes its pictures with it.
    const int64_t before = service.HeldBytes();
    {
      DecodeClient passing(service);
      QSignalSpy spy(&passing, &DecodeClient::Ready);
      service.SetMemoryBudget(10 * one);
      passing.Request(0, PathOf(3), target);
      QTRY_COMPARE(spy.count(), 1);
      QCOMPARE(service.HeldBytes(), before + one);
    }
    QCOMPARE(service.HeldBytes(), before);
  }

  // What a client has in view stays, even over the budget: the others' pictures go first.
  void PicturesInViewAreKept() {
    DecodeService service;
    DecodeClient sheet(service);
    DecodeClient viewer(service);
    const QSize target(32, 32);
    const int64_t one = 32 * 32 * 4;
    service.SetMemoryBudget(2 * one);
    QSignalSpy sheet_ready(&sheet, &DecodeClient::Ready);
    QSignalSpy viewer_ready(&viewer, &DecodeClient::Ready);
    sheet.SetVisible(0, 1);
    for (int id = 0; id < 3; ++id) {
      sheet.Request(id, PathOf(id), target);
      QTRY_COMPARE(sheet_ready.count(), id + 1);
    }
    // Cell 2 is out of view and the newest: it stays; so do both cells in view.
    QCOMPARE(service.HeldBytes(), 3 * one);
    viewer.Request(0, PathOf(5), target);
    QTRY_COMPARE(viewer_ready.count(), 1);
    QVERIFY(sheet.Cached(0).has_value());
    QVERIFY(sheet.Cached(1).has_value());
    QVERIFY(!sheet.Cached(2).has_value());
    QVERIFY(viewer.Cached(0).has_value());
    // Scrolled away, they may go.
    sheet.SetVisible(5, 6);
    viewer.Request(1, PathOf(6), target);
    QTRY_COMPARE(viewer_ready.count(), 2);
    QCOMPARE(service.HeldBytes(), 2 * one);
    QVERIFY(!sheet.Cached(0).has_value());
    QVERIFY(!sheet.Cached(1).has_value());
  }

  // A picture nobody waits for any more stops part-way instead of running to its end.
  void CancelStopsARunningDecode_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("cancel outside a range") << "outside";
    QTest::newRow("cancel all") << "all";
    QTest::newRow("client destroyed") << "destroy";
  }
  void CancelStopsARunningDecode() {
    QFETCH(QString, how);
    DecodeService service;
    service.SetMaxThreads(1);
    auto client = std::make_unique<DecodeClient>(service);
    QSignalSpy spy(client.get(), &DecodeClient::Ready);
    client->RequestFullSize(7, big_);
    WaitForDecodeStart(service, 1);
    if (how == "cancel") client->Cancel(7);
    if (how == "outside") client->CancelOutside(0, 6);
    if (how == "all") client->CancelAll();
    if (how == "destroy") client.reset();
    service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(service.StoppedCount(), 1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(service.HeldBytes(), 0);
  }

  void CancelOutsideKeepsTheRange() {
    Loader loader;
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    {
      PoolGate gate(loader.service);
      for (int i = 0; i < 10; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
      loader.client.CancelOutside(3, 5);
    }
    QTRY_COMPARE(spy.count(), 3);
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(Cells(spy), (QList<int>{3, 4, 5}));
    QCOMPARE(loader.service.DecodeCount(), 3);
    QVERIFY(loader.client.Idle());
  }

  void FullSizeAndFacts() {
    Loader loader;
    QSignalSpy ready(&loader.client, &DecodeClient::Ready);
    QMap<int, FileFacts> facts;
    connect(&loader.client, &DecodeClient::FactsReady, this,
            [&facts](int id, const FileFacts& found) { facts.insert(id, found); });
    loader.client.RequestFullSize(1, PathOf(4));
    loader.client.AskFacts(2, PathOf(5));
    loader.client.AskFacts(3, dir_.filePath("damaged.jpg"));
    loader.client.AskFacts(4, dir_.filePath("missing.jpg"));
    QTRY_COMPARE(ready.count(), 1);
    QTRY_COMPARE(facts.size(), 3);
    QCOMPARE(Deliveries(ready).first().image.size(), SizeOf(4));
    QCOMPARE(Deliveries(ready).first().natural_size, SizeOf(4));
    QCOMPARE(facts[2].natural_size, SizeOf(5));
    QVERIFY(facts[2].exists);
    QCOMPARE(facts[2].bytes, QFileInfo(PathOf(5)).size());
    QVERIFY(!facts[2].failure.failed());
    QVERIFY(facts[3].exists);
    QCOMPARE(facts[3].failure.reason, PictureFailureReason::kDamaged);
    QVERIFY(!facts[4].exists);
    QCOMPARE(facts[4].failure.reason, PictureFailureReason::kMissing);
    // Facts decode nothing; the full picture is kept and counts against the budget.
    QCOMPARE(loader.service.DecodeCount(), 1);
    QCOMPARE(loader.service.HeldBytes(), Deliveries(ready).first().image.sizeInBytes());
    QCOMPARE(loader.client.Cached(1)->image.size(), SizeOf(4));
    QVERIFY(!loader.client.Cached(2).has_value());
    loader.client.RequestFullSize(1, PathOf(4));
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(loader.service.DecodeCount(), 1);
  }

  // Many pictures' facts come back together, in the order asked; CancelAll drops a batch not yet back.
  void FactsInABatch() {
    Loader loader;
    QList<IdFacts> answered;
    int batches = 0;
    connect(&loader.client, &DecodeClient::BatchFactsReady, this, [&](const QList<IdFacts>& pictures) {
      answered += pictures;
      ++batches;
    });
    loader.client.AskFactsBatch({{7, PathOf(1)}, {3, dir_.filePath("missing.jpg")}, {5, PathOf(2)}});
    QTRY_COMPARE(batches, 1);
    QCOMPARE(answered.size(), 3);
    QCOMPARE(answered[0].id, 7);
    QCOMPARE(answered[0].facts.natural_size, SizeOf(1));
    QCOMPARE(answered[1].id, 3);
    QCOMPARE(answered[1].facts.failure.reason, PictureFailureReason::kMissing);
    QCOMPARE(answered[2].facts.natural_size, SizeOf(2));

    PoolGate gate(loader.service);
    loader.client.AskFactsBatch({{1, PathOf(1)}});
    QVERIFY(!loader.client.Idle());
    loader.client.CancelAll();
    QVERIFY(loader.client.Idle());
    gate.Open();
    loader.service.WaitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(batches, 1);
  }

  // The service may go first (it is the program's, the sheet a window's): its clients stay safe to
  // use and to destroy, and what the service's death cancelled is never delivered.
  void ServiceDestroyedBeforeItsClients() {
    auto service = std::make_unique<DecodeService>();
    service->SetMaxThreads(1);
    DecodeClient client(*service);
    QSignalSpy spy(&client, &DecodeClient::Ready);
    client.RequestFullSize(0, big_);
    for (int i = 1; i < kFiles; ++i) client.Request(i, PathOf(i), TargetOf(i));
    WaitForDecodeStart(*service, 1);
    service.reset();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    client.Request(1, PathOf(1), TargetOf(1));
    client.CancelAll();
    QVERIFY(!client.Cached(1).has_value());
    QVERIFY(client.Idle());
  }

  // A client of the sheet's kind writes each thumbnail it decodes to the shared cache; a later
  // service (the next start of the program) shows it from there without decoding, and a file that
  // could not be decoded is not tried again. A client that does not use the cache leaves it alone.
  void SharedThumbnailCache() {
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.jpg"));
    {
      Loader plain;
      plain.service.SetThumbnailFolder(folder);
      QSignalSpy spy(&plain.client, &DecodeClient::Ready);
      plain.client.Request(0, PathOf(0), TargetOf(0));
      QTRY_COMPARE(spy.count(), 1);
      QVERIFY(!QFileInfo::exists(folder));
    }
    for (const int run : {1, 2}) {
      Loader loader;
      loader.service.SetThumbnailFolder(folder);
      loader.client.UseThumbnailCache(true);
      QSignalSpy spy(&loader.client, &DecodeClient::Ready);
      for (int i = 0; i < 4; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
      loader.client.Request(4, damaged, QSize(40, 30));
      QTRY_COMPARE(spy.count(), 5);
      for (const Delivery& delivery : Deliveries(spy)) {
        if (delivery.cell == 4) {
          QVERIFY(delivery.failed);
          continue;
        }
        QVERIFY(!delivery.failed);
        QCOMPARE(delivery.image.size(), TargetOf(delivery.cell));
        const QColor middle =
            delivery.image.pixelColor(delivery.image.width() / 2, delivery.image.height() / 2);
        const QColor expected = ColourOf(delivery.cell);
        QVERIFY(qAbs(middle.red() - expected.red()) < 12 && qAbs(middle.green() - expected.green()) < 12 &&
                qAbs(middle.blue() - expected.blue()) < 12);
      }
      if (run == 1) {
        // Written once no decode waits.
        QTRY_COMPARE(loader.service.PendingCacheWrites(), 0);
        QCOMPARE(loader.service.DecodeCount(), 5);
        QCOMPARE(loader.service.CacheHitCount(), 0);
        QCOMPARE(QDir(folder + QStringLiteral("/normal")).entryList(QDir::Files).size(), 4);
        QCOMPARE(QDir(folder + QStringLiteral("/fail/kadrion-3.0")).entryList(QDir::Files).size(), 1);
      } else {
        QCOMPARE(loader.service.DecodeCount(), 0);
        QCOMPARE(loader.service.CacheHitCount(), 5);
      }
    }
  }

  // An album whose thumbnails are all cached reads each from the cache once: its facts, then its
  // cell, more pictures than any count of decoded thumbnails one would keep in memory.
  void OneReadOfTheCacheAPicture() {
    constexpr int kPictures = 400;
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    const ThumbnailCache cache(folder);
    QTemporaryDir album;
    QImage picture(160, 120, QImage::Format_RGB32);
    QList<QPair<int, QString>> pictures;
    for (int i = 0; i < kPictures; ++i) {
      const QString path = album.filePath(QStringLiteral("%1.jpg").arg(i));
      picture.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
      QVERIFY(test::WriteFile(path, test::EncodeJpeg(picture)));
      QVERIFY(cache.Store(*ThumbnailCache::SourceOf(path), picture, picture.size(), 0));
      pictures.append({i, path});
    }
    Loader loader;
    loader.service.SetThumbnailFolder(folder);
    loader.client.UseThumbnailCache(true);
    QList<IdFacts> answered;
    connect(&loader.client, &DecodeClient::BatchFactsReady, this,
            [&answered](const QList<IdFacts>& found) { answered += found; });
    loader.client.AskFactsBatch(pictures);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), kPictures, 60'000);
    QSignalSpy ready(&loader.client, &DecodeClient::Ready);
    for (const auto& [id, path] : pictures) loader.client.Request(id, path, QSize(120, 90));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), kPictures, 60'000);
    QCOMPARE(loader.service.DecodeCount(), 0);
    QCOMPARE(loader.service.CacheHitCount(), 2 * kPictures);
    QCOMPARE(loader.service.CacheReadCount(), kPictures);
    for (const IdFacts& found : answered) QCOMPARE(found.facts.natural_size, picture.size());
    for (const Delivery& delivery : Deliveries(ready)) {
      QCOMPARE(delivery.image.size(), QSize(120, 90));
      const QColor expected = QColor::fromHsv(delivery.cell * 7 % 360, 200, 200);
      const QColor middle = delivery.image.pixelColor(60, 45);
      QVERIFY(qAbs(middle.red() - expected.red()) < 16 && qAbs(middle.green() - expected.green()) < 16 &&
              qAbs(middle.blue() - expected.blue()) < 16);
    }
  }

  // A client that uses the thumbnail cache takes a picture's facts from a valid thumbnail that names
  // its size, without reading the file: here the file's bytes were spoiled behind the cache's back
  // (same size, same time), so only a look at the file itself finds it damaged.
  void FactsFromTheThumbnailCache_data() {
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("use_cache");
    QTest::addColumn<bool>("thumbnail_names_size");
    QTest::addColumn<bool>("from_cache");
    QTest::newRow("thumbnail names the size") << false << true << true << true;
    QTest::newRow("client without the cache") << false << false << true << false;
    QTest::newRow("thumbnail names no size") << false << true << false << false;
    QTest::newRow("batch: thumbnail names the size") << true << true << true << true;
    QTest::newRow("batch: client without the cache") << true << false << true << false;
    QTest::newRow("batch: thumbnail names no size") << true << true << false << false;
  }
  void FactsFromTheThumbnailCache() {
    QFETCH(bool, batch);
    QFETCH(bool, use_cache);
    QFETCH(bool, thumbnail_names_size);
    QFETCH(bool, from_cache);
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    const QString path = dir_.filePath(QStringLiteral("spoiled.jpg"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    QVERIFY(picture.save(path, "JPG"));
    const std::optional<ThumbnailCache::Source> source = ThumbnailCache::SourceOf(path);
    QVERIFY(source);
    const ThumbnailCache cache(folder);
    QVERIFY(cache.Store(*source, picture, picture.size(), 0));
    if (!thumbnail_names_size) {
      // Another program's thumbnail that says nothing of the picture's size.
      const QString entry = cache.PathOf(source->uri, 0);
      QImage thumbnail(entry);
      thumbnail.setText(QStringLiteral("Thumb::Image::Width"), QString());
      thumbnail.setText(QStringLiteral("Thumb::Image::Height"), QString());
      QVERIFY(thumbnail.save(entry, "PNG"));
    }
    {
      QFile file(path);
      const QDateTime written = QFileInfo(path).lastModified();
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.write(QByteArray(static_cast<int>(source->size), 'x')) == source->size);
      QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    Loader loader;
    loader.service.SetThumbnailFolder(folder);
    loader.client.UseThumbnailCache(use_cache);
    FileFacts facts;
    int answers = 0;
    connect(&loader.client, &DecodeClient::FactsReady, this, [&](int, const FileFacts& found) {
      facts = found;
      ++answers;
    });
    connect(&loader.client, &DecodeClient::BatchFactsReady, this, [&](const QList<IdFacts>& found) {
      if (found.size() == 1) facts = found.first().facts;
      ++answers;
    });
    if (batch) {
      loader.client.AskFactsBatch({{0, path}});
    } else {
      loader.client.AskFacts(0, path);
    }
    QTRY_COMPARE(answers, 1);
    QVERIFY(facts.exists);
    QCOMPARE(facts.bytes, source->size);
    if (from_cache) {
      QVERIFY(!facts.failure.failed());
      QCOMPARE(facts.natural_size, QSize(300, 200));
      QCOMPARE(loader.service.CacheHitCount(), 1);
    } else {
      QCOMPARE(facts.failure.reason, PictureFailureReason::kDamaged);
      QCOMPARE(loader.service.CacheHitCount(), 0);
    }
  }

  // The caller may name the decoder of a file whose name says nothing of it (the default cover
  // "Obl.dat" is a JPEG); by its name alone it is of no type the program reads.
  void DecoderGivenByTheCaller() {
    const QString path = dir_.filePath(QStringLiteral("Obl.dat"));
    QVERIFY(QFile::copy(PathOf(0), path));
    Loader loader;
    QMap<int, FileFacts> facts;
    connect(&loader.client, &DecodeClient::FactsReady, this,
            [&facts](int id, const FileFacts& found) { facts.insert(id, found); });
    QSignalSpy ready(&loader.client, &DecodeClient::Ready);
    loader.client.AskFacts(0, path);
    loader.client.AskFacts(1, path, PictureKind::kJpeg);
    loader.client.Request(2, path, QSize(40, 30));
    loader.client.Request(3, path, PictureKind::kJpeg, QSize(40, 30));
    QTRY_COMPARE(facts.size(), 2);
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(facts[0].failure.reason, PictureFailureReason::kUnknownType);
    QCOMPARE(facts[1].natural_size, SizeOf(0));
    for (const Delivery& delivery : Deliveries(ready)) {
      QCOMPARE(delivery.failed, delivery.cell == 2);
      if (delivery.cell == 3) QCOMPARE(delivery.image.size(), QSize(40, 30));
    }
  }

  // A cell larger than the x-large flavour is decoded at its own size, not grown for the cache: a
  // large original writes no thumbnail it would have to enlarge, a small one writes its whole picture.
  void LargeCellsDecodeAtTheirOwnSize() {
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    QImage big(2400, 1800, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QVERIFY(big.save(dir_.filePath(QStringLiteral("big.jpg")), "JPG"));
    QVERIFY(big.scaled(560, 420).save(dir_.filePath(QStringLiteral("small.jpg")), "JPG"));
    Loader loader;
    loader.service.SetThumbnailFolder(folder);
    loader.client.UseThumbnailCache(true);
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, dir_.filePath(QStringLiteral("big.jpg")), QSize(600, 450));
    loader.client.Request(1, dir_.filePath(QStringLiteral("small.jpg")), QSize(600, 450));
    QTRY_COMPARE(spy.count(), 2);
    for (const Delivery& delivery : Deliveries(spy)) QCOMPARE(delivery.image.size(), QSize(600, 450));
    QTRY_COMPARE(loader.service.PendingCacheWrites(), 0);
    const QStringList written = QDir(folder + QStringLiteral("/xx-large")).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    QImage thumbnail(folder + QStringLiteral("/xx-large/") + written.first());
    QCOMPARE(thumbnail.size(), QSize(560, 420));
  }

  // A camera photo's preview as large as the cell shows it even where the cache's thumbnail would
  // want a larger decode (a cell just over the normal flavour's 128 pixels): the head of the file
  // instead of all of it. The thumbnail written then is the largest flavour the preview covers. A cell
  // larger than the preview is decoded from the photo and writes its own flavour.
  void CameraPreviewServesACellAsLargeAsIt_data() {
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<QString>("flavor");
    QTest::newRow("cell within the preview") << QSize(136, 102) << QColor(Qt::darkMagenta) << "normal";
    QTest::newRow("cell larger than the preview") << QSize(200, 150) << QColor(Qt::darkGreen) << "large";
  }
  void CameraPreviewServesACellAsLargeAsIt() {
    QFETCH(QSize, cell);
    QFETCH(QColor, shown);
    QFETCH(QString, flavor);
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::darkMagenta);
    const QString path = dir_.filePath(QStringLiteral("camera.jpg"));
    QVERIFY(test::WriteFile(
        path,
        test::WithApp1(test::EncodeJpeg(photo), test::ExifBlockWithThumbnail(1, test::EncodeJpeg(preview)))));
    Loader loader;
    loader.service.SetThumbnailFolder(folder);
    loader.client.UseThumbnailCache(true);
    QSignalSpy spy(&loader.client, &DecodeClient::Ready);
    loader.client.Request(0, path, cell);
    QTRY_COMPARE(spy.count(), 1);
    const Delivery delivery = Deliveries(spy).first();
    QCOMPARE(delivery.image.size(), cell);
    QCOMPARE(delivery.natural_size, QSize(1600, 1200));
    const QColor centre = delivery.image.pixelColor(cell.width() / 2, cell.height() / 2);
    QVERIFY2(std::abs(centre.red() - shown.red()) < 16 && std::abs(centre.green() - shown.green()) < 16 &&
                 std::abs(centre.blue() - shown.blue()) < 16,
             qPrintable(centre.name()));
    QTRY_COMPARE(loader.service.PendingCacheWrites(), 0);
    QCOMPARE(QDir(folder + '/' + flavor).entryList(QDir::Files).size(), 1);
  }

  // A cache that cannot be written (its folder is a file, or the disk is full) changes nothing the
  // user sees: every picture is decoded as without a cache, and nothing is reported.
  void UnwritableThumbnailCache() {
    QTemporaryDir cache_home;
    const QString folder = cache_home.filePath(QStringLiteral("thumbnails"));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const int run : {1, 2}) {
      Loader loader;
      loader.service.SetThumbnailFolder(folder);
      loader.client.UseThumbnailCache(true);
      QSignalSpy spy(&loader.client, &DecodeClient::Ready);
      for (int i = 0; i < 3; ++i) loader.client.Request(i, PathOf(i), TargetOf(i));
      QTRY_COMPARE(spy.count(), 3);
      for (const Delivery& delivery : Deliveries(spy)) {
        QVERIFY(!delivery.failed);
        QCOMPARE(delivery.image.size(), TargetOf(delivery.cell));
      }
      QCOMPARE(loader.service.DecodeCount(), 3);
      QCOMPARE(loader.service.CacheHitCount(), 0);
      QVERIFY2(QFileInfo(folder).isFile(), qPrintable(QString::number(run)));
    }
  }

 private:
  static constexpr int kFiles = 40;

  static QSize SizeOf(int i) {
    return i % 2 == 0 ? QSize(160 + 8 * i, 120 + 3 * i) : QSize(90 + i, 200 + 5 * i);
  }
  // Fits the picture into a 64 x 48 rectangle, as a cell does.
  static QSize TargetOf(int i) { return SizeOf(i).scaled(64, 48, Qt::KeepAspectRatio); }
  static QColor ColourOf(int i) { return QColor::fromHsv((i * 37) % 360, 200, 220); }
  QString PathOf(int i) const { return dir_.filePath(QStringLiteral("p%1.jpg").arg(i)); }

  // Spins (without the event loop's delays) until `count` decodes have started.
  static void WaitForDecodeStart(const DecodeService& service, int count) {
    QElapsedTimer timer;
    timer.start();
    while (service.DecodeCount() < count && timer.elapsed() < 10000) QThread::yieldCurrentThread();
    QVERIFY(service.DecodeCount() >= count);
  }

  QTemporaryDir dir_;
  QString big_;
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::DecodeServiceTest)
#include "decode_service_test.moc"
