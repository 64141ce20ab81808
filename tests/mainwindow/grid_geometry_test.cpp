/*
 * Checks the pure layout arithmetic of the main window with no widgets involved.
 * ComputeWindowLayout places the fixed bands, LayoutCells arranges every cell of an album on the
 * scrolling sheet, FirstPlacement places one cell, and CellAfterKey moves the selection by
 * keyboard. Each case feeds in sizes and compares against rectangles worked out by hand, including
 * rounding, negative halves, zero counts and very small areas.
 */
#include "mainwindow/grid_geometry.h"

#include <QTest>

#include "support/geometry_testing.h"

namespace kadrion {

class GridGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void BandsLayout() {
    WindowLayoutInput in;
    in.client_width = 1000;
    in.client_height = 700;
    in.sound_button_left = 512;
    in.sound_button_width = 39;
    in.sound_label_width = 20;
    const WindowLayout out = ComputeWindowLayout(in);
    // The toolbar is 41 high with a 1-pixel gap below it, so the grid area starts at 42.
    QCOMPARE(out.toolbar, (Rect{0, 0, 1000, 41}));
    // The caption band (76) and status bar (19) are taken from the bottom as well, giving 700 − 41
    // − 76 − 19 − 2 = 562.
    QCOMPARE(out.grid_area, (Rect{0, 42, 1000, 700 - 41 - 76 - 19 - 2}));
    // The sheet leaves room for the 16-pixel scroll bar and a 2-pixel gap: 1000 − 18 = 982.
    QCOMPARE(out.sheet, (Rect{0, 42, 1000 - 16 - 2, out.grid_area.height}));
    QCOMPARE(out.scroll_maximum, 0);
    QCOMPARE(out.scroll_bar, (Rect{984, 44, 16, out.grid_area.height - 4}));
    // The status bar takes the last 19 rows, 700 − 19 = 681, and the caption panel sits above it
    // at 681 − 76 = 605.
    QCOMPARE(out.status_bar, (Rect{0, 681, 1000, 19}));
    QCOMPARE(out.caption_panel, (Rect{0, 605, 1000, 76}));
    // The grid area ends right above the caption panel's place, shown or not.
    QCOMPARE(out.grid_area.Bottom() + 1, out.caption_panel.top);
    // 1000 − 88 − 15 − 20 = 877, which puts the first scroll button at 88 + 877 + 3 = 968 and the
    // second at 983.
    QCOMPARE(out.edit_width, 1000 - 88 - 15 - 20);
    QCOMPARE(out.scroll_buttons_left, 88 + out.edit_width + 3);
    QCOMPARE(out.scroll_buttons_second_left, out.scroll_buttons_left + 15);
    QCOMPARE(out.start_page, (Rect{0, 42, 1000, 700 - 41 - 19 - 1}));
    // The label is centred on the button: 512 + (39 − 20) / 2 = 521.
    QCOMPARE(out.sound_label_left, 512 + 9);
  }

  void SheetFollowsLastCell() {
    WindowLayoutInput in;
    in.client_width = 800;
    in.client_height = 600;
    in.last_cell_bottom = 1000;
    const WindowLayout out = ComputeWindowLayout(in);
    // The sheet reaches 20 pixels past the last cell's bottom, 1000 + 20 = 1020.
    QCOMPARE(out.sheet.height, 1020);
    QCOMPARE(out.scroll_maximum, 1020 - out.grid_area.height);
  }

  void NegativeHalvesTruncateTowardZero() {
    WindowLayoutInput in;
    in.sound_button_width = 20;
    in.sound_label_width = 23;  // (20 - 23) div 2 is -1, not -2
    QCOMPARE(ComputeWindowLayout(in).sound_label_left, -1);
    // A cell 25 pixels wide puts its number label at (25 - 28) div 2 = -1.
    const CellLayout cells = LayoutCells(Size{25 * 1 + 28, 200}, 1, 1, {std::nullopt}, 0);
    // The client width of 53 minus 28 for one column leaves a panel 25 wide.
    QCOMPARE(cells.cells[0].panel.width, 25);
    QCOMPARE(cells.cells[0].number_label.left, -1);
  }

  // 23 cells in 5 columns, 2 rows a page.
  void CellAfterKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");
    const auto row = [](const char* name, SheetKey key, int selected, int expected) {
      // The key passes through the data table as an int and is cast back to SheetKey in the test.
      QTest::newRow(name) << static_cast<int>(key) << selected << expected;
    };
    row("right", SheetKey::kRight, 6, 7);
    row("left", SheetKey::kLeft, 6, 5);
    row("right ends at the last", SheetKey::kRight, 22, 22);
    row("left stops at the first", SheetKey::kLeft, 0, 0);
    row("down a row", SheetKey::kDown, 6, 11);
    // 19 + 5 = 24 lies past the end, so the move stops at the last cell, 22.
    row("down into the short last row", SheetKey::kDown, 19, 22);
    row("up a row", SheetKey::kUp, 11, 6);
    row("up from the first row", SheetKey::kUp, 3, 0);
    row("page down", SheetKey::kPageDown, 2, 12);
    row("page up", SheetKey::kPageUp, 21, 11);
    // 17 + 10 = 27 is clamped to 22, just as down is.
    row("page down past the end", SheetKey::kPageDown, 17, 22);
    row("home", SheetKey::kHome, 14, 0);
    row("end", SheetKey::kEnd, 3, 22);
    row("none selected: first", SheetKey::kDown, -1, 0);
    row("none selected, end: last", SheetKey::kEnd, -1, 22);
  }
  void CellAfterKey() {
    QFETCH(int, key);
    QFETCH(int, selected);
    QFETCH(int, expected);
    QCOMPARE(kadrion::CellAfterKey(static_cast<SheetKey>(key), selected, 23, 5, 2), expected);
  }
  // With no cells even End gives −1, meaning no selection.
  void CellAfterKeyWithoutCells() { QCOMPARE(kadrion::CellAfterKey(SheetKey::kEnd, -1, 0, 5, 2), -1); }

  void FirstPlacementFit_data() {
    QTest::addColumn<int>("pw");
    QTest::addColumn<int>("ph");
    QTest::addColumn<Rect>("picture");
    // Inside the 90-wide space, 800 × 600 scales to 90 × 67.5, which rounds to 68.
    QTest::newRow("landscape by width") << 800 << 600 << Rect{5, 5, 90, 68};
    // Height limits the fit to 88, so the width is 66, centred at 5 + (90 − 66) / 2 = 17.
    QTest::newRow("portrait by height") << 600 << 800 << Rect{17, 5, 66, 88};
    QTest::newRow("square by height") << 100 << 100 << Rect{6, 5, 88, 88};
  }
  void FirstPlacementFit() {
    QFETCH(int, pw);
    QFETCH(int, ph);
    QFETCH(Rect, picture);
    // A grid area of 1040 x 492 in 10 columns and 4 rows gives w0 = 100, h0 = 120.
    const CellGeometry cell = FirstPlacement(Size{1040, 492}, 10, 4, 3, 2, Size{pw, ph});
    // Arguments 3 and 2 are a 1-based column and row: two steps of 102 (width 100 plus a 2-pixel
    // gap) across and one step of 122 down, each plus the 2-pixel margin.
    QCOMPARE(cell.panel, (Rect{2 * 102 + 2, 122 + 2, 100, 120}));
    QVERIFY(cell.picture);
    QCOMPARE(*cell.picture, picture);
    // The frame lies one pixel outside the picture on every side, so its top is 4.
    QCOMPARE(*cell.frame, (Rect{picture.left - 1, 4, picture.width + 2, picture.height + 2}));
    QCOMPARE(cell.name_label, (Rect{5, 100, 90, 17}));
    QCOMPARE(cell.number_label, (Rect{36, 83, 28, 17}));
  }

  void FirstPlacementWidthRoundsHalfToEven() {
    // (1045 - 40) / 10 = 100.5 goes to 100; (1055 - 40) / 10 = 101.5 goes to 102.
    QCOMPARE(FirstPlacement(Size{1045, 492}, 10, 4, 1, 1, std::nullopt).panel.width, 100);
    QCOMPARE(FirstPlacement(Size{1055, 492}, 10, 4, 1, 1, std::nullopt).panel.width, 102);
  }

  void RelayoutFitsByOrientation_data() {
    QTest::addColumn<int>("pw");
    QTest::addColumn<int>("ph");
    QTest::addColumn<Rect>("picture");
    // w = (1028 - 28) / 10 = 100, h = (492 - 12) / 4 = 120.
    QTest::newRow("landscape") << 800 << 600 << Rect{5, 5, 90, 68};
    QTest::newRow("portrait") << 600 << 800 << Rect{17, 5, 66, 88};
    QTest::newRow("square") << 50 << 50 << Rect{6, 5, 88, 88};
    // 1000 × 100 fitted to 90 wide comes out only 9 high.
    QTest::newRow("wide panorama") << 1000 << 100 << Rect{5, 5, 90, 9};
  }
  void RelayoutFitsByOrientation() {
    QFETCH(int, pw);
    QFETCH(int, ph);
    QFETCH(Rect, picture);
    // Here 28 is taken from the width, where FirstPlacement takes 40; both give 100 for their
    // inputs.
    const CellLayout out = LayoutCells(Size{1028, 492}, 10, 4, {Size{pw, ph}}, 0);
    QCOMPARE(out.cells.size(), size_t{1});
    QCOMPARE(out.cells[0].panel, (Rect{2, 2, 100, 120}));
    QCOMPARE(*out.cells[0].picture, picture);
  }

  void FullGridLeavesSmallScroll() {
    // Exactly 10 x 4 cells: the 20-pixel margin and the gaps make the sheet a little taller.
    const std::vector<std::optional<Size>> pictures(40, Size{4, 3});
    const CellLayout out = LayoutCells(Size{1028, 500}, 10, 4, pictures, 500);
    // h = 122, so the last cell (column 9, row 3) sits at 920, 374.
    const int h = (500 - 12) / 4;
    QCOMPARE(out.cells.back().panel, (Rect{9 * 102 + 2, 3 * (h + 2) + 2, 100, h}));
    // 374 + 122 + 20 = 516, leaving a scroll maximum of 16.
    QCOMPARE(out.sheet_height, 3 * (h + 2) + 2 + h + 20);
    QCOMPARE(out.scroll_maximum, out.sheet_height - 500);
    QVERIFY(out.scroll_maximum > 0 && out.scroll_maximum < 30);
  }

  void EmptyAlbumKeepsSheet() {
    const CellLayout out = LayoutCells(Size{800, 400}, 10, 4, {}, 400);
    // With no cells the sheet keeps the height passed in as the last argument.
    QCOMPARE(out.sheet_height, 400);
    QCOMPARE(out.scroll_maximum, 0);
  }

  void ColumnChangeRearranges() {
    const std::vector<std::optional<Size>> pictures(30, std::nullopt);
    const CellLayout ten = LayoutCells(Size{1028, 492}, 10, 4, pictures, 492);
    const CellLayout five = LayoutCells(Size{1028, 492}, 5, 4, pictures, 492);
    // With ten columns, cell 10 starts the second row at 124.
    QCOMPARE(ten.cells[10].panel.top, 124);
    QCOMPARE(five.cells[10].panel.left, 2);
    // With five columns the same cell starts the third row at 246.
    QCOMPARE(five.cells[10].panel.top, 2 * 122 + 2);
    QCOMPARE(five.cells[4].panel.width, (1028 - 28) / 5);
    QVERIFY(five.sheet_height > ten.sheet_height);
  }

  void ZeroCountsDoNotDivideByZero() {
    const std::vector<std::optional<Size>> pictures(3, Size{10, 10});
    // Zero columns and rows lay out the same as one of each.
    const CellLayout zero = LayoutCells(Size{1028, 492}, 0, 0, pictures, 492);
    const CellLayout one = LayoutCells(Size{1028, 492}, 1, 1, pictures, 492);
    QCOMPARE(zero.cells.size(), size_t{3});
    for (size_t i = 0; i < 3; ++i) QCOMPARE(zero.cells[i].panel, one.cells[i].panel);
    const CellGeometry first = FirstPlacement(Size{1028, 492}, 0, 0, 1, 1, Size{10, 10});
    // With zero counts the width comes to 1028 − 40 = 988, as if there were one column.
    QCOMPARE(first.panel.width, 988);
  }

  void TinyCellsDoNotCrash() {
    // h0 - 28 is 0 here: the fit treats the cell as wider than any picture.
    const CellGeometry cell = FirstPlacement(Size{100, 40}, 1, 1, 1, 1, Size{300, 200});
    // (40 − 12) / 1 = 28 leaves no picture space once 28 is taken off, and the fit then yields a
    // negative height.
    QCOMPARE(cell.panel.height, 28);
    QVERIFY(cell.picture);
    QCOMPARE(cell.picture->height, -4);
    // Zero-sized pictures still give one cell each.
    const CellLayout out = LayoutCells(Size{10, 10}, 4, 4, {Size{0, 0}, Size{5, 0}}, 10);
    QCOMPARE(out.cells.size(), size_t{2});
  }
};

}  // namespace kadrion

// No widgets are created, so no GUI application is needed.
QTEST_GUILESS_MAIN(kadrion::GridGeometryTest)
#include "grid_geometry_test.moc"
