#include "widgets/progress_job.h"

#include <QProgressDialog>
#include <QTimer>

#include "common/off_thread.h"

namespace kadrion {
namespace {

constexpr int kPollMs = 100;
constexpr int kDialogWidth = 460;

}  // namespace

ProgressJob::ProgressJob(QWidget* window, const Look& look, Work work,
                         std::function<void(QProgressDialog&)> show,
                         std::function<void(std::exception_ptr)> done)
    : show_(std::move(show)), done_(std::move(done)) {
  dialog_ = std::make_unique<QProgressDialog>(window);
  dialog_->setObjectName(look.object_name);
  dialog_->setWindowTitle(look.title);
  dialog_->setAccessibleName(look.accessible_name);
  dialog_->setLabelText(look.label);
  if (look.can_cancel)
    dialog_->setCancelButtonText(QStringLiteral("Отмена"));
  else
    dialog_->setCancelButton(nullptr);
  if (look.busy) dialog_->setRange(0, 0);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(look.quiet ? kQuietWaitMs : 0);
  dialog_->setMinimumWidth(kDialogWidth);
  QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
    *cancel_ = true;
    dialog_->setLabelText(QStringLiteral("Остановка…"));
  });
  poll_ = new QTimer(dialog_.get());
  poll_->setInterval(kPollMs);
  QObject::connect(poll_, &QTimer::timeout, dialog_.get(), [this] {
    if (!*cancel_ && show_) show_(*dialog_);
  });
  RunOffThread(
      dialog_.get(),
      [cancel = cancel_, work = std::move(work)]() -> std::exception_ptr {
        try {
          work(*cancel);
        } catch (...) {
          return std::current_exception();
        }
        return nullptr;
      },
      [this](std::exception_ptr error) { Finish(std::move(error)); });
  // A quiet dialog shows itself once its moment has passed.
  if (look.quiet)
    dialog_->setValue(0);
  else
    dialog_->show();
  poll_->start();
}

ProgressJob::~ProgressJob() {
  if (dialog_) *cancel_ = true;
}

void ProgressJob::Finish(std::exception_ptr error) {
  dialog_->hide();
  poll_->stop();
  // Let go of the dialog (and its timer) after this call, which one of its children made, has returned.
  dialog_.release()->deleteLater();
  // `done` may start another job in place of this one: nothing of this object is used after it.
  auto done = std::move(done_);
  done(std::move(error));
}

}  // namespace kadrion
