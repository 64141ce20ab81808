#include "viewer/viewer_layout.h"

#include <QTest>

namespace kadrion {
namespace {

class ViewerLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // The window of 1000 x 717 client pixels: the bars span it, the edits leave room for the two
  // columns of scroll buttons, and the sound button and the zoom box stand where the show puts them.
  void LayoutViewer_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sound_left");
    QTest::addColumn<int>("zoom_left");
    QTest::newRow("stopped") << false << 143 << 192;
    QTest::newRow("show running") << true << 257 << 306;
  }
  void LayoutViewer() {
    QFETCH(bool, running);
    QFETCH(int, sound_left);
    QFETCH(int, zoom_left);
    ViewerLayoutInput in;
    in.client_width = 1000;
    in.client_height = 717;
    in.show_running = running;
    in.tool_bar.sound_label_width = 21;
    const ViewerLayout layout = kadrion::LayoutViewer(in);
    QCOMPARE(layout.toolbar_width, 1000);
    QCOMPARE(layout.caption_top, 641);
    QCOMPARE(layout.caption_width, 1000);
    QCOMPARE(layout.edit_width, 1000 - 88 - 15 - 20);
    QCOMPARE(layout.scroll_left_column, 88 + 877 + 3);
    QCOMPARE(layout.scroll_right_column, 968 + 15);
    QCOMPARE(layout.places.sound_button_left, sound_left);
    QCOMPARE(layout.places.sound_label_left, sound_left + (39 - 21) / 2);
    QCOMPARE(layout.places.zoom_left, zoom_left);
  }

  // Holding the button of tag 1 on a title of 17 characters empties the edit in 17 ticks; the
  // button of tag 2 then brings it back from its end, two characters a tick, in 9 ticks.
  void ScrollTicksOnSeventeenCharacters() {
    const int loaded = 17;
    int length = loaded;
    int ticks = 0;
    while (length > 0) {
      length -= ScrollDropCount(length);
      ++ticks;
    }
    QCOMPARE(ticks, 17);
    QCOMPARE(ScrollDropCount(0), 0);
    QList<int> lengths;
    while (length < loaded) {
      length = ScrollBackKeepCount(loaded, length);
      lengths.append(length);
    }
    QCOMPARE(lengths, (QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 17}));
    QCOMPARE(ScrollBackKeepCount(loaded, loaded), loaded);
  }
};

}  // namespace
}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::ViewerLayoutTest)
#include "viewer_layout_test.moc"
