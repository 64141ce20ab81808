#include "app/splash_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "assets/asset_path.h"

namespace kadrion {

SplashWindow::SplashWindow(std::function<void()> show_main, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      show_main_(std::move(show_main)) {
  setObjectName(QStringLiteral("TForm1"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAccessibleName(QStringLiteral("Кадрион"));
  setFixedSize(350, 400);
  // The window's outline is the picture's opaque area, in the window's own units.
  const QImage outline = QImage(AssetPath("splash.png")).scaled(size());
  if (!outline.isNull()) setMask(QBitmap::fromImage(outline.createAlphaMask()));
  // On a screen of a higher density the picture of twice the pixels is drawn, one to one.
  picture_ = QImage(AssetPath("splash.png", devicePixelRatioF()));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, &SplashWindow::SplashTick);
  timer_.start();
}

void SplashWindow::SplashTick() {
  ++tick_counter_;
  if (tick_counter_ > 1) {
    ShowMain();
    timer_.stop();
  }
  if (main_ready_) {
    tick_counter_ = -2;
    main_ready_ = false;
  }
  if (tick_counter_ == 0) {
    hide();
    timer_.stop();
  }
}

void SplashWindow::ShowMain() {
  show_main_();
  close();
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), picture_);
}

void SplashWindow::mousePressEvent(QMouseEvent*) { ShowMain(); }

}  // namespace kadrion
