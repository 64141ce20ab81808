#include "options/option_keys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <set>
#include <string_view>

#include "options/font_style.h"

namespace kadrion {

class OptionKeysTest : public QObject {
  Q_OBJECT

 private:
  // Calls `f` with every option of the table that has a fixed default.
  template <typename F>
  static void ForEachOption(F&& f) {
    for (const IntOption* option : {&kCountWidth, &kCountHeight, &kWindowLeft, &kWindowTop, &kFontSize,
                                    &kOttenok, &kKontrast, &kYarkost, &kIconSize, &kVolume}) {
      f(*option);
    }
    for (const BoolOption* option : {&kSlideRound, &kShowNum, &kShowFile, &kAskSave, &kTransparentPanel,
                                     &kStartOpen, &kTray, &kSongRound, &kSoundOnly, &kFileNameDesc}) {
      f(*option);
    }
    for (const TextOption* option : {&kVersion, &kFontName, &kFontStyle}) f(*option);
    for (const ColorOption* option : {&kFontColor, &kFontColorInDialog, &kColor}) f(*option);
  }
  static int32_t Default(const IntOption& option) { return option.default_value; }
  static bool Default(const BoolOption& option) { return option.default_value; }
  static std::string Default(const TextOption& option) { return std::string(option.default_value); }
  static uint32_t Default(const ColorOption& option) { return option.default_value; }
  // A value other than the default.
  static int32_t Other(const IntOption& option) { return option.default_value + 7; }
  static bool Other(const BoolOption& option) { return !option.default_value; }
  static std::string Other(const TextOption& option) { return std::string(option.default_value) + "x"; }
  static uint32_t Other(const ColorOption& option) { return option.default_value ^ 0x00123456u; }

  QTemporaryDir dir_;
  std::filesystem::path ini_;

  QByteArray FileBytes() const {
    QFile file(QString::fromStdString(ini_.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    ini_ = std::filesystem::path(dir_.path().toStdString()) / kOptionsFileName;
    std::filesystem::remove(ini_);
  }

  // The table's promise: each option is read with the one default the table gives it, whoever
  // reads it, and what is written under its key reads back. Checked for every option of the table
  // without restating its values.
  void EveryOptionKeepsItsPromise() {
    const OptionsFile missing(ini_);
    std::set<std::string_view> keys;
    int shared_keys = 0;
    ForEachOption([&](const auto& option) {
      const QByteArray key = QByteArray::fromStdString(std::string(option.key));
      if (!keys.insert(option.key).second) ++shared_keys;
      // Missing file: the table's default.
      QVERIFY2(Read(missing, option) == Default(option), key);
      // Written, then read back, through the same key.
      OptionsFile file(ini_);
      const auto value = Other(option);
      QVERIFY2(Read(file, option) != value, key);
      Write(file, option, value);
      QVERIFY2(Read(file, option) == value, key);
      QVERIFY2(FileBytes().contains("\r\n" + key + "="), FileBytes());
      std::filesystem::remove(ini_);
    });
    // Only the caption font's colour has two readers with defaults of their own, on one key.
    QCOMPARE(shared_keys, 1);
    QCOMPARE(kFontColor.key, kFontColorInDialog.key);
    QVERIFY(kFontColor.default_value != kFontColorInDialog.default_value);
    QCOMPARE(FileBytes(), QByteArray("<missing>"));  // reading never creates the file
  }

  // The extents and the default cover depend on the screen and the program folder they are read
  // for; the version the check writes is not the default, so a new file reads as an old one.
  void DefaultsThatDependOnTheCaller() {
    const OptionsFile file(ini_);
    QCOMPARE(Read(file, kWindowWidth, 1920), 1920 - kWindowWidth.screen_offset);
    QCOMPARE(Read(file, kWindowHeight, 1080), 1080 - kWindowHeight.screen_offset);
    QCOMPARE(Read(file, kOblogka, "/opt/kadrion"),
             (std::filesystem::path("/opt/kadrion") / kOblogka.default_file_name).string());
    QVERIFY(Read(file, kVersion) != kCurrentVersion);
  }

  // Confirming the dialog with its untouched font stores the system colour as a negative number,
  // which then reads back for the dialog and ApplyOptions alike.
  void SystemColourRoundTrip() {
    OptionsFile file(ini_);
    Write(file, kFontColorInDialog, Read(file, kFontColorInDialog));
    QCOMPARE(FileBytes(), QByteArray("[Settings]\r\nFontColor=-2147483640\r\n"));
    QCOMPARE(Read(file, kFontColor), 0x80000008u);
  }

  void TypedWritesUseTheKeys() {
    OptionsFile file(ini_);
    Write(file, kShowNum, false);
    Write(file, kColor, 16711422u);
    Write(file, kFontName, "Arial");
    Write(file, kWindowWidth, 800);
    Write(file, kOblogka, "/x/c.jpg");
    QCOMPARE(FileBytes(), QByteArray("[Settings]\r\nShowNum=0\r\nColor=16711422\r\nFontName=Arial\r\n"
                                     "WindowWidth=800\r\nOblogka=/x/c.jpg\r\n"));
    QCOMPARE(Read(file, kShowNum), false);
    QCOMPARE(Read(file, kWindowWidth, 1920), 800);
    QCOMPARE(Read(file, kOblogka, "/opt"), std::string("/x/c.jpg"));
  }

  void FontStyleWritten_data() {
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike_out");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("text");
    QTest::newRow("regular") << false << false << false << false << true << "";
    QTest::newRow("bold") << true << false << false << false << true << "fsBold";
    QTest::newRow("italic") << false << true << false << false << true << "fsItalic";
    QTest::newRow("underline") << false << false << true << false << true << "fsUnderline";
    QTest::newRow("strike-out") << false << false << false << true << true << "fsStrikeOut";
    QTest::newRow("bold italic") << true << true << false << false << false << "";
    QTest::newRow("all four") << true << true << true << true << false << "";
  }
  void FontStyleWritten() {
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strike_out);
    QFETCH(bool, written);
    QFETCH(QString, text);
    std::optional<std::string_view> stored = FontStyleText({bold, italic, underline, strike_out});
    QCOMPARE(stored.has_value(), written);
    if (stored) QCOMPARE(QString::fromStdString(std::string(*stored)), text);
  }

  void FontStyleRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");  // bit 0 bold, 1 italic, 2 underline, 3 strike-out; -1 unchanged
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fsBold") << "fsBold" << 1;
    QTest::newRow("fsItalic") << "fsItalic" << 2;
    QTest::newRow("fsUnderline") << "fsUnderline" << 4;
    QTest::newRow("fsStrikeOut") << "fsStrikeOut" << 8;
    QTest::newRow("lower case") << "fsbold" << -1;
    QTest::newRow("set syntax") << "[fsBold]" << -1;
    QTest::newRow("space") << " " << -1;
  }
  void FontStyleRead() {
    QFETCH(QString, text);
    QFETCH(int, style);
    const FontStyleFlags before{false, true, false, true};  // a style no stored text gives
    FontStyleFlags after = ApplyFontStyleText(text.toStdString(), before);
    FontStyleFlags expected =
        style < 0 ? before
                  : FontStyleFlags{(style & 1) != 0, (style & 2) != 0, (style & 4) != 0, (style & 8) != 0};
    QVERIFY(after == expected);
    QCOMPARE(ParseFontStyle(text.toStdString()).has_value(), style >= 0);
  }

  // Bold and italic together store nothing, so the single style stored before comes back.
  void CombinedStyleKeepsStoredStyle() {
    OptionsFile file(ini_);
    Write(file, kFontStyle, *FontStyleText({.bold = true}));
    if (auto text = FontStyleText({.bold = true, .italic = true})) Write(file, kFontStyle, *text);
    QVERIFY(ApplyFontStyleText(Read(file, kFontStyle), {.bold = true, .italic = true}) ==
            FontStyleFlags{.bold = true});
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::OptionKeysTest)
#include "option_keys_test.moc"
