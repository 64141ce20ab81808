#include "options/option_keys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "options/font_style.h"

namespace kadrion {

class OptionKeysTest : public QObject {
  Q_OBJECT

 private:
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

  // With no options file every reader gets the defaults the program starts with.
  void DefaultsWithoutFile() {
    const OptionsFile file(ini_);
    QCOMPARE(Read(file, kVersion), std::string("0"));
    QCOMPARE(Read(file, kCountWidth), 10);
    QCOMPARE(Read(file, kCountHeight), 4);
    QCOMPARE(Read(file, kWindowLeft), 50);
    QCOMPARE(Read(file, kWindowTop), 50);
    QCOMPARE(Read(file, kWindowWidth, 1920), 1820);
    QCOMPARE(Read(file, kWindowHeight, 1080), 930);
    QCOMPARE(Read(file, kFontName), std::string("MS Sans Serif"));
    QCOMPARE(Read(file, kFontSize), 8);
    QCOMPARE(Read(file, kFontColor), 0u);
    QCOMPARE(Read(file, kFontColorInDialog), 0x80000008u);
    QCOMPARE(Read(file, kFontStyle), std::string());
    QCOMPARE(Read(file, kSlideRound), true);
    QCOMPARE(Read(file, kShowNum), true);
    QCOMPARE(Read(file, kShowFile), true);
    QCOMPARE(Read(file, kAskSave), true);
    QCOMPARE(Read(file, kTransparentPanel), false);
    QCOMPARE(Read(file, kStartOpen), true);
    QCOMPARE(Read(file, kTray), false);
    QCOMPARE(Read(file, kSongRound), false);
    QCOMPARE(Read(file, kSoundOnly), false);
    QCOMPARE(Read(file, kFileNameDesc), false);
    QCOMPARE(Read(file, kColor), 16111814u);
    QCOMPARE(Read(file, kOttenok), 1);
    QCOMPARE(Read(file, kKontrast), 1);
    QCOMPARE(Read(file, kYarkost), 1);
    QCOMPARE(Read(file, kIconSize), 70);
    QCOMPARE(Read(file, kOblogka, "/opt/kadrion"), std::string("/opt/kadrion/Obl.dat"));
    QCOMPARE(FileBytes(), QByteArray("<missing>"));  // reading never creates the file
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
