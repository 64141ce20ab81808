#pragma once

#include <optional>
#include <vector>

namespace kadrion {

// One control of a toolbar's row, left to right.
struct ToolbarSlot {
  int left = 0;  // where it stands in a wide enough bar; not read for the right-hand group
  int width = 0;
  // One of the group kept at the bar's right end, each 2 pixels left of the next; the group's
  // slots come last.
  bool right_hand = false;
};

struct ToolbarFit {
  // Each slot's left, none for a slot that went into the overflow menu.
  std::vector<std::optional<int>> lefts;
  // The overflow button's left, while anything went into it.
  std::optional<int> more_left;
  // The free space between the last left-hand slot and the right-hand group (both edges
  // `gap` away from them); empty (right <= left) in an overflowing bar.
  int free_left = 0;
  int free_right = 0;
};

// Lays a toolbar's row out for `bar_width`: the right-hand group at the right end while it clears
// the left-hand slots by `gap`; in a narrower bar the group follows the left-hand slots at `gap`
// and the slots that would reach past the overflow button (`more_width`, at the right end) go, in
// their order, into its menu: once one goes, every slot after it goes too.
ToolbarFit FitToolbar(const std::vector<ToolbarSlot>& row, int bar_width, int more_width, int gap);

}  // namespace kadrion
