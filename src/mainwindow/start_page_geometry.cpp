#include "mainwindow/start_page_geometry.h"

#include <algorithm>

namespace kadrion {
namespace {

int CeilDiv(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

StartPageGrid ComputeStartPageGrid(int album_count, int icon_size, Size page) {
  const int n = std::max(album_count, 1);
  const int s = std::max(icon_size, 1);
  const int rows_fit = std::max(page.height / s, 1);
  StartPageGrid grid;
  grid.columns = CeilDiv(n, rows_fit);
  grid.panel.width = grid.columns > 2 ? page.width - 20 : (page.width - 20) * grid.columns / 3;
  const int narrowest_column = s + 20 + kMinAlbumNameWidth;
  if (grid.panel.width / grid.columns < narrowest_column) {
    grid.columns = std::clamp((page.width - 20) / (s + 20 + kScrolledAlbumNameWidth), 1, grid.columns);
    grid.panel.width = std::max(page.width - 20, grid.columns * narrowest_column);
  }
  grid.rows_per_column = CeilDiv(n, grid.columns);
  grid.panel.height = s * grid.rows_per_column + 10;
  grid.column_width = grid.panel.width / grid.columns;
  return grid;
}

Rect AlbumListRect(Size page, Size list) {
  return Rect{std::max((page.width - list.width) / 2, 0), std::max((page.height - list.height) / 2, 0),
              list.width, list.height};
}

Rect AlbumLabelRect(const StartPageGrid& grid, int icon_size, int index, Size label) {
  const int c = index / std::max(grid.rows_per_column, 1);
  const int r = index % std::max(grid.rows_per_column, 1);
  const int widest = grid.column_width - 20 - icon_size;
  const int width = label.width > widest ? widest : label.width;
  return Rect{icon_size + 15 + c * grid.column_width, (icon_size - label.height) / 2 + r * icon_size + 5,
              width, label.height};
}

Rect AlbumCoverRect(int icon_size, const Rect& label, Size picture) {
  const int side = icon_size - 2;
  Rect cover;
  if (picture.width <= 0 || picture.height <= 0) {
    cover.width = side;
    cover.height = side;
  } else if (picture.width > picture.height) {
    cover.width = side;
    cover.height = RoundHalfEven(static_cast<double>(picture.height) * side / picture.width);
  } else {
    cover.height = side;
    cover.width = RoundHalfEven(static_cast<double>(picture.width) * side / picture.height);
  }
  cover.top = label.top - cover.height / 2 + label.height / 2;
  cover.left = (icon_size - cover.width) / 2 + label.left - icon_size - 5;
  return cover;
}

}  // namespace kadrion
