#include "dialogs/about_window.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "assets/asset_path.h"
#include "widgets/themed_dialog.h"

namespace kadrion {

const QUrl& AboutWindow::ContactAddress() {
  static const QUrl address(QStringLiteral("mailto:authors@kadrion.org"));
  return address;
}

AboutWindow::AboutWindow(std::function<bool(const QUrl&)> open_url, QWidget* parent)
    : QDialog(parent), open_url_(std::move(open_url)) {
  setObjectName(QStringLiteral("TForm6"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("О программе"));
  setAccessibleName(windowTitle());
  setFixedSize(424, 281);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setAccessibleName(QStringLiteral("Кадрион"));
  // The picture is a pixel wider and taller than the window: it fills it, its last row and column cut.
  picture->setGeometry(rect());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture->setPixmap(QPixmap(AssetPath("about_picture.png")));

  // The link's words are part of the picture; the area over them only takes the click.
  mail_link_ = new QLabel(this);
  mail_link_->setObjectName(QStringLiteral("LMDLabelFill4"));
  mail_link_->setAccessibleName(QStringLiteral("Написать разработчикам"));
  mail_link_->setAccessibleDescription(ContactAddress().path());
  mail_link_->setGeometry(96, 200, 273, 25);
  mail_link_->setCursor(Qt::PointingHandCursor);
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  mail_link_->setFont(font);
  SetColour(mail_link_, QPalette::WindowText, QColor(0, 0, 128));
  mail_link_->installEventFilter(this);

  auto* close = new QPushButton(QStringLiteral("OK"), this);
  close->setObjectName(QStringLiteral("BitBtn1"));
  close->setAccessibleName(QStringLiteral("Закрыть"));
  close->setGeometry(202, 244, 40, 22);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mail_link_ && event->type() == QEvent::MouseButtonRelease) {
    SetColour(mail_link_, QPalette::WindowText, QColor(107, 209, 241));
    if (open_url_) open_url_(ContactAddress());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kadrion
