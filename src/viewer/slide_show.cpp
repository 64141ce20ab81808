#include "viewer/slide_show.h"

#include <QTimer>

namespace kadrion {
namespace {

constexpr int kSlideIntervalMs = 2000;

}  // namespace

SlideShow::SlideShow(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setObjectName(QStringLiteral("Timer1"));
  timer_->setInterval(kSlideIntervalMs);
  connect(timer_, &QTimer::timeout, this, &SlideShow::TickDue);
}

StepOutcome SlideShow::Step(StepDirection direction, int cell_count, StepButtons buttons) {
  const StepOutcome outcome = direction == StepDirection::kNext
                                  ? StepNext(current_index_, cell_count, buttons)
                                  : StepPrevious(current_index_, cell_count, buttons);
  if (outcome.moved) current_index_ = outcome.current_index;
  return outcome;
}

StepDirection SlideShow::Wheel(int delta, StepButtons buttons) {
  const WheelOutcome outcome = CountWheel(wheel_count_, delta, buttons);
  wheel_count_ = outcome.wheel_count;
  return outcome.step;
}

SlideShowToggle SlideShow::Toggle(int on_screen_index, StepButtons buttons, const ToolBarGeometry& geometry) {
  const SlideShowToggle toggle =
      ToggleSlideShow(running_, on_screen_index, slide_position_, buttons, geometry);
  running_ = toggle.running;
  slide_position_ = toggle.slide_position;
  if (running_) {
    timer_->start();
  } else {
    timer_->stop();
  }
  return toggle;
}

SlideTickOutcome SlideShow::Tick(int cell_count, bool slide_round,
                                 const std::function<bool(int)>& find_picture) {
  // A tick never runs inside another: the timer waits while a question about the edits is open.
  timer_->stop();
  const SlideTickOutcome outcome = SlideTick(slide_position_, cell_count, slide_round, find_picture);
  slide_position_ = outcome.slide_position;
  return outcome;
}

void SlideShow::Resume() {
  if (running_) timer_->start();
}

void SlideShow::SetInterval(int milliseconds) { timer_->setInterval(milliseconds); }

void SlideShow::Halt() {
  timer_->stop();
  running_ = false;
}

}  // namespace kadrion
