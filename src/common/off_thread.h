#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace kadrion {

// Work off the interface thread, one rule for the whole program:
// - a job runs on a thread of its own (StartOffThread, RunOffThread; in a window ProgressJob and
//   WaitOffThread) or on a pool named for its work, never on Qt's global pool, which Qt waits on while
//   it paints;
// - its answer comes back through the event loop of the thread that asked, never within the call;
// - an answer whose asker has moved on is dropped through a Ticket;
// - nothing waits for a job's thread, which may be stuck in the kernel on a disk that went away: a
//   job that is no longer wanted is told so through its cancel flag and let go.
// Two kinds of work keep threads of their own kind, for their own reasons: the media player's
// thread (QMediaPlayer's objects live on the thread that made them, so one long-lived thread holds
// them and drops what it learns about a file since replaced) and the decode service's pools (many
// small jobs with priorities and a memory budget, and a stuck thread given up and replaced).

// Says whether an answer still has its asker. Each question takes a number; its answer is wanted
// only while no later question was asked and the asker did not move on. Used on the asker's thread.
class Ticket {
 public:
  using Number = std::uint64_t;

  // A new question: every earlier one's answer is stale from now on.
  Number Take() { return ++latest_; }
  // The asker moved on (another album, folder or text): every answer still out is stale.
  void MoveOn() { ++latest_; }
  bool Current(Number number) const { return number == latest_; }

  // `done` for a question asked now, called with the answer only while it is still wanted. The
  // ticket must outlive the answer's delivery (a member of the asker, whose context takes it).
  template <typename Done>
  auto Guard(Done&& done) {
    return [this, number = Take(), done = std::forward<Done>(done)](const auto&... answer) mutable {
      if (Current(number)) done(answer...);
    };
  }

 private:
  Number latest_ = 0;
};

namespace off_thread {

template <typename Work>
using Result = std::invoke_result_t<std::decay_t<Work>&>;

// Runs `work` on a thread of its own that fulfils `promise` with its result (or what it threw).
// The thread is detached: nothing ever waits for it, so that a worker stuck in the kernel on a disk
// that went away never holds up the end of the program (a shared pool is waited for at the end).
template <typename Work>
void Fulfil(QPromise<Result<Work>> promise, Work&& work) {
  std::thread([promise = std::move(promise), work = std::forward<Work>(work)]() mutable {
    try {
      promise.addResult(work());
    } catch (...) {
      promise.setException(std::current_exception());
    }
    promise.finish();
  }).detach();
}

// Fulfil for a caller without an event loop to wait in.
template <typename Work>
void Fulfil(std::shared_ptr<std::promise<Result<Work>>> promise, Work&& work) {
  std::thread([promise = std::move(promise), work = std::forward<Work>(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
}

}  // namespace off_thread

// Starts `work` off this thread (see off_thread::Fulfil) and gives the future of its result.
template <typename Work>
QFuture<off_thread::Result<Work>> StartOffThread(Work&& work) {
  QPromise<off_thread::Result<Work>> promise;
  QFuture<off_thread::Result<Work>> future = promise.future();
  promise.start();
  off_thread::Fulfil(std::move(promise), std::forward<Work>(work));
  return future;
}

// Runs `work` on a thread of its own (see off_thread::Fulfil) and waits for its result until
// `deadline`, blocking this thread: for the start of the program, before any window. None when the
// work has not answered by then (it is let go); what it threw is thrown here.
template <typename Work>
std::optional<off_thread::Result<Work>> AnswerBy(std::chrono::steady_clock::time_point deadline,
                                                 Work&& work) {
  auto promise = std::make_shared<std::promise<off_thread::Result<Work>>>();
  std::future<off_thread::Result<Work>> answer = promise->get_future();
  off_thread::Fulfil(std::move(promise), std::forward<Work>(work));
  if (answer.wait_until(deadline) == std::future_status::timeout) return std::nullopt;
  return answer.get();
}

// Runs `work` on a worker thread and hands its result to `done` on the thread of `context`; nothing
// is handed over when `context` is gone by then, nor when `work` threw. For the file touches a window
// must not wait for: a slow or hung disk then holds a worker, never the interface. `done` always runs
// later from the event loop, never within this call, however fast the work is. The answer comes
// through a watcher owned by `context`, so that it dies with it (a continuation bound to a context
// expects that context to outlive the work). Call it on the thread of `context`.
template <typename Work, typename Done>
QFuture<off_thread::Result<Work>> RunOffThread(QObject* context, Work&& work, Done&& done) {
  using Result = off_thread::Result<Work>;
  QPromise<Result> promise;
  promise.start();
  QFuture<Result> future = promise.future();
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, done = std::forward<Done>(done)]() mutable {
                     watcher->deleteLater();
                     const QFuture<Result> answer = watcher->future();
                     if (answer.resultCount() > 0) done(answer.result());
                   });
  watcher->setFuture(future);
  off_thread::Fulfil(std::move(promise), std::forward<Work>(work));
  return future;
}

}  // namespace kadrion
