#pragma once

#include <functional>
#include <optional>

namespace kadrion {

// How the viewer walks through the open album: stepping from cell to cell by the two buttons, the
// arrow keys and the wheel, and the slide show, which reads the album's pictures by number in a
// loop. The rules take numbers and say what changes; the window shows the pictures and texts.
// Cell position p shows picture number p + 1.

// Whether the previous-picture and next-picture buttons are enabled.
struct StepButtons {
  bool previous_enabled = false;
  bool next_enabled = false;
  bool operator==(const StepButtons&) const = default;
};

// The cell the viewer opens on: the selected cell, or the first when none is selected (or the
// selection lies outside the cells). None for an album without cells: there is nothing to view.
std::optional<int> OpeningIndex(int selected_index, int cell_count);

// The step buttons at the opening: each enabled exactly when there is a cell on its side.
StepButtons StepButtonsAt(int current_index, int cell_count);

struct StepOutcome {
  int current_index = 0;
  StepButtons buttons;
  bool moved = false;  // false: no cell on that side; nothing is shown, the buttons say so
  bool operator==(const StepOutcome&) const = default;
};

// A step to the next cell (`StepNext`). The previous-picture button becomes enabled whatever
// happens; the next-picture button is disabled on reaching the last cell. At the last cell nothing
// moves and the next-picture button keeps its state.
StepOutcome StepNext(int current_index, int cell_count, StepButtons buttons);

// The mirror of `StepNext` towards the first cell (`StepPrevious`).
StepOutcome StepPrevious(int current_index, int cell_count, StepButtons buttons);

// Which way a step goes, or none.
enum class StepDirection { kNone, kPrevious, kNext };

struct WheelOutcome {
  int wheel_count = 0;
  StepDirection step = StepDirection::kNone;
  bool operator==(const WheelOutcome&) const = default;
};

// The wheel with no key and no mouse button held: the first two notches are only counted, the
// third steps, away from the user (positive delta) to the previous picture and towards the user to
// the next, when that button is enabled, and starts the count again.
WheelOutcome CountWheel(int wheel_count, int wheel_delta, StepButtons buttons);

// Design places in the viewer's tool bar that the slide-show button moves around.
inline constexpr int kSlideButtonLeft = 95;
inline constexpr int kSlideButtonWidth = 38;
inline constexpr int kIntervalLabelLeft = 229;
inline constexpr int kSoundButtonWidth = 39;

// The current geometry of the tool bar's controls the moves depend on.
struct ToolBarGeometry {
  int slide_button_left = kSlideButtonLeft;
  int slide_button_width = kSlideButtonWidth;
  int interval_label_left = kIntervalLabelLeft;
  int sound_button_width = kSoundButtonWidth;
  int sound_label_width = 0;
};

// Left edges of the sound button, its label (centred under it) and the zoom box with its label.
struct ToolBarPlaces {
  int sound_button_left = 0;
  int sound_label_left = 0;
  int zoom_left = 0;
  bool operator==(const ToolBarPlaces&) const = default;
};

// While the show runs the sound button stands right of the interval box's "ms" label, making room
// for the box; otherwise right of the slide-show button. The zoom box follows the sound button.
ToolBarPlaces SoundAndZoomPlaces(bool show_running, const ToolBarGeometry& geometry);

// A label of `label_width` centred under a control at `left` of `width`; the leftover space is
// halved truncating toward zero.
int CentredLabelLeft(int left, int width, int label_width);

struct SlideShowToggle {
  bool running = false;
  int slide_position = 0;  // the number of the picture on screen while the show runs
  StepButtons buttons;
  ToolBarPlaces places;
  bool operator==(const SlideShowToggle&) const = default;
};

// The slide-show button (`ToggleSlideShow`): starts a stopped show at the picture on screen, or
// stops a running one. Each step button takes the opposite of its own state, so stepping is off
// while the show runs and comes back as it was. The show never changes the current cell: after it
// stops, the next step goes from the cell at which it started.
SlideShowToggle ToggleSlideShow(bool running, int current_index, int slide_position, StepButtons buttons,
                                const ToolBarGeometry& geometry);

// The step buttons once the slide-show button was pressed. While the show runs both are off:
// stepping would change the cell the show went back to. When it stops each is enabled exactly when
// there is a cell on its side, as at the opening, whatever it was before.
StepButtons SlideShowButtons(bool running, int current_index, int cell_count);

struct SlideTickOutcome {
  // The picture number to show, or none when a whole pass over the album found no picture.
  std::optional<int> shown_number;
  int slide_position = 0;  // the position for the next tick
  bool stop_show = false;  // the show stops itself, as by the slide-show button
  bool operator==(const SlideTickOutcome&) const = default;
};

// One tick of the slide show (`SlideTick`). From `slide_position`, the number of the slide on
// screen, asks `find_picture` for the following numbers until one is found; the search runs up to
// two numbers past the last cell before it wraps to picture 1, so an album whose numbering has a
// gap still reaches the pictures beyond it. The slide shown becomes the position, and after the
// last cell the show goes on at picture 1, or with `slide_round` off stops there. When a whole
// pass finds nothing (the album was emptied) the show stops instead of searching for ever.
// Whatever the window does with the found picture (a file that fails to load shows the fallback
// picture), the position has moved on, so a bad slide is never met again on the next tick.
// An exception of `find_picture` (the database could not be read) ends the tick and passes on.
SlideTickOutcome SlideTick(int slide_position, int cell_count, bool slide_round,
                           const std::function<bool(int picture_number)>& find_picture);

}  // namespace kadrion
