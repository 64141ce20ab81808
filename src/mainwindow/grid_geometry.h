#pragma once

#include <optional>
#include <vector>

#include "common/rounding.h"

namespace kadrion {

// Integer pixel rectangle; sizes may come out zero or negative for tiny windows and are
// clamped only where they are applied to widgets.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int Bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Fixed sizes of the main window's bands and controls.
inline constexpr int kToolBarHeight = 41;
inline constexpr int kScrollBarWidth = 16;
inline constexpr int kCaptionPanelHeight = 76;
inline constexpr int kStatusBarHeight = 19;
inline constexpr int kEditLeft = 88;
inline constexpr int kScrollButtonWidth = 15;
inline constexpr int kExportButtonWidth = 54;
inline constexpr int kCellBottomMargin = 20;

// The window-level input of the layout.
struct WindowLayoutInput {
  int client_width = 0;
  int client_height = 0;
  // Bottom edge (top + height) of the last cell on the sheet; none while there are no cells.
  std::optional<int> last_cell_bottom;
  int sound_button_left = 0;
  int sound_button_width = 0;
  int sound_label_width = 0;
};

struct WindowLayout {
  Rect toolbar;
  Rect grid_area;  // Bevel2
  Rect sheet;      // Panel2, in window coordinates
  Rect scroll_bar;
  int scroll_maximum = 0;
  Rect status_bar;
  Rect caption_panel;
  int edit_width = 0;
  int scroll_buttons_left = 0;         // SpeedButton13..15
  int scroll_buttons_second_left = 0;  // SpeedButton16..18
  Rect start_page;
  int sound_label_left = 0;
};

// The layout of the main window's bands for a client area of the given size.
WindowLayout ComputeWindowLayout(const WindowLayoutInput& input);

// One cell's parts; the panel is placed on the sheet, the other parts within the panel.
struct CellGeometry {
  Rect panel;
  std::optional<Rect> picture;  // none for a cell without a picture
  std::optional<Rect> frame;
  Rect name_label;
  Rect number_label;
};

struct CellLayout {
  std::vector<CellGeometry> cells;
  int sheet_height = 0;
  int scroll_maximum = 0;
};

// Column and row counts as the layout uses them: a count below 1 (the spin edits allow 0)
// lays the cells out as if it were 1, so that nothing divides by zero.
int EffectiveCount(int count);

// A key that moves the selection on the sheet.
enum class SheetKey { kLeft, kRight, kUp, kDown, kHome, kEnd, kPageUp, kPageDown };
// The cell a key moves the selection to, from `selected` (-1: none, and any key but End takes the
// first cell) among `count` cells laid out in `column_count` columns, `row_count` rows a page; -1
// without cells. It stays on the sheet: past either end it stops at the first or last cell.
int CellAfterKey(SheetKey key, int selected, int count, int column_count, int row_count);

// Relayout of every cell for the grid area's size. `pictures` holds each cell's natural
// picture size, or none for a cell without a picture; `sheet_height` is the sheet's current
// height, which stays when there are no cells.
CellLayout LayoutCells(Size grid_area, int column_count, int row_count,
                       const std::vector<std::optional<Size>>& pictures, int sheet_height);

// Geometry of a newly built cell at 1-based (column, row), before the next relayout.
CellGeometry FirstPlacement(Size grid_area, int column_count, int row_count, int column, int row,
                            std::optional<Size> picture);

}  // namespace kadrion
