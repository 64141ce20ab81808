#include "widgets/progress_job.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace kadrion {
namespace {

constexpr int kPollMs = 100;
constexpr int kDialogWidth = 460;

}  // namespace

ProgressJob::ProgressJob(QWidget& window, const Look& look, Work work,
                         std::function<void(QProgressDialog&)> show,
                         std::function<void(std::exception_ptr)> done)
    : show_(std::move(show)), done_(std::move(done)) {
  thread_ = QThread::create([shared = shared_, work = std::move(work)] {
    try {
      work(shared->cancel);
    } catch (...) {
      shared->error = std::current_exception();
    }
  });

  dialog_ = std::make_unique<QProgressDialog>(&window);
  dialog_->setObjectName(look.object_name);
  dialog_->setWindowTitle(look.title);
  dialog_->setAccessibleName(look.accessible_name);
  dialog_->setLabelText(look.label);
  dialog_->setCancelButtonText(QStringLiteral("Отмена"));
  if (look.busy) dialog_->setRange(0, 0);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  dialog_->setMinimumWidth(kDialogWidth);
  QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
    shared_->cancel = true;
    dialog_->setLabelText(QStringLiteral("Остановка…"));
  });
  poll_ = std::make_unique<QTimer>();
  poll_->setInterval(kPollMs);
  QObject::connect(poll_.get(), &QTimer::timeout, dialog_.get(), [this] {
    if (!shared_->cancel && show_) show_(*dialog_);
  });
  QObject::connect(thread_, &QThread::finished, dialog_.get(), [this] { Finish(); });
  dialog_->show();
  poll_->start();
  thread_->start();
}

ProgressJob::~ProgressJob() {
  if (!thread_) return;
  shared_->cancel = true;
  thread_->wait();
  delete thread_;
}

void ProgressJob::Finish() {
  poll_->stop();
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  dialog_->hide();
  // Let go of the dialog after this call, which one of its connections made, has returned.
  dialog_.release()->deleteLater();
  poll_.reset();
  // `done` may start another job in place of this one: nothing of this object is used after it.
  auto done = std::move(done_);
  done(shared_->error);
}

}  // namespace kadrion
