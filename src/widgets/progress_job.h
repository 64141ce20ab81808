#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QProgressDialog;
class QThread;
class QTimer;
class QWidget;

namespace kadrion {

// Work run off the user-interface thread under a window-modal progress dialog with "Отмена".
// The work reads the flag it is given and stops soon after "Отмена" raises it. While it runs,
// `show` is called on the interface thread every tenth of a second to update the dialog (not after
// "Отмена"); when it has ended, the dialog is hidden and `done` is called there with what the work
// threw, if anything. Destroying a running job raises the flag and waits for the work to stop.
class ProgressJob {
 public:
  struct Look {
    QString object_name;
    QString title;
    QString accessible_name;
    QString label;
    bool busy = false;  // no measure of how far it is: the bar only moves
  };
  using Work = std::function<void(const std::atomic<bool>& cancel)>;

  ProgressJob(QWidget& window, const Look& look, Work work, std::function<void(QProgressDialog&)> show,
              std::function<void(std::exception_ptr)> done);
  ~ProgressJob();
  ProgressJob(const ProgressJob&) = delete;
  ProgressJob& operator=(const ProgressJob&) = delete;

  bool Running() const { return thread_ != nullptr; }
  // The progress dialog while the work runs, null after.
  QProgressDialog* Dialog() const { return dialog_.get(); }

 private:
  void Finish();

  struct Shared {
    std::atomic<bool> cancel{false};
    std::exception_ptr error;  // written by the work's thread before it ends
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::function<void(QProgressDialog&)> show_;
  std::function<void(std::exception_ptr)> done_;
  QThread* thread_ = nullptr;
  std::unique_ptr<QProgressDialog> dialog_;
  std::unique_ptr<QTimer> poll_;
};

}  // namespace kadrion
