#include "widgets/themed_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace kadrion {

ThemedDialog::ThemedDialog(const QImage& texture, QWidget* parent) : QDialog(parent), texture_(texture) {}

void ThemedDialog::SetTexture(const QImage& texture) {
  texture_ = texture;
  update();
}

void ThemedDialog::paintEvent(QPaintEvent* event) {
  if (texture_.isNull()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.drawTiledPixmap(rect(), QPixmap::fromImage(texture_));
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  if (!colour.isValid()) return;
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QLabel* MakeBoldLabel(QWidget* parent, const QString& text, int left, int top, const QColor& colour) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->move(left, top);
  SetColour(label, QPalette::WindowText, colour);
  label->adjustSize();
  return label;
}

void CentreOnScreen(QWidget& window, const QWidget& anchor) {
  const QScreen* screen = anchor.screen();
  if (!screen) return;
  QRect frame(QPoint(), window.size());
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace kadrion
