#include "widgets/toolbar_fit.h"

#include <algorithm>

namespace kadrion {
namespace {

constexpr int kEdgeGap = 2;  // between the right-hand buttons, and from the bar's right edge

}  // namespace

ToolbarFit FitToolbar(const std::vector<ToolbarSlot>& row, int bar_width, int more_width, int gap) {
  ToolbarFit fit;
  fit.lefts.resize(row.size());
  int left_end = 0;
  int group_width = 0;
  for (const ToolbarSlot& slot : row) {
    if (slot.right_hand) {
      group_width += slot.width + kEdgeGap;
    } else {
      left_end = std::max(left_end, slot.left + slot.width);
    }
  }
  const int group_left = bar_width - group_width;
  if (group_left >= left_end + gap) {
    int next = group_left;
    for (size_t i = 0; i < row.size(); ++i) {
      if (!row[i].right_hand) {
        fit.lefts[i] = row[i].left;
        continue;
      }
      fit.lefts[i] = next;
      next += row[i].width + kEdgeGap;
    }
    fit.free_left = left_end + gap;
    fit.free_right = group_left - gap;
    return fit;
  }
  // Too narrow: the group follows the left-hand row, and what reaches past the overflow button
  // goes into it.
  const int more_left = bar_width - more_width - kEdgeGap;
  int next_group_left = left_end + gap;
  for (size_t i = 0; i < row.size(); ++i) {
    const int left = row[i].right_hand ? next_group_left : row[i].left;
    if (left + row[i].width > more_left - kEdgeGap) break;
    fit.lefts[i] = left;
    if (row[i].right_hand) next_group_left += row[i].width + kEdgeGap;
  }
  fit.more_left = more_left;
  return fit;
}

}  // namespace kadrion
