#include "picture/work_pool.h"

#include <QList>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>

namespace kadrion {
namespace {

// Runs `body`; the pool's one thread is held in it until `open` is released.
class FnTask : public WorkPool::Task {
 public:
  explicit FnTask(std::function<void()> body) : body_(std::move(body)) {}
  std::function<void()> Run() override {
    body_();
    return {};
  }

 private:
  std::function<void()> body_;
};

// The order tasks ran in, by their names.
struct Log {
  std::mutex mutex;
  QList<int> ran;
  void Add(int name) {
    const std::lock_guard<std::mutex> lock(mutex);
    ran.append(name);
  }
  QList<int> Ran() {
    const std::lock_guard<std::mutex> lock(mutex);
    return ran;
  }
};

// Holds the pool's threads busy until Open, so that what is queued meanwhile waits.
struct Gate {
  std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>();
  std::shared_ptr<QSemaphore> open = std::make_shared<QSemaphore>();
  explicit Gate(WorkPool& pool) {
    pool.Threads().start([started = started, open = open] {
      started->release();
      open->acquire();
    });
    started->acquire();
  }
  void Open() { open->release(); }
};

}  // namespace

class WorkPoolTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row queues tasks named 0..n-1 at the priorities given, then reorders one (-1: none) to a new
  // priority and takes one back (-1: none); the rest run the highest priority first, the first queued
  // first among equals.
  void RunsByPriority_data() {
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("moved_to");
    QTest::addColumn<int>("taken");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("first asked first") << QList<int>{5, 5, 5} << -1 << 0 << -1 << QList<int>{0, 1, 2};
    QTest::newRow("highest first") << QList<int>{1, 9, 5} << -1 << 0 << -1 << QList<int>{1, 2, 0};
    QTest::newRow("negative below zero") << QList<int>{-3, 0, -1} << -1 << 0 << -1 << QList<int>{1, 2, 0};
    QTest::newRow("moved up") << QList<int>{5, 5, 5} << 2 << 6 << -1 << QList<int>{2, 0, 1};
    QTest::newRow("moved down") << QList<int>{5, 5, 5} << 0 << 1 << -1 << QList<int>{1, 2, 0};
    QTest::newRow("moved keeps its place among equals")
        << QList<int>{1, 5, 1} << 0 << 5 << -1 << QList<int>{0, 1, 2};
    QTest::newRow("taken back") << QList<int>{5, 5, 5} << -1 << 0 << 1 << QList<int>{0, 2};
  }
  void RunsByPriority() {
    QFETCH(QList<int>, priorities);
    QFETCH(int, moved);
    QFETCH(int, moved_to);
    QFETCH(int, taken);
    QFETCH(QList<int>, order);
    auto given_up = std::make_shared<GivenUpThreads>();
    WorkPool pool(1, given_up);
    Gate gate(pool);
    Log log;
    QList<std::shared_ptr<TaskControl>> controls;
    for (qsizetype i = 0; i < priorities.size(); ++i) {
      controls.append(std::make_shared<TaskControl>(given_up));
      pool.Start(controls.last(), std::make_unique<FnTask>([&log, i] { log.Add(static_cast<int>(i)); }),
                 priorities[i]);
    }
    if (moved >= 0) QVERIFY(pool.Reorder(*controls[moved], moved_to));
    if (taken >= 0) {
      QVERIFY(pool.Take(*controls[taken]) != nullptr);
      QVERIFY(pool.Take(*controls[taken]) == nullptr);
      QVERIFY(!pool.Reorder(*controls[taken], 1));
    }
    QVERIFY(pool.Busy());
    gate.Open();
    QVERIFY(pool.WaitForDone(30000));
    QCOMPARE(log.Ran(), order);
    QVERIFY(!pool.Busy());
  }

  // A task that waits on something that does not come (a hung disk) gives its thread up when it is
  // cancelled or found stuck, so that what is queued behind it runs; never more threads than the cap.
  void StuckTaskGivesItsThreadUp_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("cancelled") << true << 4 << true;
    QTest::newRow("found stuck") << false << 4 << true;
    QTest::newRow("cancelled, no thread to spare") << true << 0 << false;
    // A task found stuck takes a thread only while fewer than half the cap are out.
    QTest::newRow("found stuck, cap of one") << false << 1 << false;
  }
  void StuckTaskGivesItsThreadUp() {
    QFETCH(bool, cancel);
    QFETCH(int, cap);
    QFETCH(bool, replaced);
    auto given_up = std::make_shared<GivenUpThreads>();
    given_up->cap.store(cap);
    WorkPool pool(1, given_up);
    auto hang = std::make_shared<QSemaphore>();
    auto hung = std::make_shared<QSemaphore>();
    auto stuck = std::make_shared<TaskControl>(given_up);
    pool.Start(stuck, std::make_unique<FnTask>([hang, hung] {
                 hung->release();
                 hang->acquire();
               }),
               1);
    hung->acquire();
    std::atomic<bool> behind{false};
    pool.Start(std::make_shared<TaskControl>(given_up),
               std::make_unique<FnTask>([&behind] { behind = true; }), 1);
    if (cancel) {
      stuck->Cancel();
    } else {
      pool.ReplaceStuck(SteadyMs(), 0);
    }
    if (replaced) {
      QTRY_VERIFY_WITH_TIMEOUT(behind.load(), 30000);
      QCOMPARE(given_up->out.load(), 1);
    } else {
      QTest::qWait(200);
      QVERIFY(!behind.load());
      QCOMPARE(given_up->out.load(), 0);
    }
    hang->release();
    QVERIFY(pool.WaitForDone(30000));
    QVERIFY(behind.load());
    // The thread comes back when the stuck task ends.
    QCOMPARE(given_up->out.load(), 0);
  }

  // Tasks at the user's floor (10) or above are the view's; the others wait for them on one thread.
  // Each row queues tasks at the priorities given in a pool of three threads; a view's task holds its
  // thread (or, `handed_on`, hands on a step to a second pool that does) until let go, the others hold
  // theirs to the end. `while_waiting` of the others start while the view's work is not done, all of
  // them once it is.
  void BeyondTheViewWaitsForTheView_data() {
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<bool>("handed_on");
    QTest::addColumn<int>("while_waiting");
    QTest::newRow("view first, the rest one at a time") << QList<int>{20, 1, 1, 1} << false << 1;
    QTest::newRow("view queued last, still first") << QList<int>{1, 1, 1, 20} << false << 1;
    QTest::newRow("the view's next step in another pool") << QList<int>{20, 1, 1, 1} << true << 1;
    QTest::newRow("nothing in view: all at once") << QList<int>{1, 1, 9} << false << 3;
  }
  void BeyondTheViewWaitsForTheView() {
    QFETCH(QList<int>, priorities);
    QFETCH(bool, handed_on);
    QFETCH(int, while_waiting);
    constexpr int kFloor = 10;
    auto given_up = std::make_shared<GivenUpThreads>();
    auto user_work = std::make_shared<UserWork>(kFloor);
    WorkPool pool(3, given_up, user_work);
    WorkPool next(1, given_up, user_work);
    auto view_done = std::make_shared<QSemaphore>();
    auto rest_done = std::make_shared<QSemaphore>();
    std::atomic<int> rest_started{0};
    int rest = 0;
    // Lets every task end before the pools wait for them, also when a check fails.
    const auto let_go = qScopeGuard([&] {
      view_done->release(8);
      rest_done->release(8);
    });
    class ViewTask : public WorkPool::Task {
     public:
      ViewTask(WorkPool* next, std::shared_ptr<TaskControl> control, std::shared_ptr<QSemaphore> done)
          : next_(next), control_(std::move(control)), done_(std::move(done)) {}
      std::function<void()> Run() override {
        if (next_ == nullptr) {
          done_->acquire();
          return {};
        }
        return [this] {
          next_->Start(control_, std::make_unique<FnTask>([done = done_] { done->acquire(); }), kFloor);
        };
      }

     private:
      WorkPool* next_;
      std::shared_ptr<TaskControl> control_;
      std::shared_ptr<QSemaphore> done_;
    };
    {
      Gate gate(pool);
      for (const int priority : priorities) {
        auto control = std::make_shared<TaskControl>(given_up);
        if (priority >= kFloor) {
          pool.Start(control, std::make_unique<ViewTask>(handed_on ? &next : nullptr, control, view_done),
                     priority);
        } else {
          ++rest;
          pool.Start(control, std::make_unique<FnTask>([&rest_started, rest_done] {
                       rest_started.fetch_add(1);
                       rest_done->acquire();
                     }),
                     priority);
        }
      }
      gate.Open();
    }
    QTRY_COMPARE(rest_started.load(), while_waiting);
    // None more starts while the view's work waits (a run given meanwhile would have started it).
    QTest::qWait(200);
    QCOMPARE(rest_started.load(), while_waiting);
    view_done->release();
    QTRY_COMPARE(rest_started.load(), rest);
    rest_done->release(rest);
    QVERIFY(pool.WaitForDone(30000));
    QVERIFY(next.WaitForDone(30000));
  }

  // A step handed on from a task's Run starts once the task has let its thread go: the pool's one
  // thread runs it next.
  void HandsOnAfterItsThreadIsFree() {
    auto given_up = std::make_shared<GivenUpThreads>();
    WorkPool first(1, given_up);
    WorkPool second(1, given_up);
    auto control = std::make_shared<TaskControl>(given_up);
    Log log;
    class HandingOn : public WorkPool::Task {
     public:
      HandingOn(WorkPool& next, std::shared_ptr<TaskControl> control, Log& log)
          : next_(next), control_(std::move(control)), log_(log) {}
      std::function<void()> Run() override {
        log_.Add(1);
        return [this] { next_.Start(control_, std::make_unique<FnTask>([&log = log_] { log.Add(2); }), 1); };
      }

     private:
      WorkPool& next_;
      std::shared_ptr<TaskControl> control_;
      Log& log_;
    };
    first.Start(control, std::make_unique<HandingOn>(second, control, log), 1);
    QVERIFY(first.WaitForDone(30000));
    QVERIFY(second.WaitForDone(30000));
    QCOMPARE(log.Ran(), (QList<int>{1, 2}));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::WorkPoolTest)
#include "work_pool_test.moc"
