#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <thread>
#include <type_traits>
#include <utility>

namespace kadrion {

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
