/*
 * Paints two kinds of backing. TexturedPanel tiles a picture over its whole rect, and paints the
 * palette's window brush until a picture is set. GradientLabel draws a rounded plate shaded left
 * to right between two colours, with bold text in black or white.
 */
#include "widgets/textured_panel.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace kadrion {

// Opaque painting is declared because paintEvent covers every pixel asked of it, so Qt skips
// clearing the background first.
TexturedPanel::TexturedPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TexturedPanel::SetFill(const QImage& fill) {
  fill_ = fill;
  // Converted once here, so that each paint only tiles a ready pixmap.
  tile_ = QPixmap::fromImage(fill);
  update();
}

void TexturedPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (tile_.isNull()) {
    painter.fillRect(event->rect(), palette().window());
  } else {
    painter.drawTiledPixmap(rect(), tile_);
  }
}

GradientLabel::GradientLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {}

void GradientLabel::SetColours(const QColor& start, const QColor& end) {
  start_ = start;
  end_ = end;
  update();
}

void GradientLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0, start_);
  gradient.setColorAt(1, end_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(rect(), 4, 4);
  // The text takes the lighter end's complement so that it reads on dark and light plates.
  const QColor text_colour = start_.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
  painter.setPen(text_colour);
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace kadrion
