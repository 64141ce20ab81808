#include "cover/cover_window.h"

#include <QApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QShowEvent>
#include <utility>

#include "cover/cover_geometry.h"
#include "picture/fitted_picture.h"
#include "session/album_session.h"
#include "session/program_files.h"

namespace kadrion {

CoverWindow::CoverWindow(const ProgramFiles& files, const AlbumSession& session, DecodeService& decoder,
                         int album_index, QSize screen_size, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      session_(session),
      album_key_(album_index + 1),
      screen_{screen_size.width(), screen_size.height()},
      ratio_(devicePixelRatioF()),
      sources_(ChooseCoverSources(files, album_index, &problem_)),
      picture_(new FittedPicture(decoder, this)),
      work_area_(QPoint(0, 0), screen_size),
      timer1_(this) {
  setObjectName(QStringLiteral("TForm7"));
  setWindowTitle(QStringLiteral("Обложка"));
  setAccessibleName(windowTitle());
  setAttribute(Qt::WA_DeleteOnClose);
  // It comes when its picture does, maybe while the user types elsewhere: it never takes the focus.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The picture covers every pixel: nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);

  timer1_.setObjectName(QStringLiteral("Timer1"));
  timer1_.setInterval(kTimer1Interval);
  connect(&timer1_, &QTimer::timeout, this, &CoverWindow::CoverTick);

  picture_->UseThumbnailCache(true);
  connect(picture_, &FittedPicture::Ready, this,
          [this](const QString&, const QImage& picture, QSize natural) { OnPicture(picture, natural); });
  TryNext();
}

CoverWindow::~CoverWindow() = default;

CoverWindow* CoverWindow::ShowCover(const ProgramFiles& files, const AlbumSession& session,
                                    DecodeService& decoder, int album_index, QSize screen_size,
                                    const QRect& work_area, QWidget* parent) {
  auto* window = new CoverWindow(files, session, decoder, album_index, screen_size, parent);
  window->work_area_ = work_area;
  window->show_when_loaded_ = true;
  return window;
}

void CoverWindow::TryNext() {
  if (next_source_ >= sources_.size()) {
    Take(EmbeddedCover(screen_, ratio_));
    return;
  }
  const CoverSource& source = sources_[next_source_++];
  picture_->Show(source.path, source.kind, [screen = screen_, ratio = ratio_](QSize natural) {
    return CoverDecodeSize(natural, screen, ratio);
  });
}

void CoverWindow::OnPicture(const QImage& picture, QSize natural) {
  LoadedCover cover = MakeCover(picture, natural, screen_, ratio_, sources_[next_source_ - 1].path);
  if (cover.picture.isNull()) {
    TryNext();
    return;
  }
  Take(std::move(cover));
}

void CoverWindow::Take(LoadedCover cover) {
  cover_ = std::move(cover);
  loaded_ = true;
  setFixedSize(ClientSize());
  CentreOn(work_area_);
  // Without a frame the client area is the whole window, so the rounded rectangle spans it.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
  emit CoverLoaded();
  if (!show_when_loaded_) return;
  // A cover that comes after its album was closed, or another opened, is of no use any more; nor
  // does it come over another window the user has gone on to (the viewer, a dialog).
  const QWidget* owner = parentWidget();
  if (session_.OpenAlbumKey() != album_key_ ||
      (owner != nullptr && QApplication::activeWindow() != owner->window())) {
    deleteLater();
    return;
  }
  show();
  repaint();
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
