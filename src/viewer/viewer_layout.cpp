#include "viewer/viewer_layout.h"

#include <algorithm>
#include <cstdint>

namespace kadrion {

ViewerLayout LayoutViewer(const ViewerLayoutInput& in) {
  ViewerLayout layout;
  layout.toolbar_width = in.client_width;
  layout.caption_top = in.client_height - in.caption_height;
  layout.caption_width = in.client_width;
  layout.edit_width = layout.caption_width - in.edit_left - in.scroll_button_width - kViewerEditRightGap;
  layout.scroll_left_column = in.edit_left + layout.edit_width + kViewerScrollButtonGap;
  layout.scroll_right_column = layout.scroll_left_column + in.scroll_button_width;
  layout.places = SoundAndZoomPlaces(in.show_running, in.tool_bar);
  return layout;
}

int ScrollDropCount(int current_length) { return current_length > 0 ? 1 : 0; }

int ScrollBackKeepCount(int loaded_length, int current_length) {
  const int64_t wanted = int64_t{std::max(current_length, 0)} + 2;
  return static_cast<int>(std::min<int64_t>(std::max(loaded_length, 0), wanted));
}

}  // namespace kadrion
