#include "picture/thumbnail_loader.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRunnable>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace kadrion {
namespace {

// Holds the loader's single thread busy until released, so that everything asked for meanwhile is
// queued and the order the pool picks is the only thing that decides what runs next.
class Gate {
 public:
  explicit Gate(ThumbnailLoader& loader) {
    loader.SetMaxThreads(1);
    loader.Pool().start(QRunnable::create([this] {
      started_.release();
      open_.acquire();
    }));
    started_.acquire();
  }
  ~Gate() { Open(); }
  void Open() {
    if (!opened_) open_.release();
    opened_ = true;
  }

 private:
  QSemaphore started_;
  QSemaphore open_;
  bool opened_ = false;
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

QList<int> Cells(const QSignalSpy& spy) {
  QList<int> cells;
  for (const Delivery& delivery : Deliveries(spy)) cells.append(delivery.cell);
  return cells;
}

}  // namespace

class ThumbnailLoaderTest : public QObject {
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
    QFile damaged(dir_.filePath("damaged.jpg"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A JPEG start marker and an APP0 marker followed by text: no frame header, no tables.
    const char bytes[] = "\xFF\xD8\xFF\xE0 this is no picture";
    QVERIFY(damaged.write(bytes, sizeof bytes - 1) == qint64(sizeof bytes - 1));
  }

  void DeliversEveryCellAtTheAskedSize() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    for (int i = 0; i < kFiles; ++i) loader.Request(i, PathOf(i), TargetOf(i), i % 3);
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
      const std::optional<Thumbnail> cached = loader.Cached(delivery.cell);
      QVERIFY(cached.has_value());
      QCOMPARE(cached->image.size(), TargetOf(delivery.cell));
    }
    QCOMPARE(loader.DecodeCount(), kFiles);
  }

  void ReportsFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("damaged header") << "damaged.jpg";
    QTest::newRow("missing file") << "missing.jpg";
    QTest::newRow("unknown type") << "notes.txt";
  }
  void ReportsFailure() {
    QFETCH(QString, name);
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.Request(5, dir_.filePath(name), QSize(40, 30));
    QTRY_COMPARE(spy.count(), 1);
    const Delivery delivery = Deliveries(spy).first();
    QCOMPARE(delivery.cell, 5);
    QVERIFY(delivery.failed);
    QVERIFY(delivery.image.isNull());
    QVERIFY(!delivery.natural_size.isValid());
    // A second request is answered from what is known, without trying the file again.
    loader.Request(5, dir_.filePath(name), QSize(80, 60));
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(Deliveries(spy).last().failed);
    QCOMPARE(loader.DecodeCount(), 1);
    // Shown anew (another album, or the same one again), the file is tried again.
    loader.CancelAll();
    loader.Request(5, dir_.filePath(name), QSize(80, 60));
    QTRY_COMPARE(spy.count(), 3);
    QVERIFY(Deliveries(spy).last().failed);
    QCOMPARE(loader.DecodeCount(), 2);
  }

  void CancelledCellsAreNotDelivered() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    {
      Gate gate(loader);
      for (int i = 0; i < 10; ++i) loader.Request(i, PathOf(i), TargetOf(i));
      loader.Cancel(3);
      loader.Cancel(7);
      loader.Cancel(42);  // never asked for: nothing happens
    }
    QTRY_COMPARE(spy.count(), 8);
    loader.Pool().waitForDone();
    QCoreApplication::processEvents();
    QList<int> cells = Cells(spy);
    std::sort(cells.begin(), cells.end());
    QCOMPARE(cells, (QList<int>{0, 1, 2, 4, 5, 6, 8, 9}));
    // Taken back from the queue before they ran.
    QCOMPARE(loader.DecodeCount(), 8);
  }

  void CancelAllDropsQueuedAndRunningWork() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    for (int i = 0; i < kFiles; ++i) loader.Request(i, PathOf(i), TargetOf(i));
    loader.Pool().waitForDone();  // every result is now posted, none yet delivered
    loader.CancelAll();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!loader.Cached(0).has_value());  // the cells no longer show a known file

    // Queued work is dropped before it costs a decode.
    const int decodes = loader.DecodeCount();
    {
      Gate gate(loader);
      for (int i = 0; i < kFiles; ++i) loader.Request(i, PathOf(i), QSize(7, 7));
      loader.CancelAll();
    }
    loader.Pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(loader.DecodeCount(), decodes);

    // The next album's cells come through.
    loader.Request(1, PathOf(2), TargetOf(2));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(Deliveries(spy).first().cell, 1);
    QCOMPARE(Deliveries(spy).first().natural_size, SizeOf(2));
  }

  void CachedAnswerIsDroppedByCancel() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.Request(0, PathOf(0), TargetOf(0));
    QTRY_COMPARE(spy.count(), 1);
    loader.Request(0, PathOf(0), TargetOf(0));  // answered from the cache, after Request returns
    QCOMPARE(spy.count(), 1);
    loader.Cancel(0);
    loader.Request(1, PathOf(1), TargetOf(1));
    QTRY_COMPARE(spy.count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(Cells(spy), (QList<int>{0, 1}));
    QCOMPARE(loader.DecodeCount(), 2);
  }

  void HigherPriorityRunsFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("request with a higher priority") << "request";
    QTest::newRow("same cell asked again with a higher priority") << "rerequest";
    QTest::newRow("cell scrolled into view") << "visible";
  }
  void HigherPriorityRunsFirst() {
    QFETCH(QString, how);
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    {
      Gate gate(loader);
      for (int i = 0; i < 10; ++i) loader.Request(i, PathOf(i), TargetOf(i), 0);
      if (how == "request") {
        loader.Request(10, PathOf(10), TargetOf(10), 5);
      } else if (how == "rerequest") {
        loader.Request(10, PathOf(10), TargetOf(10), 0);
        loader.Request(10, PathOf(10), TargetOf(10), 5);
      } else {
        loader.Request(10, PathOf(10), TargetOf(10), 0);
        loader.SetVisibleCells(10, 12);
      }
    }
    QTRY_COMPARE(spy.count(), 11);
    const QList<int> cells = Cells(spy);
    QCOMPARE(cells.first(), 10);
    // The rest keep the order they were asked in.
    QCOMPARE(cells.mid(1), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(loader.DecodeCount(), 11);
  }

  void CellsLeavingTheViewGiveWay() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.SetVisibleCells(0, 2);
    {
      Gate gate(loader);
      for (int i = 5; i >= 0; --i) loader.Request(i, PathOf(i), TargetOf(i), 0);
      loader.SetVisibleCells(4, 5);  // scrolled down before anything ran
    }
    QTRY_COMPARE(spy.count(), 6);
    // Those that left the view fall back among the other unseen cells, in the order they were asked for.
    QCOMPARE(Cells(spy), (QList<int>{5, 4, 3, 2, 1, 0}));
  }

  void NoDecodeIsRepeated() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    const QSize target(60, 40);
    loader.Request(0, PathOf(0), target);
    loader.Request(0, PathOf(0), target);         // same size while in flight
    loader.Request(0, PathOf(0), QSize(30, 20));  // smaller while in flight
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(loader.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).first().image.size(), target);

    loader.Request(0, PathOf(0), QSize(45, 30));  // smaller than the cached image
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(loader.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).last().image.size(), target);

    loader.Request(0, PathOf(0), QSize(90, 60));  // the cell grew: the image would be blurred
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(loader.DecodeCount(), 2);
    QCOMPARE(Deliveries(spy).last().image.size(), QSize(90, 60));

    loader.Request(0, PathOf(1), QSize(90, 60));  // another file at the same place
    QTRY_COMPARE(spy.count(), 4);
    QCOMPARE(loader.DecodeCount(), 3);
    QCOMPARE(Deliveries(spy).last().natural_size, SizeOf(1));
  }

  void GrowingWhileQueuedDecodesOnceAtTheNewSize() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    {
      Gate gate(loader);
      loader.Request(0, PathOf(0), QSize(30, 20));
      loader.Request(0, PathOf(0), QSize(90, 60));
    }
    QTRY_COMPARE(spy.count(), 1);
    loader.Pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(loader.DecodeCount(), 1);
    QCOMPARE(Deliveries(spy).first().image.size(), QSize(90, 60));
  }

  void GrowingWhileRunningDecodesAgain() {
    ThumbnailLoader loader;
    loader.SetMaxThreads(1);
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.Request(0, PathOf(0), QSize(30, 20));
    // Whether the first decode has started yet or not, the last answer fits the larger size, and
    // the smaller is decoded at most once.
    loader.Request(0, PathOf(0), QSize(90, 60));
    QTRY_VERIFY(!spy.isEmpty() && Deliveries(spy).last().image.size() == QSize(90, 60));
    loader.Pool().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(spy.count() <= 2);
    QCOMPARE(loader.DecodeCount(), spy.count());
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
    QCOMPARE(ThumbnailLoader::NeedsRedecode(have, target), expected);
  }

  void EmptyTargetAsksForNothing() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.Request(0, PathOf(0), QSize(0, 40));
    loader.Request(1, PathOf(1), QSize(40, 30));
    QTRY_COMPARE(spy.count(), 1);
    loader.Pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(Cells(spy), QList<int>{1});
    QCOMPARE(loader.DecodeCount(), 1);
  }

  void CacheEvictsLeastRecentlyUsed() {
    ThumbnailLoader loader;
    const QSize target(32, 32);
    const int64_t one = 32 * 32 * 4;
    loader.SetCacheBudget(2 * one);
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    for (int cell = 0; cell < 2; ++cell) {
      loader.Request(cell, PathOf(cell), target);
      QTRY_COMPARE(spy.count(), cell + 1);
    }
    QCOMPARE(loader.CachedBytes(), 2 * one);
    QVERIFY(loader.Cached(0).has_value());  // cell 0 is now the more recently used
    loader.Request(2, PathOf(2), target);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(loader.CachedBytes(), 2 * one);
    QVERIFY(loader.Cached(0).has_value());
    QVERIFY(!loader.Cached(1).has_value());
    QVERIFY(loader.Cached(2).has_value());

    // An evicted cell is decoded again when asked for.
    loader.Request(1, PathOf(1), target);
    QTRY_COMPARE(spy.count(), 4);
    QCOMPARE(loader.DecodeCount(), 4);

    // A smaller budget drops the oldest at once but keeps the newest even alone over the budget.
    loader.SetCacheBudget(one / 2);
    QCOMPARE(loader.CachedBytes(), one);
    QVERIFY(loader.Cached(1).has_value());
    QVERIFY(!loader.Cached(0).has_value());
    QVERIFY(!loader.Cached(2).has_value());
  }

  void CacheIsKeyedByFile() {
    ThumbnailLoader loader;
    QSignalSpy spy(&loader, &ThumbnailLoader::ThumbnailReady);
    loader.Request(0, PathOf(3), QSize(20, 20));
    QTRY_COMPARE(spy.count(), 1);
    loader.CancelAll();  // a new album shows another file at cell 0
    QVERIFY(!loader.Cached(0).has_value());
    loader.Request(0, PathOf(4), QSize(20, 20));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(loader.Cached(0)->natural_size, SizeOf(4));
    QCOMPARE(loader.Cached(0, PathOf(3))->natural_size, SizeOf(3));
    QCOMPARE(loader.DecodeCount(), 2);
  }

  void DestroyedWithWorkUnderWay() {
    QSignalSpy* spy = nullptr;
    {
      ThumbnailLoader loader;
      spy = new QSignalSpy(&loader, &ThumbnailLoader::ThumbnailReady);
      for (int i = 0; i < kFiles; ++i) loader.Request(i, PathOf(i), TargetOf(i), i);
    }
    // Results posted by the workers died with the loader.
    QCoreApplication::processEvents();
    QCOMPARE(spy->count(), 0);
    delete spy;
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

  QTemporaryDir dir_;
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::ThumbnailLoaderTest)
#include "thumbnail_loader_test.moc"
