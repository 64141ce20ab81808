/*
 * Drives MemoryCache through scripted table rows and three small scenarios. Each row replays
 * stores, touches and budget changes against a cache whose budget is a whole number of 64-byte
 * pictures and whose pin test reads the row's pinned ids. It then compares the keys those calls
 * returned as dropped, in their order, with what the cache still holds and its byte total. The
 * other slots show that client, path and the full-size flag each keep entries apart, and that
 * forgetting works one client at a time.
 */
#include "picture/memory_cache.h"

#include <QTest>

namespace kadrion {

namespace {

// Equal id and client give equal keys, since the path is built from the id and full_size is false.
PictureKey Key(int id, uint64_t client = 1) {
  return {client, id, QStringLiteral("/p/%1.jpg").arg(id), false};
}

// A picture of 4 x 4 pixels: 64 bytes.
DecodedPicture Picture() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  return {image, QSize(4, 4), false};
}
// Bytes of one Picture(): 4 x 4 pixels at 4 bytes each; budgets and HeldBytes are counted in
// these.
constexpr int64_t kOne = 64;

}  // namespace

// A script of operations on the cache: "s3" stores id 3, "t3" touches it, "b2" sets the budget to
// two pictures; the ids in `pinned` stay whatever the budget.
class MemoryCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void KeepsToTheBudget_data() {
    QTest::addColumn<int>("budget");
    QTest::addColumn<QList<int>>("pinned");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QList<int>>("dropped");  // in the order they went

    QTest::newRow("within the budget")
        << 3 << QList<int>{} << QStringList{"s1", "s2", "s3"} << QList<int>{1, 2, 3} << QList<int>{};
    QTest::newRow("the least recently stored goes")
        << 2 << QList<int>{} << QStringList{"s1", "s2", "s3"} << QList<int>{2, 3} << QList<int>{1};
    QTest::newRow("a touch makes it recent")
        << 2 << QList<int>{} << QStringList{"s1", "s2", "t1", "s3"} << QList<int>{1, 3} << QList<int>{2};
    QTest::newRow("storing again makes it recent")
        << 2 << QList<int>{} << QStringList{"s1", "s2", "s1", "s3"} << QList<int>{1, 3} << QList<int>{2};
    QTest::newRow("pinned pictures stay") << 2 << QList<int>{1, 2} << QStringList{"s1", "s2", "s3", "s4"}
                                          << QList<int>{1, 2, 4} << QList<int>{3};
    // Budget 0: storing 2 drops 1, yet 2 stays although it alone is over the budget.
    QTest::newRow("the newest stays alone over the budget")
        << 0 << QList<int>{} << QStringList{"s1", "s2"} << QList<int>{2} << QList<int>{1};
    QTest::newRow("a smaller budget drops the oldest first")
        << 4 << QList<int>{} << QStringList{"s1", "s2", "s3", "s4", "b1"} << QList<int>{4}
        << QList<int>{1, 2, 3};
    // Dropping 1 leaves the pinned 2 and the newest 3, one picture over the new budget, as in the
    // zero-budget row.
    QTest::newRow("a smaller budget keeps the pinned")
        << 4 << QList<int>{2} << QStringList{"s1", "s2", "s3", "b1"} << QList<int>{2, 3} << QList<int>{1};
  }

  void KeepsToTheBudget() {
    QFETCH(int, budget);
    QFETCH(QList<int>, pinned);
    QFETCH(QStringList, script);
    QFETCH(QList<int>, kept);
    QFETCH(QList<int>, dropped);
    MemoryCache cache(budget * kOne, [&pinned](const PictureKey& key) { return pinned.contains(key.id); });
    QList<int> gone;
    // Collects ids in the order Store and SetBudget report them, so the comparison with dropped
    // checks their order too.
    const auto note = [&gone](const std::vector<PictureKey>& keys) {
      for (const PictureKey& key : keys) gone.append(key.id);
    };
    for (const QString& step : script) {
      // The id follows the letter: "s12" gives 12.
      const int n = step.mid(1).toInt();
      if (step[0] == 's') note(cache.Store(Key(n), Picture()));
      if (step[0] == 't') QVERIFY(cache.Touch(Key(n)).has_value());
      if (step[0] == 'b') note(cache.SetBudget(n * kOne));
    }
    QCOMPARE(gone, dropped);
    // Ids 0 to 9 cover every id the rows use, so this checks both what stays and what went.
    for (int id = 0; id < 10; ++id) QCOMPARE(cache.Holds(Key(id)), kept.contains(id));
    QCOMPARE(cache.HeldBytes(), kept.size() * kOne);
  }

  // Each client's pictures, and each file at an id, are kept apart.
  void KeysAreWholeKeys() {
    MemoryCache cache(100 * kOne);
    cache.Store(Key(1, 1), Picture());
    QVERIFY(!cache.Holds(Key(1, 2)));
    PictureKey other_file = Key(1, 1);
    other_file.path = QStringLiteral("/p/other.jpg");
    QVERIFY(!cache.Holds(other_file));
    PictureKey full = Key(1, 1);
    full.full_size = true;
    QVERIFY(!cache.Holds(full));
    QVERIFY(cache.Holds(Key(1, 1)));
  }

  void ForgetsOneClientsFailures() {
    MemoryCache cache(100 * kOne);
    cache.Store(Key(1, 1), Picture());
    cache.Store(Key(2, 1), DecodedPicture{QImage(), QSize(), true});
    cache.Store(Key(3, 2), DecodedPicture{QImage(), QSize(), true});
    // Forget(1, true) drops only client 1's failure entry; its picture and client 2's failure
    // stay.
    cache.Forget(1, true);
    QVERIFY(cache.Holds(Key(1, 1)));
    QVERIFY(!cache.Holds(Key(2, 1)));
    QVERIFY(cache.Holds(Key(3, 2)));
    cache.Forget(1, false);
    QVERIFY(!cache.Holds(Key(1, 1)));
    QCOMPARE(cache.Count(), size_t{1});
    // Clear returns the keys it removed: only client 2's failure was left.
    QCOMPARE(cache.Clear().size(), size_t{1});
    QCOMPARE(cache.HeldBytes(), 0);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::MemoryCacheTest)
#include "memory_cache_test.moc"
