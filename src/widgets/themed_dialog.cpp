#include "widgets/themed_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <algorithm>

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

void FitIntoWorkArea(QWidget& window, const QScreen& screen) {
  const QRect work = screen.availableGeometry();
  // A window never told its size takes its layout's at its showing, after this: it is measured at
  // that size (one made with a parent would otherwise be placed by the 100 x 30 of a child widget).
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  // Before the window is mapped its frame is not known: the title bar's height stands for it.
  QSize frame = window.frameGeometry().size() - window.size();
  if (frame.isEmpty()) frame = QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QSize room = work.size() - frame;
  // A window whose layout lets it shrink takes what the screen has; a fixed one keeps its size.
  window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
  QRect place(QPoint(), window.size() + frame);
  place.moveCenter(work.center());
  place.moveTopLeft(QPoint(std::max(place.left(), work.left()), std::max(place.top(), work.top())));
  window.move(place.topLeft());
}

void CentreOnScreen(QWidget& window, const QWidget& anchor) {
  if (const QScreen* screen = anchor.screen()) FitIntoWorkArea(window, *screen);
}

}  // namespace kadrion
