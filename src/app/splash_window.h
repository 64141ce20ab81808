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
  // `show_main` shows the main window and runs its first showing to the end; `main_ready`
  // is the flag the main window sets as its last step, and this window clears again.
  SplashWindow(std::function<void()> show_main, bool& main_ready, QWidget* parent = nullptr);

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
  bool& main_ready_;
  int tick_counter_ = 0;
  QTimer timer_;
  QImage picture_;
};

}  // namespace kadrion
