#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;

namespace kadrion {

// "О программе" (TForm6): the about picture, the mail link over it and a small button that closes
// the window. Shown without blocking, always on top; it deletes itself when closed.
class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  // The address the link writes to.
  static const QUrl& ContactAddress();

  // `open_url` hands an address to the desktop (QDesktopServices::openUrl in the program).
  explicit AboutWindow(std::function<bool(const QUrl&)> open_url, QWidget* parent = nullptr);

  QLabel* MailLink() const { return mail_link_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(const QUrl&)> open_url_;
  QLabel* mail_link_ = nullptr;
};

}  // namespace kadrion
