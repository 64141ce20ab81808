#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

namespace kadrion {

// The splash window: the splash picture cut to its outline, shown while the main window is
// built. Its timer shows the main window at the second tick; a click shows it at once.
class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  // `show_main` shows the main window and runs its first showing to the end.
  explicit SplashWindow(std::function<void()> show_main, QWidget* parent = nullptr);

  // The main window's first showing has run to its end (its last step); the next tick takes
  // note of it and counts down to hiding this window.
  void MainReady() { main_ready_ = true; }

  // One tick of the 500 ms timer.
  void SplashTick();
  // Shows the main window, then closes this one.
  void ShowMain();

  int TickCounter() const { return tick_counter_; }
  bool TimerActive() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> show_main_;
  bool main_ready_ = false;
  int tick_counter_ = 0;
  QTimer timer_;
  QImage picture_;
};

}  // namespace kadrion
