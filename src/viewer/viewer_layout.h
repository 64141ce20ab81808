#pragma once

#include "viewer/navigation.h"

namespace kadrion {

// Where the viewer window's bars and controls go for its client size, and the text-scroll ticks
// of the caption edits. Plain numbers in, plain numbers out.

// Design places of the caption panel's controls.
inline constexpr int kViewerEditLeft = 88;
inline constexpr int kViewerScrollButtonWidth = 15;
inline constexpr int kViewerEditRightGap = 20;
inline constexpr int kViewerScrollButtonGap = 3;

struct ViewerLayoutInput {
  int client_width = 0;
  int client_height = 0;
  int caption_height = 76;
  int edit_left = kViewerEditLeft;
  int scroll_button_width = kViewerScrollButtonWidth;
  bool show_running = false;  // the sound button stands further right while the show runs
  ToolBarGeometry tool_bar;
};

struct ViewerLayout {
  int toolbar_width = 0;
  int caption_top = 0;
  int caption_width = 0;
  int edit_width = 0;
  int scroll_left_column = 0;   // SpeedButton13, 14, 15
  int scroll_right_column = 0;  // SpeedButton16, 17, 18
  ToolBarPlaces places;
  bool operator==(const ViewerLayout&) const = default;
};

// The tool bar spans the top, the caption panel the bottom; the three edits leave room for the two
// columns of text-scroll buttons at their right.
ViewerLayout LayoutViewer(const ViewerLayoutInput& in);

// One tick of a text-scroll button that hides text: the edit's text loses its first character.
// Returns how many characters of the front are dropped (one, none for an empty text).
int ScrollDropCount(int current_length);

// One tick of a text-scroll button that brings text back: the edit shows the last
// `current_length` + 2 characters of the text as it was loaded (all of it when it is shorter).
int ScrollBackKeepCount(int loaded_length, int current_length);

}  // namespace kadrion
