#include "viewer/zoom_fit.h"

#include <QString>
#include <QTest>
#include <limits>
#include <optional>
#include <string>

Q_DECLARE_METATYPE(kadrion::PixelSize)
Q_DECLARE_METATYPE(kadrion::FrameRect)
Q_DECLARE_METATYPE(kadrion::ShownKind)
Q_DECLARE_METATYPE(kadrion::Placement::Outcome)
Q_DECLARE_METATYPE(kadrion::ZoomKey)
Q_DECLARE_METATYPE(std::optional<int>)

namespace kadrion {

char* toString(const PixelSize& s) { return qstrdup(QString("%1 x %2").arg(s.width).arg(s.height).toUtf8()); }

char* toString(const FrameRect& r) {
  return qstrdup(QString("(%1, %2, %3 x %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height).toUtf8());
}

namespace {

constexpr int kNone = -1;  // no selection in the zoom box: the typed text decides
constexpr int kIntMax = std::numeric_limits<int>::max();

// The client area every example uses: 1000 x 717 pixels, so the band is 717 - 41 - 76 = 600 high.
ViewerArea ExampleArea() { return {1000, 717}; }

ZoomBox Box(int selection, const QString& text) {
  ZoomBox box;
  if (selection != kNone) box.selection = selection;
  box.text = text.toStdString();
  return box;
}

class ZoomFitTest : public QObject {
  Q_OBJECT

 private slots:
  void BandOfTheExampleWindow() { QCOMPARE(ExampleArea().Band(), 600); }

  void LeadingNumberReadsTheDigitsAtTheStart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::newRow("percent") << "150%" << std::optional<int>(150);
    QTest::newRow("digits alone") << "75" << std::optional<int>(75);
    QTest::newRow("sign first") << "%20" << std::optional<int>(0);
    QTest::newRow("a list text") << "Лучший" << std::optional<int>(0);
    QTest::newRow("empty") << "" << std::optional<int>(0);
    QTest::newRow("a minus is not a digit") << "-5" << std::optional<int>(0);
    QTest::newRow("a blank is not a digit") << " 5" << std::optional<int>(0);
    QTest::newRow("digits after text are ignored") << "12ab34" << std::optional<int>(12);
    QTest::newRow("leading zeros") << "000000000000000000012%" << std::optional<int>(12);
    QTest::newRow("largest 32-bit") << "2147483647%" << std::optional<int>(kIntMax);
    QTest::newRow("one beyond 32-bit") << "2147483648%" << std::optional<int>();
    QTest::newRow("far beyond") << "99999999999999999999" << std::optional<int>();
  }

  void LeadingNumberReadsTheDigitsAtTheStart() {
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(LeadingNumber(text.toStdString()), expected);
  }

  void ChoiceListIsTheBoxList() {
    QCOMPARE(kZoomChoiceTexts[kZoomBestFit], std::string_view("Лучший"));
    QCOMPARE(kZoomChoiceTexts[kZoomFillFit], std::string_view("Во весь"));
    QCOMPARE(kZoomChoiceTexts[0], std::string_view("1600%"));
    QCOMPARE(kZoomChoiceTexts[7], std::string_view("25%"));
  }

  void Place_data() {
    QTest::addColumn<ShownKind>("kind");
    QTest::addColumn<PixelSize>("picture");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Placement::Outcome>("outcome");
    QTest::addColumn<PixelSize>("display");
    QTest::addColumn<FrameRect>("frame");
    const auto still = ShownKind::kStill;
    const auto animation = ShownKind::kAnimation;
    const auto placed = Placement::Outcome::kPlaced;
    const auto unchanged = Placement::Outcome::kUnchanged;
    const auto error = Placement::Outcome::kConversionError;

    // Best fit: the double of a still picture must fit into the band less two pixels.
    QTest::newRow("400x300 still best: double too high, fitted")
        << still << PixelSize{400, 300} << 8 << "" << placed << PixelSize{800, 598}
        << FrameRect{100, 42, 802, 600};
    QTest::newRow("400x300 animation best: doubled") << animation << PixelSize{400, 300} << 8 << "" << placed
                                                     << PixelSize{800, 600} << FrameRect{100, 41, 802, 602};
    QTest::newRow("1200x500 still best: width limits, trunc")
        << still << PixelSize{1200, 500} << 8 << "" << placed << PixelSize{1000, 416}
        << FrameRect{0, 133, 1002, 418};
    QTest::newRow("1200x500 animation best: width limits, nearest")
        << animation << PixelSize{1200, 500} << 8 << "" << placed << PixelSize{1000, 417}
        << FrameRect{0, 132, 1002, 419};
    QTest::newRow("200x100 still best: doubled") << still << PixelSize{200, 100} << 8 << "" << placed
                                                 << PixelSize{400, 200} << FrameRect{300, 241, 402, 202};
    // Height limits: the still picture's width is scaled by the whole band, its height is band - 2.
    QTest::newRow("1600x1200 still best: height limits")
        << still << PixelSize{1600, 1200} << 8 << "" << placed << PixelSize{800, 598}
        << FrameRect{100, 42, 802, 600};
    QTest::newRow("1600x1200 animation best: height limits")
        << animation << PixelSize{1600, 1200} << 8 << "" << placed << PixelSize{800, 600}
        << FrameRect{100, 41, 802, 602};
    // Fill fit: always scaled to the whole band, never doubled.
    QTest::newRow("200x100 still fill") << still << PixelSize{200, 100} << 9 << "" << placed
                                        << PixelSize{1000, 500} << FrameRect{0, 91, 1002, 502};
    QTest::newRow("400x300 still fill: the whole band")
        << still << PixelSize{400, 300} << 9 << "" << placed << PixelSize{800, 600}
        << FrameRect{100, 41, 802, 602};
    QTest::newRow("1200x500 still fill: trunc") << still << PixelSize{1200, 500} << 9 << "" << placed
                                                << PixelSize{1000, 416} << FrameRect{0, 133, 1002, 418};
    QTest::newRow("1200x500 animation fill: nearest")
        << animation << PixelSize{1200, 500} << 9 << "" << placed << PixelSize{1000, 417}
        << FrameRect{0, 132, 1002, 419};
    // Fixed choices: whole factors multiply, fractions round halves to even.
    QTest::newRow("100% of 200x100: centred") << still << PixelSize{200, 100} << 4 << "" << placed
                                              << PixelSize{200, 100} << FrameRect{400, 291, 202, 102};
    QTest::newRow("75% of 10x6: 7.5 -> 8, 4.5 -> 4")
        << still << PixelSize{10, 6} << 5 << "" << placed << PixelSize{8, 4} << FrameRect{496, 339, 10, 6};
    QTest::newRow("75% of 10x6 animation: same") << animation << PixelSize{10, 6} << 5 << "" << placed
                                                 << PixelSize{8, 4} << FrameRect{496, 339, 10, 6};
    QTest::newRow("50% of 333x333 from the list") << still << PixelSize{333, 333} << 6 << "" << placed
                                                  << PixelSize{166, 166} << FrameRect{417, 258, 168, 168};
    QTest::newRow("50% of 333x333 typed") << still << PixelSize{333, 333} << kNone << "50%" << placed
                                          << PixelSize{166, 166} << FrameRect{417, 258, 168, 168};
    QTest::newRow("25% of 10x6: 2.5 -> 2, 1.5 -> 2")
        << still << PixelSize{10, 6} << 7 << "" << placed << PixelSize{2, 2} << FrameRect{499, 340, 4, 4};
    // Pinning: a frame larger than the band starts at its top-left corner.
    QTest::newRow("1600% of 100x80: pinned both ways")
        << still << PixelSize{100, 80} << 0 << "" << placed << PixelSize{1600, 1280}
        << FrameRect{0, 41, 1602, 1282};
    QTest::newRow("1600% of 100x25: pinned left only")
        << still << PixelSize{100, 25} << 0 << "" << placed << PixelSize{1600, 400}
        << FrameRect{0, 141, 1602, 402};
    QTest::newRow("500% of 100x150: pinned top only") << still << PixelSize{100, 150} << 2 << "" << placed
                                                      << PixelSize{500, 750} << FrameRect{250, 41, 502, 752};
    QTest::newRow("1000% and 200%") << still << PixelSize{30, 20} << 1 << "" << placed << PixelSize{300, 200}
                                    << FrameRect{350, 241, 302, 202};
    QTest::newRow("200%") << still << PixelSize{30, 20} << 3 << "" << placed << PixelSize{60, 40}
                          << FrameRect{470, 321, 62, 42};
    // Typed percentages.
    QTest::newRow("typed 0 shows a still picture at 1%")
        << still << PixelSize{640, 480} << kNone << "0" << placed << PixelSize{6, 5}
        << FrameRect{497, 338, 8, 7};
    QTest::newRow("typed text without digits: 1% too")
        << still << PixelSize{640, 480} << kNone << "abc" << placed << PixelSize{6, 5}
        << FrameRect{497, 338, 8, 7};
    QTest::newRow("typed 0 leaves an animation as it was")
        << animation << PixelSize{640, 480} << kNone << "0%" << unchanged << PixelSize{} << FrameRect{};
    QTest::newRow("typed 150 of an animation") << animation << PixelSize{101, 33} << kNone << "150" << placed
                                               << PixelSize{152, 50} << FrameRect{424, 316, 154, 52};
    QTest::newRow("a selection outside the list counts as typed")
        << still << PixelSize{333, 333} << 12 << "50%" << placed << PixelSize{166, 166}
        << FrameRect{417, 258, 168, 168};
    QTest::newRow("digits beyond 32-bit: still")
        << still << PixelSize{640, 480} << kNone << "2147483648%" << error << PixelSize{} << FrameRect{};
    QTest::newRow("digits beyond 32-bit: animation")
        << animation << PixelSize{640, 480} << kNone << "99999999999" << error << PixelSize{} << FrameRect{};
    // A huge percentage is shown at the largest one whose products stay in 32 bits:
    // 2147483647 div 100 = 21474836, and 21474836 x 80 / 100 = 17179868.8.
    QTest::newRow("a huge percentage is capped")
        << still << PixelSize{100, 80} << kNone << "2000000000%" << placed << PixelSize{21474836, 17179869}
        << FrameRect{0, 41, 21474838, 17179871};
    QTest::newRow("the largest percentage is capped")
        << animation << PixelSize{100, 80} << kNone << "2147483647" << placed << PixelSize{21474836, 17179869}
        << FrameRect{0, 41, 21474838, 17179871};
    QTest::newRow("a picture without pixels changes nothing")
        << still << PixelSize{0, 480} << 8 << "" << unchanged << PixelSize{} << FrameRect{};
  }

  void Place() {
    QFETCH(ShownKind, kind);
    QFETCH(PixelSize, picture);
    QFETCH(int, selection);
    QFETCH(QString, text);
    QFETCH(Placement::Outcome, outcome);
    QFETCH(PixelSize, display);
    QFETCH(FrameRect, frame);
    const ZoomBox box = Box(selection, text);
    const Placement placed = kind == ShownKind::kStill ? PlacePicture(picture, ExampleArea(), box)
                                                       : PlaceAnimation(picture, ExampleArea(), box);
    QCOMPARE(placed.outcome, outcome);
    if (outcome != Placement::Outcome::kPlaced) return;
    QCOMPARE(placed.display, display);
    QCOMPARE(placed.frame, frame);
  }

  // A huge picture at a large choice, or a degenerate window, still gives sizes the window can use.
  void SizesStayWithinCoordinates_data() {
    QTest::addColumn<PixelSize>("picture");
    QTest::addColumn<int>("client_width");
    QTest::addColumn<int>("client_height");
    QTest::addColumn<int>("selection");
    QTest::newRow("widest picture at 1600%") << PixelSize{kIntMax, kIntMax} << 1000 << 717 << 0;
    QTest::newRow("widest picture at 100%") << PixelSize{kIntMax, 1} << 1000 << 717 << 4;
    QTest::newRow("best fit in a window without a band") << PixelSize{400, 300} << 1000 << 100 << 8;
    QTest::newRow("fill fit in a window without width") << PixelSize{400, 300} << 0 << 717 << 9;
    QTest::newRow("best fit of a sliver") << PixelSize{kIntMax, 1} << 1000 << 717 << 8;
  }

  void SizesStayWithinCoordinates() {
    QFETCH(PixelSize, picture);
    QFETCH(int, client_width);
    QFETCH(int, client_height);
    QFETCH(int, selection);
    const ViewerArea area{client_width, client_height};
    for (const ShownKind kind : {ShownKind::kStill, ShownKind::kAnimation}) {
      const Placement placed = kind == ShownKind::kStill ? PlacePicture(picture, area, Box(selection, ""))
                                                         : PlaceAnimation(picture, area, Box(selection, ""));
      QCOMPARE(placed.outcome, Placement::Outcome::kPlaced);
      QVERIFY(placed.display.width >= 0 && placed.display.height >= 0);
      QVERIFY(placed.display.width <= kIntMax / 4 && placed.display.height <= kIntMax / 4);
      QCOMPARE(placed.frame.width, placed.display.width + 2);
      QCOMPARE(placed.frame.height, placed.display.height + 2);
    }
  }

  void MaxZoomPercentKeepsProductsIn32Bits_data() {
    QTest::addColumn<PixelSize>("picture");
    QTest::addColumn<int>("expected");
    QTest::newRow("100x80") << PixelSize{100, 80} << 21474836;
    QTest::newRow("taller than wide") << PixelSize{80, 100} << 21474836;
    QTest::newRow("a 24-megapixel photo") << PixelSize{6000, 4000} << 357913;
    QTest::newRow("one pixel") << PixelSize{1, 1} << kIntMax;
  }

  void MaxZoomPercentKeepsProductsIn32Bits() {
    QFETCH(PixelSize, picture);
    QFETCH(int, expected);
    const int most = MaxZoomPercent(picture);
    QCOMPARE(most, expected);
    QVERIFY(static_cast<long long>(most) * picture.width <= kIntMax);
    QVERIFY(static_cast<long long>(most) * picture.height <= kIntMax);
  }

  void FitToBandRoundsAsAsked_data() {
    QTest::addColumn<PixelSize>("picture");
    QTest::addColumn<int>("decision_band");
    QTest::addColumn<int>("scale_band");
    QTest::addColumn<int>("height_band");
    QTest::addColumn<PixelSize>("trunc");
    QTest::addColumn<PixelSize>("nearest");
    // rH = 300 / 598 >= rW = 0.4: r = 300 / 600, w = 400 / 0.5 = 800, h = 598.
    QTest::newRow("height limits, three bands")
        << PixelSize{400, 300} << 598 << 600 << 598 << PixelSize{800, 598} << PixelSize{800, 598};
    // The width limits: 500 / 1.2 = 416.67.
    QTest::newRow("width limits") << PixelSize{1200, 500} << 600 << 600 << 600 << PixelSize{1000, 416}
                                  << PixelSize{1000, 417};
    // Height limits with a fraction: 700 / (650 / 600) = 646.15.
    QTest::newRow("height limits, fraction")
        << PixelSize{700, 650} << 600 << 600 << 600 << PixelSize{646, 600} << PixelSize{646, 600};
    // rH = 598 / 598 = rW = 1000 / 1000: a tie goes to the height, scaled by the whole band:
    // 1000 / (598 / 600) = 1003.34.
    QTest::newRow("a tie goes to the height")
        << PixelSize{1000, 598} << 598 << 600 << 598 << PixelSize{1003, 598} << PixelSize{1003, 598};
    // rW = 1.01 > rH: h = 50 / 1.01 = 49.505, trunc 49, nearest 50.
    QTest::newRow("width limits, near a half")
        << PixelSize{1010, 50} << 600 << 600 << 600 << PixelSize{1000, 49} << PixelSize{1000, 50};
  }

  void FitToBandRoundsAsAsked() {
    QFETCH(PixelSize, picture);
    QFETCH(int, decision_band);
    QFETCH(int, scale_band);
    QFETCH(int, height_band);
    QFETCH(PixelSize, trunc);
    QFETCH(PixelSize, nearest);
    QCOMPARE(FitToBand(picture, 1000, decision_band, scale_band, height_band, FitRounding::kTrunc), trunc);
    QCOMPARE(FitToBand(picture, 1000, decision_band, scale_band, height_band, FitRounding::kNearest),
             nearest);
  }

  // A choice from the list drops the frame's two extra pixels: the picture at left 1, top 1 then
  // loses its last column and row under the frame's edge.
  void ZoomChangedNarrowsTheFrame() {
    const Placement placed = PlacePicture({400, 300}, ExampleArea(), Box(kZoomBestFit, ""));
    QCOMPARE(placed.frame, (FrameRect{100, 42, 802, 600}));
    QCOMPARE(ZoomChangedFrame(placed), (FrameRect{100, 42, 800, 598}));
  }

  void CurrentZoomPercent_data() {
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("display_width");
    QTest::addColumn<int>("picture_width");
    QTest::addColumn<std::optional<int>>("expected");
    const int percents[] = {1600, 1000, 500, 200, 100, 75, 50, 25};
    for (int choice = 0; choice < 8; ++choice) {
      QTest::addRow("choice %d", choice) << choice << "" << 123 << 45 << std::optional<int>(percents[choice]);
    }
    QTest::newRow("best fit 800 of 400") << 8 << "Лучший" << 800 << 400 << std::optional<int>(200);
    QTest::newRow("fill fit 1000 of 1200") << 9 << "Во весь" << 1000 << 1200 << std::optional<int>(83);
    QTest::newRow("12.5 rounds to 12") << 8 << "" << 1 << 8 << std::optional<int>(12);
    QTest::newRow("37.5 rounds to 38") << 9 << "" << 3 << 8 << std::optional<int>(38);
    QTest::newRow("typed") << kNone << "150%" << 1 << 1 << std::optional<int>(150);
    QTest::newRow("typed without digits") << kNone << "%" << 1 << 1 << std::optional<int>(0);
    QTest::newRow("typed beyond 32-bit") << kNone << "5000000000" << 1 << 1 << std::optional<int>();
  }

  void CurrentZoomPercent() {
    QFETCH(int, selection);
    QFETCH(QString, text);
    QFETCH(int, display_width);
    QFETCH(int, picture_width);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(kadrion::CurrentZoomPercent(Box(selection, text), display_width, picture_width), expected);
  }

  void ZoomKeyStep_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<ZoomKey>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("plus from the best fit's 200") << 200 << ZoomKey::kIn << 210;
    QTest::newRow("minus at 25%") << 25 << ZoomKey::kOut << 15;
    QTest::newRow("minus at 9% stops at 1%") << 9 << ZoomKey::kOut << 1;
    QTest::newRow("minus at 1%") << 1 << ZoomKey::kOut << 1;
    QTest::newRow("plus from a typed 0") << 0 << ZoomKey::kIn << 10;
    QTest::newRow("plus at the top stays in range") << kIntMax - 3 << ZoomKey::kIn << kIntMax;
  }

  void ZoomKeyStep() {
    QFETCH(int, current);
    QFETCH(ZoomKey, key);
    QFETCH(int, expected);
    QCOMPARE(kadrion::ZoomKeyStep(current, key), expected);
  }

  void ZoomWheelStep_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("one notch up") << 100 << 120 << 110;
    QTest::newRow("two notches up") << 100 << 240 << 120;
    QTest::newRow("one notch down at 5% stops at 1%") << 5 << -120 << 1;
    QTest::newRow("a fine wheel: 13 / 12 -> 1") << 100 << 13 << 101;
    QTest::newRow("toward zero: -11 / 12 -> 0") << 100 << -11 << 100;
    QTest::newRow("toward zero: -13 / 12 -> -1") << 100 << -13 << 99;
    QTest::newRow("up at the top stays in range") << kIntMax << 120 << kIntMax;
    QTest::newRow("the largest turn down") << 100 << std::numeric_limits<int>::min() << 1;
  }

  void ZoomWheelStep() {
    QFETCH(int, current);
    QFETCH(int, delta);
    QFETCH(int, expected);
    QCOMPARE(kadrion::ZoomWheelStep(current, delta), expected);
  }

  // Plus at "Лучший" on a 400 x 300 picture shown at 800 x 598: 210%, typed, pinned at the top.
  void PlusFromTheBestFitChainsTheRules() {
    const PixelSize picture{400, 300};
    const Placement best = PlacePicture(picture, ExampleArea(), Box(kZoomBestFit, ""));
    const std::optional<int> current =
        kadrion::CurrentZoomPercent(Box(kZoomBestFit, ""), best.display.width, picture.width);
    QVERIFY(current);
    const int stepped = kadrion::ZoomKeyStep(*current, ZoomKey::kIn);
    QCOMPARE(PercentText(stepped), std::string("210%"));
    const Placement placed = PlacePicture(picture, ExampleArea(), Box(kNone, QString::number(stepped)));
    QCOMPARE(placed.display, (PixelSize{840, 630}));
    QCOMPARE(placed.frame, (FrameRect{80, 41, 842, 632}));
  }

  void WithPercentSign_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed number") << "150"
                                  << "150%";
    QTest::newRow("already a percentage") << "150%"
                                          << "150%";
    QTest::newRow("empty") << ""
                           << "%";
    QTest::newRow("a percent sign inside") << "1%5"
                                           << "1%5%";
  }

  void WithPercentSign() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(kadrion::WithPercentSign(text.toStdString())), expected);
  }

  void FrameFitsBand_data() {
    QTest::addColumn<FrameRect>("frame");
    QTest::addColumn<bool>("fits");
    QTest::newRow("best fit's frame") << FrameRect{100, 42, 802, 600} << true;
    QTest::newRow("exactly the window and band") << FrameRect{0, 41, 1000, 600} << true;
    QTest::newRow("one pixel too high") << FrameRect{0, 41, 802, 601} << false;
    QTest::newRow("one pixel too wide") << FrameRect{0, 41, 1001, 10} << false;
    QTest::newRow("1600% of 100x80") << FrameRect{0, 41, 1602, 1282} << false;
  }

  void FrameFitsBand() {
    QFETCH(FrameRect, frame);
    QFETCH(bool, fits);
    QCOMPARE(kadrion::FrameFitsBand(frame, ExampleArea()), fits);
  }

  void PullFrameBack_data() {
    QTest::addColumn<FrameRect>("dragged");
    QTest::addColumn<FrameRect>("expected");
    QTest::newRow("1602x1282 dragged 300 right")
        << FrameRect{300, 41, 1602, 1282} << FrameRect{0, 41, 1602, 1282};
    QTest::newRow("1602x1282 dragged far left")
        << FrameRect{-5000, 41, 1602, 1282} << FrameRect{-602, 41, 1602, 1282};
    QTest::newRow("1602x1282 dragged down") << FrameRect{0, 341, 1602, 1282} << FrameRect{0, 41, 1602, 1282};
    QTest::newRow("1602x1282 dragged far up")
        << FrameRect{-100, -4000, 1602, 1282} << FrameRect{-100, -641, 1602, 1282};
    QTest::newRow("1602x1282 inside the limits stays")
        << FrameRect{-300, -200, 1602, 1282} << FrameRect{-300, -200, 1602, 1282};
    QTest::newRow("a band-low frame ends on the caption panel")
        << FrameRect{0, 141, 1602, 402} << FrameRect{0, 239, 1602, 402};
    QTest::newRow("a narrow frame ends flush right")
        << FrameRect{50, 41, 802, 1282} << FrameRect{198, 41, 802, 1282};
    QTest::newRow("a capped frame dragged to the far left")
        << FrameRect{std::numeric_limits<int>::min(), 41, 21474838, 1282}
        << FrameRect{1000 - 21474838, 41, 21474838, 1282};
  }

  void PullFrameBack() {
    QFETCH(FrameRect, dragged);
    QFETCH(FrameRect, expected);
    QCOMPARE(kadrion::PullFrameBack(dragged, ExampleArea()), expected);
  }
};

}  // namespace
}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::ZoomFitTest)
#include "zoom_fit_test.moc"
