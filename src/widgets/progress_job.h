#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QProgressDialog;
class QTimer;
class QWidget;

namespace kadrion {

// A wait this short shows no window.
inline constexpr int kQuietWaitMs = 400;

// Work run off the user-interface thread (see RunOffThread) under a window-modal progress dialog.
// The work reads the flag it is given and stops soon after "Отмена" raises it. While it runs, `show`
// is called on the interface thread every tenth of a second to update the dialog (not after
// "Отмена"); when it has ended, the dialog is hidden and `done` is called there with what the work
// threw, if anything. Destroying a running job raises the flag and lets the work go without waiting
// for it (its thread may be stuck on a disk that does not answer): `done` is not called then, so the
// work keeps what it shares with `done` alive itself.
class ProgressJob {
 public:
  struct Look {
    QString object_name;
    QString title;
    QString accessible_name;
    QString label;
    bool busy = false;       // no measure of how far it is: the bar only moves
    bool quiet = false;      // the dialog shows itself only once the work has taken kQuietWaitMs
    bool can_cancel = true;  // with "Отмена"; without it, the work cannot be called off
  };
  using Work = std::function<void(const std::atomic<bool>& cancel)>;

  ProgressJob(QWidget* window, const Look& look, Work work, std::function<void(QProgressDialog&)> show,
              std::function<void(std::exception_ptr)> done);
  ~ProgressJob();
  ProgressJob(const ProgressJob&) = delete;
  ProgressJob& operator=(const ProgressJob&) = delete;

  bool Running() const { return dialog_ != nullptr; }
  // The progress dialog while the work runs, null after.
  QProgressDialog* Dialog() const { return dialog_.get(); }

 private:
  void Finish(std::exception_ptr error);

  // Shared with the work's thread, which may outlive this job.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::function<void(QProgressDialog&)> show_;
  std::function<void(std::exception_ptr)> done_;
  // Carries the work's answer too: destroying it drops the answer.
  std::unique_ptr<QProgressDialog> dialog_;
  QTimer* poll_ = nullptr;  // the dialog's child
};

}  // namespace kadrion
