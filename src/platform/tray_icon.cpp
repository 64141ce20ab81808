#include "platform/tray_icon.h"

#include <QSystemTrayIcon>

namespace kadrion {

QtTrayIcon::QtTrayIcon(const QIcon& icon) : picture_(icon) {}

QtTrayIcon::~QtTrayIcon() {
  if (icon_) icon_->hide();
}

bool QtTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::SetShown(bool shown) {
  if (!shown) {
    if (icon_) icon_->hide();
    return;
  }
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>(picture_);
    icon_->setToolTip(QStringLiteral("Кадрион"));
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) emit LeftClicked();
    });
  }
  icon_->show();
}

bool QtTrayIcon::Shown() const { return icon_ && icon_->isVisible(); }

}  // namespace kadrion
