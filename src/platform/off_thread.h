#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace kadrion {

// Runs `work` on a worker thread and hands its result to `done` on the thread of `context`; nothing
// is handed over when `context` is gone by then. For the file touches a window must not wait for: a
// slow or hung disk then holds a worker, never the interface.
template <typename Work, typename Done>
void RunOffThread(QObject* context, Work&& work, Done&& done) {
  QtConcurrent::run(std::forward<Work>(work)).then(context, std::forward<Done>(done));
}

// Why the file at `path` cannot be read, in the user's words; empty when it can. The file is opened
// and closed again without waiting on a FIFO or a device, which are refused as not files. Touches
// the disk: call it off the interface thread.
QString UnreadableReason(const QString& path);

}  // namespace kadrion
