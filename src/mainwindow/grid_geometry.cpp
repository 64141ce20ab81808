/*
 * Turns the window's size and the grid's counts into integer pixel rectangles, with no state kept
 * between calls. ComputeWindowLayout stacks the toolbar, grid area, caption panel and status bar
 * down the client area. LayoutCells and FirstPlacement place cells on the sheet row by row and fit
 * each picture into its cell at its own aspect. CellAfterKey turns a selection key into a cell
 * index. Counts below 1 go through EffectiveCount so that nothing divides by zero.
 */
#include "mainwindow/grid_geometry.h"

#include <algorithm>
#include <cmath>

namespace kadrion {
namespace {

Rect FrameAround(const Rect& picture) {
  // One pixel larger on every side than the picture, whose top is always 5, so the frame's top is
  // fixed at 4.
  return Rect{picture.left - 1, 4, picture.width + 2, picture.height + 2};
}

// The labels' places depend only on the cell's size.
void PlaceLabels(CellGeometry& cell) {
  const int w = cell.panel.width;
  const int h = cell.panel.height;
  cell.name_label = Rect{5, h - 20, w - 10, 17};
  // Centred 28 wide: for a panel 100 wide, left is (100 - 28) / 2 = 36.
  cell.number_label = Rect{(w - 28) / 2, h - 37, 28, 17};
}

int ScrollMaximum(int sheet_height, int grid_height) { return std::max(sheet_height - grid_height, 0); }

// nearest(a * b / c) with a guard for an empty divisor.
int ScaledSide(int a, int b, int c) {
  // A zero or negative natural side gives a zero scaled side instead of a division by zero.
  if (c <= 0) return 0;
  return RoundHalfEven(static_cast<long double>(a) * b / c);
}

}  // namespace

WindowLayout ComputeWindowLayout(const WindowLayoutInput& in) {
  const int cw = in.client_width;
  const int ch = in.client_height;
  WindowLayout out;
  out.toolbar = Rect{0, 0, cw, kToolBarHeight};
  const int below_toolbar = out.toolbar.top + out.toolbar.height;
  // The caption panel's height is taken off even while the panel is hidden.
  out.grid_area =
      Rect{0, below_toolbar + 1, cw, ch - below_toolbar - kCaptionPanelHeight - kStatusBarHeight - 2};
  int sheet_height = out.grid_area.height;
  if (in.last_cell_bottom) {
    // The sheet is never shorter than the grid area, so the scroll maximum below is 0 until the
    // cells overflow it.
    sheet_height = std::max(out.grid_area.height, *in.last_cell_bottom + kCellBottomMargin);
  }
  out.sheet =
      Rect{out.grid_area.left, out.grid_area.top, out.grid_area.width - kScrollBarWidth - 2, sheet_height};
  out.scroll_maximum = ScrollMaximum(out.sheet.height, out.grid_area.height);
  out.scroll_bar = Rect{out.grid_area.width - kScrollBarWidth, out.grid_area.top + 2, kScrollBarWidth,
                        out.grid_area.height - 4};
  out.status_bar = Rect{0, ch - kStatusBarHeight, cw, kStatusBarHeight};
  out.caption_panel = Rect{0, out.status_bar.top - kCaptionPanelHeight, cw, kCaptionPanelHeight};
  out.edit_width = out.caption_panel.width - kEditLeft - kScrollButtonWidth - 20;
  out.scroll_buttons_left = kEditLeft + out.edit_width + 3;
  out.scroll_buttons_second_left = out.scroll_buttons_left + kScrollButtonWidth;
  out.start_page = Rect{0, below_toolbar + 1, cw, ch - below_toolbar - kStatusBarHeight - 1};
  out.sound_label_left = in.sound_button_left + (in.sound_button_width - in.sound_label_width) / 2;
  return out;
}

int EffectiveCount(int count) { return std::max(count, 1); }

int CellAfterKey(SheetKey key, int selected, int count, int column_count, int row_count) {
  if (count <= 0) return -1;
  // With no valid selection, End picks the last cell and every other key picks the first.
  if (selected < 0 || selected >= count) return key == SheetKey::kEnd ? count - 1 : 0;
  const int columns = EffectiveCount(column_count);
  const int page = columns * EffectiveCount(row_count);
  int target = selected;
  switch (key) {
    case SheetKey::kLeft:
      target = selected - 1;
      break;
    case SheetKey::kRight:
      target = selected + 1;
      break;
    case SheetKey::kUp:
      target = selected - columns;
      break;
    case SheetKey::kDown:
      target = selected + columns;
      break;
    case SheetKey::kHome:
      target = 0;
      break;
    case SheetKey::kEnd:
      target = count - 1;
      break;
    case SheetKey::kPageUp:
      target = selected - page;
      break;
    case SheetKey::kPageDown:
      target = selected + page;
      break;
  }
  // Example: cell 5 of 7 in 4 columns, Down gives 9, clamped to 6.
  return std::clamp(target, 0, count - 1);
}

CellLayout LayoutCells(Size grid_area, int column_count, int row_count,
                       const std::vector<std::optional<Size>>& pictures, int sheet_height) {
  const int columns = EffectiveCount(column_count);
  // 28 pixels of the width and 12 of the height are kept out before dividing; the remainder of the
  // division is left unused.
  const int w = (grid_area.width - 28) / columns;
  const int h = (grid_area.height - 12) / EffectiveCount(row_count);
  CellLayout out;
  out.cells.reserve(pictures.size());
  int c = 1;
  int r = 1;
  for (const std::optional<Size>& picture : pictures) {
    CellGeometry cell;
    cell.panel = Rect{(c - 1) * (w + 2) + 2, (r - 1) * (h + 2) + 2, w, h};
    if (picture) {
      Rect p;
      p.top = 5;
      // A landscape picture fills the width less 10 and is top-left at (5, 5); a square or
      // portrait one fills the height less 32 and is centred. Example: 400×300 in w = 110 gives
      // 100 × round(300 · 100 / 400) = 75.
      if (picture->height < picture->width) {
        p.width = w - 10;
        p.height = ScaledSide(picture->height, w - 10, picture->width);
        p.left = 5;
      } else {
        p.height = h - 32;
        p.width = ScaledSide(picture->width, h - 32, picture->height);
        p.left = (w - p.width) / 2;
      }
      cell.picture = p;
      cell.frame = FrameAround(p);
    }
    PlaceLabels(cell);
    out.cells.push_back(cell);
    // Cells fill a row left to right, then wrap to column 1 of the next row.
    if (c < columns) {
      ++c;
    } else {
      c = 1;
      ++r;
    }
  }
  out.sheet_height = sheet_height;
  if (!out.cells.empty()) {
    // The last cell lies lowest, so its bottom plus the margin sets the sheet's height.
    out.sheet_height = std::max(grid_area.height, out.cells.back().panel.Bottom() + kCellBottomMargin);
  }
  out.scroll_maximum = ScrollMaximum(out.sheet_height, grid_area.height);
  return out;
}

CellGeometry FirstPlacement(Size grid_area, int column_count, int row_count, int column, int row,
                            std::optional<Size> picture) {
  const int w0 = RoundHalfEven(static_cast<long double>(grid_area.width - 40) / EffectiveCount(column_count));
  const int h0 = (grid_area.height - 12) / EffectiveCount(row_count);
  CellGeometry cell;
  cell.panel = Rect{(column - 1) * (w0 + 2) + 2, (row - 1) * (h0 + 2) + 2, w0, h0};
  if (picture && picture->width > 0 && picture->height > 0) {
    Rect p;
    p.top = 5;
    // The cell is relatively wider than the picture: fit by height. A cell too low for the
    // labels (h0 - 28 <= 0) counts as infinitely wide.
    const int room = h0 - 28;
    // Compares aspects rather than orientation. Example: w0 = 100 and h0 = 128 give room 100 and a
    // ratio of 1; a 400×300 picture (1.33) is wider, so it is fitted by width.
    const bool wider = room <= 0 || static_cast<long double>(w0) / room >=
                                        static_cast<long double>(picture->width) / picture->height;
    if (wider) {
      p.height = h0 - 32;
      p.width = ScaledSide(picture->width, h0 - 32, picture->height);
      p.left = (w0 - p.width) / 2;
    } else {
      p.width = w0 - 10;
      p.height = ScaledSide(picture->height, w0 - 10, picture->width);
      p.left = 5;
    }
    cell.picture = p;
    cell.frame = FrameAround(p);
  }
  PlaceLabels(cell);
  return cell;
}

}  // namespace kadrion
