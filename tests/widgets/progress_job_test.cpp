#include "widgets/progress_job.h"

#include <QProgressDialog>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "widgets/wait_off_thread.h"

namespace kadrion {
namespace {

// Work held on a disk that does not answer, until the test lets it go (or, failing that, for long
// enough that a job waiting for it is caught).
struct StuckWork {
  QSemaphore disk;
  std::atomic<bool> ended{false};
  std::atomic<bool> saw_cancel{false};

  void Run(const std::atomic<bool>& cancel) {
    disk.tryAcquire(1, 30000);
    saw_cancel = cancel.load();
    ended = true;
  }
};

}  // namespace

class ProgressJobTest : public QObject {
  Q_OBJECT

 private slots:
  // A job given up (its window closing) lets its work go at once and tells it through the flag; the
  // work ends later on its own, and nothing of the job is called then.
  void DestroyingARunningJobLetsItsWorkGo() {
    QWidget window;
    auto work = std::make_shared<StuckWork>();
    bool done = false;
    auto job = std::make_unique<ProgressJob>(
        &window, ProgressJob::Look{}, [work](const std::atomic<bool>& cancel) { work->Run(cancel); }, nullptr,
        [&done](std::exception_ptr) { done = true; });
    QVERIFY(job->Running());
    job.reset();
    QVERIFY(!work->ended);
    work->disk.release();
    QTRY_VERIFY(work->ended);
    QVERIFY(work->saw_cancel);
    QTest::qWait(50);
    QVERIFY(!done);
  }

  // A wait the user stops returns at once with nothing, though the work is still stuck; a wait that
  // cannot be stopped gives the work's answer, or throws what it threw.
  void WaitEndsOnCancelWithoutTheWork() {
    QWidget window;
    auto work = std::make_shared<StuckWork>();
    ProgressJob::Look look{QStringLiteral("Wait"), {}, {}, {}};
    QTimer::singleShot(0, &window, [&window] {
      auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("Wait"));
      QVERIFY(dialog);
      dialog->close();  // as its close button or Escape does
    });
    const std::optional<int> answer = WaitOffThread(&window, look, [work](const std::atomic<bool>& cancel) {
      work->Run(cancel);
      return 1;
    });
    QVERIFY(!answer);
    QVERIFY(!work->ended);
    work->disk.release();
    QTRY_VERIFY(work->ended);
    QVERIFY(work->saw_cancel);
  }

  void WaitGivesTheAnswerOrWhatWasThrown() {
    QWidget window;
    QCOMPARE(WaitOffThread(&window, QStringLiteral("Ждём"), [] { return 7; }), std::optional<int>(7));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, WaitOffThread(&window, QStringLiteral("Ждём"), []() -> int {
                               throw std::runtime_error("the disk went away");
                             }));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ProgressJobTest)
#include "progress_job_test.moc"
