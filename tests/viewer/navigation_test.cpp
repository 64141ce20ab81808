#include "viewer/navigation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTest>
#include <optional>
#include <stdexcept>

Q_DECLARE_METATYPE(kadrion::StepButtons)
Q_DECLARE_METATYPE(kadrion::StepDirection)
Q_DECLARE_METATYPE(std::optional<int>)

namespace kadrion {

char* toString(const StepButtons& b) {
  return qstrdup(QString("previous %1, next %2")
                     .arg(b.previous_enabled ? "on" : "off", b.next_enabled ? "on" : "off")
                     .toUtf8());
}

namespace {

constexpr StepButtons kBoth{true, true};
constexpr StepButtons kPreviousOnly{true, false};
constexpr StepButtons kNextOnly{false, true};
constexpr StepButtons kNeither{false, false};

// An album in the store: the picture numbers FindPicture finds, and every number it was asked for.
struct FakeAlbum {
  QSet<int> numbers;
  QList<int> asked;

  std::function<bool(int)> Finder() {
    return [this](int number) {
      asked.append(number);
      return numbers.contains(number);
    };
  }
};

QSet<int> Pictures(int first, int last) {
  QSet<int> numbers;
  for (int n = first; n <= last; ++n) numbers.insert(n);
  return numbers;
}

class NavigationTest : public QObject {
  Q_OBJECT

 private slots:
  void OpeningIndex_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cells");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::newRow("the selected cell") << 2 << 5 << std::optional<int>(2);
    QTest::newRow("the last cell") << 4 << 5 << std::optional<int>(4);
    QTest::newRow("no selection starts at the first") << -1 << 5 << std::optional<int>(0);
    QTest::newRow("a selection past the cells") << 5 << 5 << std::optional<int>(0);
    QTest::newRow("no cells") << -1 << 0 << std::optional<int>();
    QTest::newRow("no cells, a stale selection") << 3 << 0 << std::optional<int>();
  }

  void OpeningIndex() {
    QFETCH(int, selected);
    QFETCH(int, cells);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(kadrion::OpeningIndex(selected, cells), expected);
  }

  void StepButtonsAt_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("cells");
    QTest::addColumn<StepButtons>("expected");
    QTest::newRow("the last of several") << 4 << 5 << kPreviousOnly;
    QTest::newRow("the first of several") << 0 << 5 << kNextOnly;
    QTest::newRow("in the middle") << 2 << 5 << kBoth;
    QTest::newRow("the only cell") << 0 << 1 << kNeither;
  }

  void StepButtonsAt() {
    QFETCH(int, index);
    QFETCH(int, cells);
    QFETCH(StepButtons, expected);
    QCOMPARE(kadrion::StepButtonsAt(index, cells), expected);
  }

  void Step_data() {
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("cells");
    QTest::addColumn<StepButtons>("buttons");
    QTest::addColumn<int>("expected_index");
    QTest::addColumn<StepButtons>("expected_buttons");
    QTest::addColumn<bool>("moved");
    QTest::newRow("next onto the last cell disables next")
        << true << 3 << 5 << kBoth << 4 << kPreviousOnly << true;
    QTest::newRow("next from the first enables previous")
        << true << 0 << 5 << kNextOnly << 1 << kBoth << true;
    QTest::newRow("next at the last cell moves nothing")
        << true << 4 << 5 << kPreviousOnly << 4 << kPreviousOnly << false;
    QTest::newRow("next at the end keeps next's state") << true << 4 << 5 << kBoth << 4 << kBoth << false;
    QTest::newRow("next on the only cell enables previous")
        << true << 0 << 1 << kNeither << 0 << kPreviousOnly << false;
    QTest::newRow("previous onto the first cell disables previous")
        << false << 1 << 5 << kBoth << 0 << kNextOnly << true;
    QTest::newRow("previous from the last enables next")
        << false << 4 << 5 << kPreviousOnly << 3 << kBoth << true;
    QTest::newRow("previous at the first cell moves nothing")
        << false << 0 << 5 << kNextOnly << 0 << kNextOnly << false;
    QTest::newRow("previous on the only cell enables next")
        << false << 0 << 1 << kNeither << 0 << kNextOnly << false;
  }

  void Step() {
    QFETCH(bool, forward);
    QFETCH(int, index);
    QFETCH(int, cells);
    QFETCH(StepButtons, buttons);
    QFETCH(int, expected_index);
    QFETCH(StepButtons, expected_buttons);
    QFETCH(bool, moved);
    const StepOutcome outcome =
        forward ? StepNext(index, cells, buttons) : StepPrevious(index, cells, buttons);
    QCOMPARE(outcome.current_index, expected_index);
    QCOMPARE(outcome.buttons, expected_buttons);
    QCOMPARE(outcome.moved, moved);
  }

  // Walking an album of 5 cells to its end and back leaves the buttons as the opening would.
  void StepsAgreeWithTheOpening() {
    int index = 0;
    StepButtons buttons = kadrion::StepButtonsAt(index, 5);
    for (int step = 0; step < 6; ++step) {
      const StepOutcome outcome = StepNext(index, 5, buttons);
      index = outcome.current_index;
      buttons = outcome.buttons;
      QCOMPARE(buttons, kadrion::StepButtonsAt(index, 5));
    }
    QCOMPARE(index, 4);
    for (int step = 0; step < 6; ++step) {
      const StepOutcome outcome = StepPrevious(index, 5, buttons);
      index = outcome.current_index;
      buttons = outcome.buttons;
      QCOMPARE(buttons, kadrion::StepButtonsAt(index, 5));
    }
    QCOMPARE(index, 0);
  }

  void CountWheel_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delta");
    QTest::addColumn<StepButtons>("buttons");
    QTest::addColumn<int>("expected_count");
    QTest::addColumn<StepDirection>("step");
    QTest::newRow("first notch counts") << 0 << -120 << kBoth << 1 << StepDirection::kNone;
    QTest::newRow("second notch counts") << 1 << -120 << kBoth << 2 << StepDirection::kNone;
    QTest::newRow("third towards the user steps next") << 2 << -120 << kBoth << 0 << StepDirection::kNext;
    QTest::newRow("third away from the user steps back")
        << 2 << 120 << kBoth << 0 << StepDirection::kPrevious;
    QTest::newRow("third with next disabled only restarts")
        << 2 << -120 << kPreviousOnly << 0 << StepDirection::kNone;
    QTest::newRow("third with previous disabled only restarts")
        << 2 << 120 << kNextOnly << 0 << StepDirection::kNone;
  }

  void CountWheel() {
    QFETCH(int, count);
    QFETCH(int, delta);
    QFETCH(StepButtons, buttons);
    QFETCH(int, expected_count);
    QFETCH(StepDirection, step);
    const WheelOutcome outcome = kadrion::CountWheel(count, delta, buttons);
    QCOMPARE(outcome.wheel_count, expected_count);
    QCOMPARE(outcome.step, step);
  }

  void EveryThirdNotchSteps() {
    int count = 0;
    QList<int> steps_at;
    for (int notch = 1; notch <= 9; ++notch) {
      const WheelOutcome outcome = kadrion::CountWheel(count, -120, kBoth);
      count = outcome.wheel_count;
      if (outcome.step == StepDirection::kNext) steps_at.append(notch);
    }
    QCOMPARE(steps_at, (QList<int>{3, 6, 9}));
  }

  void SoundAndZoomPlaces_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("label_width");
    QTest::addColumn<int>("button_left");
    QTest::addColumn<int>("label_left");
    QTest::addColumn<int>("zoom_left");
    // Stopped: 95 + 38 + 10 = 143; running: 229 + 28 = 257. The zoom box 39 + 10 further.
    QTest::newRow("stopped") << false << 20 << 143 << 152 << 192;
    QTest::newRow("running") << true << 20 << 257 << 266 << 306;
    QTest::newRow("label wider than the button") << false << 50 << 143 << 138 << 192;
  }

  void SoundAndZoomPlaces() {
    QFETCH(bool, running);
    QFETCH(int, label_width);
    QFETCH(int, button_left);
    QFETCH(int, label_left);
    QFETCH(int, zoom_left);
    ToolBarGeometry geometry;
    geometry.sound_label_width = label_width;
    QCOMPARE(kadrion::SoundAndZoomPlaces(running, geometry),
             (ToolBarPlaces{button_left, label_left, zoom_left}));
  }

  void ToggleSlideShowStartsAndStops() {
    ToolBarGeometry geometry;
    geometry.sound_label_width = 20;
    const SlideShowToggle started = ToggleSlideShow(false, 1, 0, kBoth, geometry);
    QVERIFY(started.running);
    QCOMPARE(started.slide_position, 2);  // the number of the picture on screen
    QCOMPARE(started.buttons, kNeither);
    QCOMPARE(started.places, kadrion::SoundAndZoomPlaces(true, geometry));

    const SlideShowToggle stopped = ToggleSlideShow(true, 1, 5, started.buttons, geometry);
    QVERIFY(!stopped.running);
    QCOMPARE(stopped.slide_position, 5);
    QCOMPARE(stopped.buttons, kBoth);
    QCOMPARE(stopped.places, kadrion::SoundAndZoomPlaces(false, geometry));

    // On the last cell the step buttons come back as they were, each inverted twice.
    const SlideShowToggle at_end = ToggleSlideShow(false, 4, 0, kPreviousOnly, geometry);
    QCOMPARE(at_end.buttons, kNextOnly);
    QCOMPARE(ToggleSlideShow(true, 4, 1, at_end.buttons, geometry).buttons, kPreviousOnly);
  }

  // A show started at a cell, then ticked: the pictures it shows, in order.
  void SlideShowSequence_data() {
    QTest::addColumn<int>("cells");
    QTest::addColumn<QSet<int>>("found");
    QTest::addColumn<int>("start_index");
    QTest::addColumn<bool>("round");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("stopped_after");  // the tick that stops the show, 0 when it runs on
    QTest::newRow("5 cells from cell 0 loop")
        << 5 << Pictures(1, 5) << 0 << true << 7 << QList<int>{2, 3, 4, 5, 1, 2, 3} << 0;
    QTest::newRow("5 cells from the last cell wrap to 1")
        << 5 << Pictures(1, 5) << 4 << true << 6 << QList<int>{1, 2, 3, 4, 5, 1} << 0;
    // Past the last cell the search goes two numbers further: picture 5 beyond a missing 4 is shown.
    QTest::newRow("from the last cell a numbering gap is crossed")
        << 3 << (QSet<int>{1, 2, 3, 5}) << 2 << true << 5 << QList<int>{5, 1, 2, 3, 1} << 0;
    QTest::newRow("without the loop the show stops at the last picture")
        << 5 << Pictures(1, 5) << 2 << false << 2 << QList<int>{4, 5} << 2;
    QTest::newRow("without the loop, from the last cell: once round")
        << 5 << Pictures(1, 5) << 4 << false << 5 << QList<int>{1, 2, 3, 4, 5} << 5;
    QTest::newRow("the only cell shows itself again")
        << 1 << Pictures(1, 1) << 0 << true << 3 << QList<int>{1, 1, 1} << 0;
    QTest::newRow("an emptied album stops after one pass")
        << 5 << QSet<int>{} << 1 << true << 1 << QList<int>{} << 1;
  }

  void SlideShowSequence() {
    QFETCH(int, cells);
    QFETCH(QSet<int>, found);
    QFETCH(int, start_index);
    QFETCH(bool, round);
    QFETCH(int, ticks);
    QFETCH(QList<int>, shown);
    QFETCH(int, stopped_after);
    FakeAlbum album{found, {}};
    const StepButtons opening = kadrion::StepButtonsAt(start_index, cells);
    const SlideShowToggle started = ToggleSlideShow(false, start_index, 0, opening, {});
    int position = started.slide_position;
    QList<int> seen;
    int stopped_at = 0;
    for (int tick = 1; tick <= ticks && stopped_at == 0; ++tick) {
      const SlideTickOutcome outcome = SlideTick(position, cells, round, album.Finder());
      if (outcome.shown_number) seen.append(*outcome.shown_number);
      position = outcome.slide_position;
      if (outcome.stop_show) stopped_at = tick;
    }
    QCOMPARE(seen, shown);
    QCOMPARE(stopped_at, stopped_after);
    // The show never moves the current cell: stopped, stepping goes on from where it started.
    const SlideShowToggle stopped = ToggleSlideShow(true, start_index, position, started.buttons, {});
    QCOMPARE(stopped.buttons, opening);
  }

  // From the last of 5 cells the first tick asks for 6 and 7, wraps, and finds 1.
  void TickPastTheEndAsksTwoMoreNumbers() {
    FakeAlbum album{Pictures(1, 5), {}};
    const SlideTickOutcome outcome = SlideTick(5, 5, true, album.Finder());
    QCOMPARE(album.asked, (QList<int>{6, 7, 1}));
    QCOMPARE(outcome.shown_number, std::optional<int>(1));
    QCOMPARE(outcome.slide_position, 1);
  }

  // One fruitless pass asks for every number of the loop once, then gives up.
  void FruitlessPass_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QList<int>>("asked");
    QTest::newRow("5 cells from picture 2") << 2 << 5 << QList<int>{3, 4, 5, 6, 7, 1, 2};
    QTest::newRow("no cells") << 0 << 0 << QList<int>{1, 2};
    QTest::newRow("a position past the loop") << 9 << 2 << QList<int>{10, 1, 2, 3, 4};
    QTest::newRow("a negative position starts at picture 1") << -7 << 2 << QList<int>{1, 2, 3, 4};
  }

  void FruitlessPass() {
    QFETCH(int, position);
    QFETCH(int, cells);
    QFETCH(QList<int>, asked);
    FakeAlbum album;
    const SlideTickOutcome outcome = SlideTick(position, cells, true, album.Finder());
    QCOMPARE(album.asked, asked);
    QVERIFY(!outcome.shown_number);
    QVERIFY(outcome.stop_show);
  }

  // After a show stopped on picture 5 that was started at cell 1, the next step shows cell 2.
  void StepAfterTheShowGoesOnFromItsStart() {
    FakeAlbum album{Pictures(1, 5), {}};
    const SlideShowToggle started = ToggleSlideShow(false, 1, 0, kBoth, {});
    SlideTickOutcome outcome{std::nullopt, started.slide_position, false};
    for (int tick = 0; tick < 3; ++tick) outcome = SlideTick(outcome.slide_position, 5, true, album.Finder());
    QCOMPARE(outcome.shown_number, std::optional<int>(5));
    const SlideShowToggle stopped = ToggleSlideShow(true, 1, outcome.slide_position, started.buttons, {});
    const StepOutcome step = StepNext(1, 5, stopped.buttons);
    QVERIFY(step.moved);
    QCOMPARE(step.current_index, 2);
  }

  // While the show runs no step button is on, whatever cell it started at; stopped, each is on
  // exactly when there is a cell on its side.
  void SlideShowButtons_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("cells");
    QTest::addColumn<StepButtons>("expected");
    QTest::newRow("running at the first") << true << 0 << 5 << kNeither;
    QTest::newRow("running at the last") << true << 4 << 5 << kNeither;
    QTest::newRow("stopped at the first") << false << 0 << 5 << kNextOnly;
    QTest::newRow("stopped inside") << false << 2 << 5 << kBoth;
    QTest::newRow("stopped at the last") << false << 4 << 5 << kPreviousOnly;
    QTest::newRow("stopped on the only cell") << false << 0 << 1 << kNeither;
  }
  void SlideShowButtons() {
    QFETCH(bool, running);
    QFETCH(int, current);
    QFETCH(int, cells);
    QFETCH(StepButtons, expected);
    QCOMPARE(kadrion::SlideShowButtons(running, current, cells), expected);
  }

  void ReadFailureEndsTheTick() {
    const auto failing = [](int) -> bool { throw std::runtime_error("Photos.dat"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, SlideTick(0, 5, true, failing));
  }
};

}  // namespace
}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::NavigationTest)
#include "navigation_test.moc"
