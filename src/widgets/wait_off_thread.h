#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "widgets/progress_job.h"

namespace kadrion {

// Runs `work(cancel)` as a ProgressJob over `parent` and waits here for its result, in an event loop:
// the windows go on painting and answering. For a step a command cannot go on without, on a disk that
// may be slow or hung. A job that cannot be cancelled takes no input meanwhile, so that nothing else
// can be started; one that can returns at once when "Отмена" is pressed, its work told through the
// flag and let go. None when cancelled or when the program ends first (nobody waits for the work
// then); what `work` threw is thrown here.
template <typename Work>
std::optional<std::invoke_result_t<Work&, const std::atomic<bool>&>> WaitOffThread(
    QWidget* parent, const ProgressJob::Look& look, Work&& work,
    std::function<void(QProgressDialog&)> show = {}) {
  using Result = std::invoke_result_t<Work&, const std::atomic<bool>&>;
  // Written by the work's thread before it ends; read here only once it has.
  auto answer = std::make_shared<std::optional<Result>>();
  std::exception_ptr error;
  bool ended = false;
  bool cancelled = false;
  QEventLoop loop;
  ProgressJob job(
      parent, look,
      [answer, work = std::forward<Work>(work)](const std::atomic<bool>& cancel) mutable {
        answer->emplace(work(cancel));
      },
      std::move(show),
      [&](std::exception_ptr thrown) {
        error = std::move(thrown);
        ended = true;
        loop.quit();
      });
  if (look.can_cancel) {
    QObject::connect(job.Dialog(), &QProgressDialog::canceled, &loop, [&] {
      cancelled = true;
      loop.quit();
    });
  }
  const QPointer<QProgressDialog> dialog = job.Dialog();
  // The end of the program ends every event loop, this one too.
  loop.exec(look.can_cancel ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  // The job let go of its dialog when it ended: it goes now, before whatever the caller shows next.
  if (ended) delete dialog.data();
  if (!ended || cancelled) return std::nullopt;
  if (error) std::rethrow_exception(error);
  return std::move(*answer);
}

// A step that cannot be called off, waited for as above under a busy window saying `label` that
// shows itself only when the wait is longer than a moment.
template <typename Work>
std::optional<std::invoke_result_t<Work&>> WaitOffThread(QWidget* parent, const QString& label, Work&& work) {
  ProgressJob::Look look{QStringLiteral("WaitProgress"), QStringLiteral("Кадрион"), label, label};
  look.busy = true;
  look.quiet = true;
  look.can_cancel = false;  // a disk's answer cannot be called off
  return WaitOffThread(
      parent, look, [work = std::forward<Work>(work)](const std::atomic<bool>&) mutable { return work(); });
}

}  // namespace kadrion
