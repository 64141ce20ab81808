#include "viewer/navigation.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kadrion {
namespace {

// Right of the interval box's "ms" label, while the show runs.
constexpr int kSoundButtonAfterIntervalLabel = 28;
// The gap between neighbouring controls of the tool bar.
constexpr int kToolBarGap = 10;

}  // namespace

std::optional<int> OpeningIndex(int selected_index, int cell_count) {
  if (cell_count < 1) return std::nullopt;
  if (selected_index < 0 || selected_index >= cell_count) return 0;
  return selected_index;
}

StepButtons StepButtonsAt(int current_index, int cell_count) {
  return {current_index > 0, current_index < cell_count - 1};
}

StepOutcome StepNext(int current_index, int cell_count, StepButtons buttons) {
  StepOutcome outcome{current_index, buttons, false};
  outcome.buttons.previous_enabled = true;
  if (current_index < cell_count - 1) {
    outcome.current_index = current_index + 1;
    outcome.buttons.next_enabled = outcome.current_index != cell_count - 1;
    outcome.moved = true;
  }
  return outcome;
}

StepOutcome StepPrevious(int current_index, int /*cell_count*/, StepButtons buttons) {
  StepOutcome outcome{current_index, buttons, false};
  outcome.buttons.next_enabled = true;
  if (current_index > 0) {
    outcome.current_index = current_index - 1;
    outcome.buttons.previous_enabled = outcome.current_index != 0;
    outcome.moved = true;
  }
  return outcome;
}

WheelOutcome CountWheel(int wheel_count, int wheel_delta, StepButtons buttons) {
  if (wheel_count < 2) return {wheel_count + 1, StepDirection::kNone};
  WheelOutcome outcome;
  if (wheel_delta > 0 && buttons.previous_enabled) outcome.step = StepDirection::kPrevious;
  if (wheel_delta < 0 && buttons.next_enabled) outcome.step = StepDirection::kNext;
  return outcome;
}

int CentredLabelLeft(int left, int width, int label_width) { return (width - label_width) / 2 + left; }

ToolBarPlaces SoundAndZoomPlaces(bool show_running, const ToolBarGeometry& geometry) {
  ToolBarPlaces places;
  places.sound_button_left = show_running
                                 ? geometry.interval_label_left + kSoundButtonAfterIntervalLabel
                                 : geometry.slide_button_left + geometry.slide_button_width + kToolBarGap;
  places.sound_label_left =
      CentredLabelLeft(places.sound_button_left, geometry.sound_button_width, geometry.sound_label_width);
  places.zoom_left = places.sound_button_left + geometry.sound_button_width + kToolBarGap;
  return places;
}

SlideShowToggle ToggleSlideShow(bool running, int current_index, int slide_position, StepButtons buttons,
                                const ToolBarGeometry& geometry) {
  SlideShowToggle toggle;
  toggle.running = !running;
  toggle.slide_position = toggle.running ? current_index + 1 : slide_position;
  toggle.buttons = {!buttons.previous_enabled, !buttons.next_enabled};
  toggle.places = SoundAndZoomPlaces(toggle.running, geometry);
  return toggle;
}

StepButtons SlideShowButtons(bool running, int current_index, int cell_count) {
  if (running) return {};
  return StepButtonsAt(current_index, cell_count);
}

SlideTickOutcome SlideTick(int slide_position, int cell_count, bool slide_round,
                           const std::function<bool(int picture_number)>& find_picture) {
  // Positions run from 0 to two past the last cell and then wrap to 0: one pass is that many
  // tries, one more when the show starts outside the loop (the album lost cells meanwhile).
  const std::int64_t cells = std::clamp(cell_count, 0, std::numeric_limits<int>::max() - 2);
  const std::int64_t last_position = cells + 1;
  std::int64_t position = std::clamp<std::int64_t>(slide_position, 0, std::numeric_limits<int>::max() - 1);
  std::int64_t tries = last_position + 1 + (position > last_position ? 1 : 0);
  for (; tries > 0; --tries) {
    const int number = static_cast<int>(position + 1);
    if (find_picture(number)) {
      SlideTickOutcome outcome{number, number, false};
      if (number >= cells) {
        outcome.slide_position = 0;
        outcome.stop_show = !slide_round;
      }
      return outcome;
    }
    ++position;
    if (position > last_position) position = 0;
  }
  return {std::nullopt, static_cast<int>(position), true};
}

}  // namespace kadrion
