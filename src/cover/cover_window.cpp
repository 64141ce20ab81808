#include "cover/cover_window.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QShowEvent>

#include "cover/cover_geometry.h"
#include "session/album_session.h"
#include "session/program_files.h"

namespace kadrion {

CoverWindow::CoverWindow(const ProgramFiles& files, const AlbumSession& session, int album_index,
                         QSize screen_size, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      session_(session),
      cover_(LoadCover(files.Folder(), album_index, {screen_size.width(), screen_size.height()},
                       devicePixelRatioF())),
      timer1_(this) {
  setObjectName(QStringLiteral("TForm7"));
  setWindowTitle(QStringLiteral("Обложка"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The picture covers every pixel: nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(ClientSize());
  CentreOn(QRect(QPoint(0, 0), screen_size));

  // Without a frame the client area is the whole window, so the rounded rectangle spans it.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));

  timer1_.setObjectName(QStringLiteral("Timer1"));
  timer1_.setInterval(kTimer1Interval);
  connect(&timer1_, &QTimer::timeout, this, &CoverWindow::CoverTick);
}

CoverWindow* CoverWindow::ShowCover(const ProgramFiles& files, const AlbumSession& session, int album_index,
                                    QSize screen_size, const QRect& work_area, QWidget* parent) {
  auto* window = new CoverWindow(files, session, album_index, screen_size, parent);
  window->CentreOn(work_area);
  window->show();
  return window;
}

void CoverWindow::CentreOn(const QRect& area) {
  const CoverPoint origin =
      CoverOrigin({width(), height()}, area.left(), area.top(), {area.width(), area.height()});
  move(origin.x, origin.y);
}

void CoverWindow::CoverTick() {
  if (timer1_tag_ == 1) {
    timer1_.stop();
    close();
  }
  if (session_.CoverMayClose()) timer1_tag_ = 1;
}

void CoverWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer1_tag_ = 0;
  timer1_.start();
}

void CoverWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer1_.stop();
  // A hidden cover is never shown again; closing it also deletes it. close() ignores the call
  // when the hiding is part of a close already under way.
  close();
}

void CoverWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), cover_.picture);
}

}  // namespace kadrion
