#include "common/off_thread.h"

#include <QSemaphore>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "support/posted_events.h"

namespace kadrion {

class OffThreadTest : public QObject {
  Q_OBJECT

 private slots:
  // The answer comes on the context's thread from the event loop, even for work done at once.
  void AnswerComesLaterOnTheContextsThread() {
    QObject context;
    QThread* answered_on = nullptr;
    int answer = 0;
    RunOffThread(
        &context, [] { return 42; },
        [&](int value) {
          answered_on = QThread::currentThread();
          answer = value;
        });
    QCOMPARE(answer, 0);
    QTRY_COMPARE(answer, 42);
    QCOMPARE(answered_on, QThread::currentThread());
  }

  // Nothing is handed over to a context that is gone, nor when the work threw; the program goes on.
  void NoAnswerWhenTheContextIsGoneOrTheWorkThrew_data() {
    QTest::addColumn<bool>("context_gone");
    QTest::addColumn<bool>("work_throws");
    QTest::newRow("context gone while the work ran") << true << false;
    QTest::newRow("work threw") << false << true;
  }
  void NoAnswerWhenTheContextIsGoneOrTheWorkThrew() {
    QFETCH(bool, context_gone);
    QFETCH(bool, work_throws);
    auto context = std::make_unique<QObject>();
    auto go_on = std::make_shared<QSemaphore>();
    bool answered = false;
    QFuture<int> future = RunOffThread(
        context.get(),
        [go_on, work_throws] {
          go_on->acquire();
          if (work_throws) throw std::runtime_error("the disk went away");
          return 1;
        },
        [&answered](int) { answered = true; });
    if (context_gone) context.reset();
    go_on->release();
    QVERIFY(QTest::qWaitFor([&future] { return future.isFinished(); }));
    // The watcher that carries the answer has had its say once it is gone.
    if (context) QTRY_VERIFY(context->findChildren<QFutureWatcherBase*>().isEmpty());
    QVERIFY(QueuedWorkDone());
    QVERIFY(!answered);
  }

  // Only the answer to the latest question is taken: an earlier one arriving later, and every one
  // still out when the asker moved on, is dropped.
  void TicketDropsAnswersWhoseAskerMovedOn_data() {
    QTest::addColumn<bool>("moved_on");
    QTest::addColumn<QList<int>>("taken");
    QTest::newRow("later question answered first") << false << QList<int>{2};
    QTest::newRow("asker moved on") << true << QList<int>{};
  }
  void TicketDropsAnswersWhoseAskerMovedOn() {
    QFETCH(bool, moved_on);
    QFETCH(QList<int>, taken);
    QObject context;
    Ticket ticket;
    QList<int> answers;
    auto first = std::make_shared<QSemaphore>();
    RunOffThread(
        &context,
        [first] {
          first->acquire();
          return 1;
        },
        ticket.Guard([&](int answer) { answers.append(answer); }));
    const QFuture<int> second = RunOffThread(
        &context, [] { return 2; }, ticket.Guard([&](int answer) { answers.append(answer); }));
    if (moved_on) ticket.MoveOn();
    QVERIFY(QTest::qWaitFor([&second] { return second.isFinished(); }));
    first->release();
    QTRY_VERIFY(context.findChildren<QFutureWatcherBase*>().isEmpty());
    QCOMPARE(answers, taken);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::OffThreadTest)
#include "off_thread_test.moc"
