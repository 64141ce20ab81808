#include "options/colour.h"

#include <QTest>
#include <cstdlib>
#include <vector>

namespace kadrion {

class ColourTest : public QObject {
  Q_OBJECT

 private slots:
  void RoundsHalfToEven_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("rounded");
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("28.5") << 28.5 << 28;
    QTest::newRow("32.5") << 32.5 << 32;
    QTest::newRow("95.5") << 95.5 << 96;
    QTest::newRow("127.5") << 127.5 << 128;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("0.51") << 0.51 << 1;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-0.498") << -127.0 / 255.0 << 0;
    QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max();
  }
  void RoundsHalfToEven() {
    QFETCH(double, x);
    QFETCH(int, rounded);
    QCOMPARE(RoundHalfEven(x), rounded);
  }

  void DerivedColours_data() {
    QTest::addColumn<uint>("colour");
    QTest::addColumn<uint>("inverse");
    QTest::addColumn<uint>("field");
    QTest::addColumn<uint>("shade");
    QTest::newRow("default 16111814") << 16111814u << Rgb(57, 39, 10) << Rgb(227, 235, 250) << Rgb(11, 8, 2);
    QTest::newRow("black") << 0u << Rgb(255, 255, 255) << Rgb(127, 127, 127) << Rgb(51, 51, 51);
    QTest::newRow("254 grey") << Rgb(254, 254, 254) << Rgb(1, 1, 1) << Rgb(255, 255, 255) << Rgb(0, 0, 0);
    QTest::newRow("red") << Rgb(255, 0, 0) << Rgb(0, 255, 255) << Rgb(255, 127, 127) << Rgb(0, 51, 51);
    QTest::newRow("white") << Rgb(255, 255, 255) << Rgb(0, 0, 0) << Rgb(255, 255, 255) << Rgb(0, 0, 0);
  }
  void DerivedColours() {
    QFETCH(uint, colour);
    QFETCH(uint, inverse);
    QFETCH(uint, field);
    QFETCH(uint, shade);
    QCOMPARE(kTintBase, 16111814u);
    QCOMPARE(InverseColor(colour), inverse);
    QCOMPARE(FieldColor(colour), field);
    QCOMPARE(ShadeColor(colour), shade);
  }

  void TintChannelClamps_data() {
    QTest::addColumn<int>("master");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("tinted");
    QTest::newRow("base keeps") << 100 << 198 << 198 << 100;
    QTest::newRow("below 0") << 100 << 0 << 198 << 0;
    QTest::newRow("above 255") << 250 << 255 << 198 << 255;
    QTest::newRow("within") << 100 << 210 << 198 << 112;
  }
  void TintChannelClamps() {
    QFETCH(int, master);
    QFETCH(int, colour);
    QFETCH(int, base);
    QFETCH(int, tinted);
    QCOMPARE(int{TintChannel(static_cast<uint8_t>(master), static_cast<uint8_t>(colour),
                             static_cast<uint8_t>(base))},
             tinted);
  }

  void TintWithDefaultColourIsIdentity() {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 4096; ++i) pixels.push_back(i * 2654435761u);  // every byte value occurs
    std::vector<uint32_t> tinted = pixels;
    TintPixels(tinted.data(), tinted.size(), kTintBase);
    QVERIFY(tinted == pixels);
  }

  void TintsPixels_data() {
    QTest::addColumn<uint>("pixel");  // 0xAARRGGBB
    QTest::addColumn<uint>("colour");
    QTest::addColumn<uint>("tinted");
    // Black darkens red by 198, green by 216 and blue by 245, clamped at 0; alpha stays.
    QTest::newRow("black on light") << 0x80FFFFFFu << 0u << 0x8039270Au;
    QTest::newRow("black on dark") << 0xFF102030u << 0u << 0xFF000000u;
    QTest::newRow("white brightens") << 0x00102030u << Rgb(255, 255, 255) << 0x0049473Au;  // +57, +39, +10
    QTest::newRow("white on white") << 0xFFFFFFFFu << Rgb(255, 255, 255) << 0xFFFFFFFFu;
    QTest::newRow("red only") << 0x00646464u << Rgb(208, 216, 245) << 0x006E6464u;   // red +10
    QTest::newRow("blue only") << 0x00646464u << Rgb(198, 216, 235) << 0x0064645Au;  // blue -10
  }
  void TintsPixels() {
    QFETCH(uint, pixel);
    QFETCH(uint, colour);
    QFETCH(uint, tinted);
    uint32_t pixels[2] = {pixel, pixel};
    TintPixels(pixels, 1, colour);
    QCOMPARE(pixels[0], tinted);
    QCOMPARE(pixels[1], pixel);  // only `count` pixels are touched
  }

  void HueStrip_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<uint>("colour");
    QTest::newRow("0") << 0 << Rgb(255, 1, 0);
    QTest::newRow("1") << 1 << Rgb(255, 2, 0);
    QTest::newRow("254") << 254 << Rgb(255, 255, 0);
    QTest::newRow("255 wraps") << 255 << Rgb(255, 0, 0);
    QTest::newRow("256") << 256 << Rgb(254, 255, 0);
    QTest::newRow("511 wraps") << 511 << Rgb(255, 255, 0);
    QTest::newRow("512") << 512 << Rgb(0, 255, 1);
    QTest::newRow("767 wraps") << 767 << Rgb(0, 255, 0);
    QTest::newRow("768") << 768 << Rgb(0, 254, 255);
    QTest::newRow("1023 wraps") << 1023 << Rgb(0, 255, 255);
    QTest::newRow("1024") << 1024 << Rgb(1, 0, 255);
    QTest::newRow("1275") << 1275 << Rgb(252, 0, 255);
    QTest::newRow("1279 wraps") << 1279 << Rgb(0, 0, 255);
  }
  void HueStrip() {
    QFETCH(int, column);
    QFETCH(uint, colour);
    QCOMPARE(HueStripColor(column), colour);
    QCOMPARE(kadrion::HueStrip()[static_cast<size_t>(column)], colour);
  }

  // Within a segment one channel moves by exactly one per column; only the five wrapped columns
  // (the last of each segment) jump.
  void HueStripStepsByOne() {
    const auto strip = kadrion::HueStrip();
    QCOMPARE(strip.size(), size_t{1280});
    for (int i = 1; i < kHueStripWidth; ++i) {
      const uint32_t a = strip[static_cast<size_t>(i - 1)], b = strip[static_cast<size_t>(i)];
      const int moved =
          std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
      const bool wrapped = i % 256 == 255;
      const bool segment_start = i % 256 == 0;
      if (!wrapped && !segment_start) QVERIFY2(moved == 1, qPrintable(QString::number(i)));
      if (wrapped) QVERIFY2(moved == 255, qPrintable(QString::number(i)));
    }
  }

  void Tone_data() {
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<uint>("colour");
    QTest::newRow("no options: 1, 1, 1") << 1 << 1 << 1 << 16711422u;
    QTest::newRow("hue 0, plain") << 0 << 255 << 128 << Rgb(255, 1, 0);
    QTest::newRow("hue 1275, plain") << 1275 << 255 << 128 << Rgb(252, 0, 255);
    QTest::newRow("hue 255 wraps to red") << 255 << 255 << 128 << Rgb(255, 0, 0);
    QTest::newRow("contrast 0 is grey") << 700 << 0 << 128 << Rgb(128, 128, 128);
    QTest::newRow("contrast 0, other hue") << 3 << 0 << 128 << Rgb(128, 128, 128);
    QTest::newRow("brightness 0 is white") << 900 << 200 << 0 << Rgb(255, 255, 255);
    QTest::newRow("brightness 255 near black") << 0 << 255 << 255 << Rgb(2, 0, 0);
    // Hue 0 is (255, 1, 0); contrast 128: k = 128/255, rnd(k*-127) = -64, rnd(k*127) = 64,
    // rnd(k*128) = 64, so (192, 64, 64); then brightness 64: 255 - rnd(31.5) = 223 and
    // 255 - rnd(95.5) = 159.
    QTest::newRow("contrast 128, brightness 64") << 0 << 128 << 64 << Rgb(223, 159, 159);
    // Out-of-range positions are clamped: 2000 is 1275, -5 is 0, 300 is 255.
    QTest::newRow("clamped hue") << 2000 << 255 << 128 << Rgb(252, 0, 255);
    QTest::newRow("clamped contrast") << 0 << -5 << 128 << Rgb(128, 128, 128);
    QTest::newRow("clamped brightness") << 0 << 255 << 300 << Rgb(2, 0, 0);
  }
  void Tone() {
    QFETCH(int, hue);
    QFETCH(int, contrast);
    QFETCH(int, brightness);
    QFETCH(uint, colour);
    QCOMPARE(ToneColor(hue, contrast, brightness), colour);
  }

  // Brightness 64 on a channel of 190 after contrast gives 255 - rnd(32.5) = 223. Hue 1024 is
  // (1, 0, 255); contrast 124 turns its blue 255 into 128 - rnd(124/255 * -127) = 190.
  void BrightnessTieGoesToEven() {
    uint32_t colour = ToneColor(1024, 124, 64);
    QCOMPARE(128 - RoundHalfEven(124.0 / 255.0 * (128 - 255)), 190);
    QCOMPARE(int{BlueOf(colour)}, 223);
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::ColourTest)
#include "colour_test.moc"
