#include "dialogs/background_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "common/rounding.h"
#include "widgets/themed_dialog.h"

namespace kadrion {

BackgroundWindow::BackgroundWindow(const QImage& picture, QSize natural, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm15"));
  setWindowTitle(QStringLiteral("Текущий фон"));
  setAccessibleName(windowTitle());

  label_ = new QLabel(QStringLiteral("Фон не выбран"), this);
  label_->setObjectName(QStringLiteral("Label1"));
  QFont font = label_->font();
  font.setBold(true);
  label_->setFont(font);
  SetColour(label_, QPalette::WindowText, QColor(128, 0, 0));
  label_->move(184, 176);
  label_->adjustSize();

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("Image1"));
  picture_->setAccessibleName(QStringLiteral("Фон альбома"));
  picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  int height = kClientHeight;
  if (picture.isNull()) {
    picture_->hide();
  } else {
    height = std::max(HeightFor(natural.isValid() ? natural : picture.size()), 1);
    // A very tall picture must not make a window taller than the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      height = std::min(height, screen->availableGeometry().height());
    picture_->setPixmap(QPixmap::fromImage(
        picture.copy(0, 0, std::min(picture.width(), kClientWidth), std::min(picture.height(), height))));
    picture_->setGeometry(0, 0, kClientWidth, height);
    picture_->raise();
  }
  setFixedSize(kClientWidth, height);
  for (QLabel* control : {label_, picture_}) control->installEventFilter(this);
}

int BackgroundWindow::HeightFor(QSize natural) {
  if (natural.width() <= 0) return kClientHeight;
  return RoundHalfEven(static_cast<double>(natural.height()) * kClientWidth / natural.width());
}

QSize BackgroundWindow::ShownSize(QSize natural) {
  if (natural.width() <= kClientWidth) return natural;
  return {kClientWidth, std::max(HeightFor(natural), 1)};
}

void BackgroundWindow::mouseReleaseEvent(QMouseEvent*) { accept(); }

bool BackgroundWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kadrion
