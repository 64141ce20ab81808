#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "platform/off_thread.h"

namespace kadrion {

// A wait this short shows no window.
inline constexpr int kQuietWaitMs = 400;

// Makes `busy` a window-modal bar that only moves (no measure of how far the work is) and shows
// itself once the work has taken kQuietWaitMs.
inline void ShowBusyAfterAMoment(QProgressDialog& busy) {
  busy.setRange(0, 0);
  busy.setWindowModality(Qt::WindowModal);
  busy.setAutoClose(false);
  busy.setAutoReset(false);
  busy.setMinimumDuration(kQuietWaitMs);
  busy.setValue(0);
}

// Runs `work` on a thread of its own (see StartOffThread) and waits here for its result, in an event
// loop that takes no input from the user: the windows go on painting and answering, and nothing else
// can be started meanwhile. For a step a command cannot go on without, on a disk that may be slow or
// hung. A wait longer than a moment shows `label` in a busy window over `parent`. None when the
// program ends first (nobody waits for the work then); what `work` threw is thrown here.
template <typename Work>
std::optional<off_thread::Result<Work>> WaitOffThread(QWidget* parent, const QString& label, Work&& work) {
  using Result = off_thread::Result<Work>;
  const QFuture<Result> future = StartOffThread(std::forward<Work>(work));
  if (!future.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<Result> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QProgressDialog busy(parent);
    busy.setObjectName(QStringLiteral("WaitProgress"));
    busy.setWindowTitle(QStringLiteral("Кадрион"));
    busy.setAccessibleName(label);
    busy.setLabelText(label);
    busy.setCancelButton(nullptr);  // a disk's answer cannot be called off
    ShowBusyAfterAMoment(busy);
    // The end of the program ends every event loop, this one too.
    if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!future.isFinished()) return std::nullopt;
  return future.result();
}

}  // namespace kadrion
