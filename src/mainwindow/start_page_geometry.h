#pragma once

#include "mainwindow/grid_geometry.h"

namespace kadrion {

// The start page's album list: albums fill a column from top to bottom before the next
// column starts, each row IconSize pixels high.
struct StartPageGrid {
  int columns = 0;
  int rows_per_column = 0;
  Size panel;  // the album list panel (RadioPanel)
  int column_width = 0;
};

// The narrowest room an album name keeps in its column; below it names would be lost.
inline constexpr int kMinAlbumNameWidth = 100;
// The room a name gets when the list has grown past the page anyway.
inline constexpr int kScrolledAlbumNameWidth = 200;

// The grid for `album_count` albums (at least 1) with rows `icon_size` high on a start page of
// `page` size: as many rows as fit the page, and as many columns as the albums need. A page lower
// than one row still gets one row per column, and an icon size below 1 counts as 1, so nothing
// divides by zero. When that many columns would leave a name less than kMinAlbumNameWidth, the
// list spans the page's width in as many columns as give each name kScrolledAlbumNameWidth (at
// least one, never narrower than kMinAlbumNameWidth) and grows taller or wider than the page,
// which then scrolls.
StartPageGrid ComputeStartPageGrid(int album_count, int icon_size, Size page);

// The album list of `list` size on a page (or the scrolled area) of `page` size: centred, and
// from the top-left corner along a side where it is larger.
Rect AlbumListRect(Size page, Size list);

// Where album `index` puts its name label, given the label's natural size (before it is cut
// to the column). The label is left of nothing: its cover sits in the icon-wide slot before it.
Rect AlbumLabelRect(const StartPageGrid& grid, int icon_size, int index, Size label);

// The cover picture's rectangle for a picture of `picture` size beside `label`.
Rect AlbumCoverRect(int icon_size, const Rect& label, Size picture);

}  // namespace kadrion
