#include "mainwindow/start_page_geometry.h"

#include <QTest>

#include "support/geometry_testing.h"

namespace kadrion {

class StartPageGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void Grid_data() {
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("icon_size");
    QTest::addColumn<int>("page_height");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows_per_column");
    QTest::addColumn<int>("panel_width");
    QTest::addColumn<int>("panel_height");
    // A page 620 wide: PW - 20 = 600.
    QTest::newRow("7 albums") << 7 << 70 << 500 << 1 << 7 << 200 << 500;
    QTest::newRow("20 albums") << 20 << 70 << 500 << 3 << 7 << 600 << 500;
    QTest::newRow("8 albums, two columns") << 8 << 70 << 500 << 2 << 4 << 400 << 290;
    QTest::newRow("one album") << 1 << 70 << 500 << 1 << 1 << 200 << 80;
    QTest::newRow("page lower than a row") << 3 << 70 << 40 << 3 << 1 << 600 << 80;
    QTest::newRow("icon size 0") << 3 << 0 << 500 << 1 << 3 << 200 << 13;
    // 120 albums would take 18 columns of 33 pixels: 2 columns of 300 give every name room, and
    // the list, 60 rows high, is taller than the page.
    QTest::newRow("120 albums") << 120 << 70 << 500 << 2 << 60 << 600 << 4210;
    // 9 albums in 3 columns of 200 still leave each name 110 pixels: the rule stands.
    QTest::newRow("9 albums in 3 columns") << 9 << 70 << 210 << 3 << 3 << 600 << 220;
  }
  void Grid() {
    QFETCH(int, albums);
    QFETCH(int, icon_size);
    QFETCH(int, page_height);
    QFETCH(int, columns);
    QFETCH(int, rows_per_column);
    QFETCH(int, panel_width);
    QFETCH(int, panel_height);
    const StartPageGrid grid = ComputeStartPageGrid(albums, icon_size, Size{620, page_height});
    QCOMPARE(grid.columns, columns);
    QCOMPARE(grid.rows_per_column, rows_per_column);
    QCOMPARE(grid.panel.width, panel_width);
    QCOMPARE(grid.panel.height, panel_height);
    QCOMPARE(grid.column_width, panel_width / columns);
  }

  // A page too narrow for one readable column: the column keeps its room, wider than the page.
  void NarrowPageKeepsOneReadableColumn() {
    const StartPageGrid grid = ComputeStartPageGrid(2, 70, Size{150, 500});
    QCOMPARE(grid.columns, 1);
    QCOMPARE(grid.panel, (Size{70 + 20 + kMinAlbumNameWidth, 150}));
  }

  // 20 albums in 3 columns of 7: the third column holds albums 14..19, six of them.
  void AlbumsFillColumnsTopToBottom() {
    const StartPageGrid grid = ComputeStartPageGrid(20, 70, Size{620, 500});
    const Size label{60, 15};
    const Rect first = AlbumLabelRect(grid, 70, 0, label);
    QCOMPARE(first, (Rect{85, 32, 60, 15}));
    QCOMPARE(AlbumLabelRect(grid, 70, 6, label).top, 32 + 6 * 70);
    QCOMPARE(AlbumLabelRect(grid, 70, 7, label).left, 85 + 200);
    QCOMPARE(AlbumLabelRect(grid, 70, 14, label).left, 85 + 400);
    QCOMPARE(AlbumLabelRect(grid, 70, 19, label).top, 32 + 5 * 70);
    // A long name is cut to its column, less the cover slot.
    QCOMPARE(AlbumLabelRect(grid, 70, 0, Size{500, 15}).width, 200 - 20 - 70);
  }

  // The list is centred on the page (halves of a negative difference truncate toward zero); a
  // list larger than the page starts at its top or left edge, from where the page scrolls.
  void ListIsCentred_data() {
    QTest::addColumn<Size>("page");
    QTest::addColumn<Size>("list");
    QTest::addColumn<Rect>("placed");
    QTest::newRow("fits") << Size{1000, 619} << Size{300, 200} << Rect{350, 209, 300, 200};
    QTest::newRow("one pixel wider") << Size{300, 500} << Size{301, 100} << Rect{0, 200, 301, 100};
    QTest::newRow("taller") << Size{620, 500} << Size{600, 2810} << Rect{10, 0, 600, 2810};
  }
  void ListIsCentred() {
    QFETCH(Size, page);
    QFETCH(Size, list);
    QFETCH(Rect, placed);
    QCOMPARE(AlbumListRect(page, list), placed);
  }

  void CoverSitsLeftOfLabel_data() {
    QTest::addColumn<Size>("picture");
    QTest::addColumn<Rect>("cover");
    // Label at (85, 32), 60 x 15; slot 70 wide.
    QTest::newRow("landscape") << Size{300, 200} << Rect{11, 17, 68, 45};
    QTest::newRow("portrait") << Size{200, 300} << Rect{22, 5, 45, 68};
    QTest::newRow("square") << Size{50, 50} << Rect{11, 5, 68, 68};
  }
  void CoverSitsLeftOfLabel() {
    QFETCH(Size, picture);
    QFETCH(Rect, cover);
    QCOMPARE(AlbumCoverRect(70, Rect{85, 32, 60, 15}, picture), cover);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::StartPageGeometryTest)
#include "start_page_geometry_test.moc"
