/*
 * Keeps the viewer's place in the album and hands each decision to the rules of
 * viewer/navigation.h, storing what they return for the next call. Step, Wheel, Toggle and Tick
 * pass in the stored index, wheel count, running flag or slide position, and write back the values
 * the rules choose. The timer only emits TickDue, and the window runs Tick. Tick stops the timer,
 * so the window must call Resume after showing the slide for the show to go on. Ahead picks the
 * cells to prepare from the same stored state.
 */
#include "viewer/slide_show.h"

#include <QTimer>
#include <algorithm>

namespace kadrion {
namespace {

// The interval the show starts with; SetInterval replaces it on the same timer.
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
  // A step the rules refuse leaves the current cell where it was.
  if (outcome.moved) current_index_ = outcome.current_index;
  return outcome;
}

StepDirection SlideShow::Wheel(int delta, StepButtons buttons) {
  const WheelOutcome outcome = CountWheel(wheel_count_, delta, buttons);
  // The count the rules return is kept and given back on the next turn.
  wheel_count_ = outcome.wheel_count;
  return outcome.step;
}

SlideShowToggle SlideShow::Toggle(int on_screen_index, StepButtons buttons, const ToolBarGeometry& geometry) {
  const SlideShowToggle toggle =
      ToggleSlideShow(running_, on_screen_index, slide_position_, buttons, geometry);
  running_ = toggle.running;
  slide_position_ = toggle.slide_position;
  // The timer follows the running flag the rules chose, so a stopped show never ticks.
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

CellsAhead SlideShow::Ahead(const std::vector<int>& numbers, int shown) const {
  const int count = static_cast<int>(numbers.size());
  CellsAhead ahead;
  if (!running_) {
    // Outside a show both neighbours are wanted: with 5 cells and the current one at 0, only cell
    // 1 is kept, and the range is 0 to 1.
    for (int cell : {current_index_ + 1, current_index_ - 1}) {
      if (cell >= 0 && cell < count) ahead.cells.push_back(cell);
    }
    ahead.first = std::max(current_index_ - 1, 0);
    ahead.last = std::min(current_index_ + 1, count - 1);
    return ahead;
  }
  // Slide positions are picture numbers that wrap: at position 5 of 5 the next is 1.
  const int next = slide_position_ + 1 > count ? 1 : slide_position_ + 1;
  const auto cell = std::find(numbers.begin(), numbers.end(), next);
  if (cell != numbers.end()) ahead.cells.push_back(static_cast<int>(cell - numbers.begin()));
  // A slide without a cell has an id above every cell's: its work is kept too.
  const int on_screen = std::clamp(shown, 0, std::max(count - 1, 0));
  const int id = ahead.cells.empty() ? on_screen : ahead.cells.front();
  ahead.first = std::min(id, on_screen);
  // The unclamped `shown` is taken in, so a slide id above every cell's stays inside the kept
  // range.
  ahead.last = std::max({id, shown, ahead.first});
  return ahead;
}

void SlideShow::Resume() {
  // A halted or stopped show stays silent here.
  if (running_) timer_->start();
}

void SlideShow::SetInterval(int milliseconds) { timer_->setInterval(milliseconds); }

void SlideShow::Halt() {
  timer_->stop();
  running_ = false;
}

}  // namespace kadrion
