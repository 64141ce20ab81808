#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "dialogs/settings_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings_command.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "widgets/colour_scheme.h"

namespace kadrion {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of the options file in the order their lines stand.
QStringList KeysInOrder(const QByteArray& bytes) {
  QStringList keys;
  for (const QByteArray& line : bytes.split('\n')) {
    const int equals = line.indexOf('=');
    if (equals > 0) keys << QString::fromLatin1(line.left(equals));
  }
  return keys;
}

class SettingsProgram : public TestProgram {
 public:
  explicit SettingsProgram(const QByteArray& options = {}, bool write_options = true) {
    if (write_options) WriteOptions(options);
    WriteDatabase({Album(1, "Море")}, {Entry(1, 1, Picture("1.jpg")), Entry(1, 2, Picture("2.jpg"))});
  }
  OptionsFile Options() const { return OptionsFile(Path("PhotoOptions.ini").toStdString()); }
  // The settings button, with the dialog answered by `script`.
  void PressSettings(std::function<int(SettingsDialog&)> script) {
    dialogs.dialog_scripts = {
        [script](QDialog& dialog) { return script(static_cast<SettingsDialog&>(dialog)); }};
    Window().Tools().Button("SpeedButton8")->click();
    QVERIFY(dialogs.dialog_scripts.isEmpty());
  }
};

int Ok(SettingsDialog&) { return QDialog::Accepted; }

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // With no options file the sliders stand at 1, 1, 1 and 70, and the tone they compose,
  // 16711422, is shown on the sliders, the labels and the background.
  void DefaultsAndPreview() {
    const OptionsFile none("/nonexistent/PhotoOptions.ini");
    ScriptedDialogs dialogs;
    SettingsDialog dialog(none, dialogs);
    QCOMPARE(dialog.size(), QSize(523, 361));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройки"));
    const int positions[] = {1, 1, 1, 70, 50};
    for (int i = 1; i <= 5; ++i) QCOMPARE(dialog.Slider(i)->value(), positions[i - 1]);
    QCOMPARE(dialog.ToneColor(), 16711422u);
    for (int i = 1; i <= 5; ++i) QCOMPARE(dialog.Slider(i)->TrackColour(), QColor(254, 254, 254));
    for (int i = 1; i <= 18; ++i) {
      auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
      QVERIFY2(label, qPrintable(QString::number(i)));
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(1, 1, 1));
    }
    QCOMPARE(dialog.Texture(), TintPicture(dialog.FillMaster(), 16711422u));
    // The master itself is never tinted: a second preview starts from it again.
    dialog.Slider(3)->setValue(200);
    dialog.Slider(3)->setValue(1);
    QCOMPARE(dialog.Texture(), TintPicture(dialog.FillMaster(), 16711422u));
    const bool ticked[] = {true, true, true, true, false, true, false, false, false, false};
    for (int i = 1; i <= 10; ++i) QCOMPARE(dialog.Box(i)->isChecked(), ticked[i - 1]);
    QVERIFY(dialogs.font_starts.isEmpty());
  }

  // Every control a user can reach is named for a screen reader.
  void ControlsAreNamed() {
    const OptionsFile none("/nonexistent/PhotoOptions.ini");
    ScriptedDialogs dialogs;
    SettingsDialog dialog(none, dialogs);
    int controls = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
      if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QSlider*>(widget)) continue;
      ++controls;
      QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    }
    QCOMPARE(controls, 2 + 10 + 1 + 5 + 2);
  }

  // The preview follows every move of the three tone sliders; a dark tone gives light labels.
  void PreviewFollowsTheSliders() {
    const OptionsFile none("/nonexistent/PhotoOptions.ini");
    ScriptedDialogs dialogs;
    SettingsDialog dialog(none, dialogs);
    dialog.Slider(1)->setValue(1275);
    dialog.Slider(2)->setValue(255);
    dialog.Slider(3)->setValue(128);
    QCOMPARE(dialog.ToneColor(), Rgb(252, 0, 255));
    dialog.Slider(3)->setValue(250);
    const uint32_t dark = ToneColor(1275, 255, 250);
    QCOMPARE(dialog.ToneColor(), dark);
    QCOMPARE(dialog.Slider(4)->TrackColour(), ToQColor(dark));
    QCOMPARE(dialog.findChild<QLabel*>("Label12")->palette().color(QPalette::WindowText),
             ToQColor(InverseColor(dark)));
    QCOMPARE(dialog.Texture(), TintPicture(dialog.FillMaster(), dark));
  }

  void StoredPositionsAreClamped_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("position");
    QTest::newRow("Ottenok 2000") << QByteArray("Ottenok=2000\r\n") << 1 << 1275;
    QTest::newRow("Ottenok -4") << QByteArray("Ottenok=-4\r\n") << 1 << 0;
    QTest::newRow("Kontrast 300") << QByteArray("Kontrast=300\r\n") << 2 << 255;
    QTest::newRow("Yarkost 0x100") << QByteArray("Yarkost=0x100\r\n") << 3 << 255;
    QTest::newRow("IconSize 5") << QByteArray("IconSize=5\r\n") << 4 << 20;
    QTest::newRow("IconSize 500") << QByteArray("IconSize=500\r\n") << 4 << 130;
    QTest::newRow("Volume 101") << QByteArray("Volume=101\r\n") << 5 << 100;
    QTest::newRow("Volume junk") << QByteArray("Volume=loud\r\n") << 5 << 50;
  }
  // Loaded clamped, and stored clamped when confirmed.
  void StoredPositionsAreClamped() {
    QFETCH(QByteArray, stored);
    QFETCH(int, slider);
    QFETCH(int, position);
    SettingsProgram p(stored);
    p.Start();
    p.PressSettings([&](SettingsDialog& dialog) {
      [&] { QCOMPARE(dialog.Slider(slider)->value(), position); }();
      return QDialog::Accepted;
    });
    const IntOption* keys[] = {&kOttenok, &kKontrast, &kYarkost, &kIconSize, &kVolume};
    QCOMPARE(Read(p.Options(), *keys[slider - 1]), position);
  }

  void LabelsToggleTheirBoxes_data() {
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("box");  // 0: none
    const int pairs[][2] = {{2, 1},  {3, 2},   {4, 3}, {5, 4}, {6, 5},  {10, 6}, {11, 7}, {14, 8},
                            {17, 9}, {18, 10}, {1, 0}, {7, 0}, {12, 0}, {13, 0}, {15, 0}, {16, 0}};
    for (const auto& pair : pairs) QTest::addRow("Label%d", pair[0]) << pair[0] << pair[1];
  }
  void LabelsToggleTheirBoxes() {
    QFETCH(int, label);
    QFETCH(int, box);
    const OptionsFile none("/nonexistent/PhotoOptions.ini");
    ScriptedDialogs dialogs;
    SettingsDialog dialog(none, dialogs);
    QList<bool> before;
    for (int i = 1; i <= 10; ++i) before << dialog.Box(i)->isChecked();
    QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(label)), Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
      QCOMPARE(dialog.Box(i)->isChecked(), i == box ? !before[i - 1] : before[i - 1]);
    if (box > 0) {
      QCOMPARE(dialog.Box(box)->accessibleName(),
               dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(label))->text());
    }
  }

  // Label13 keeps its design text until the icon-size slider moves.
  void IconSizeLabel() {
    const OptionsFile none("/nonexistent/PhotoOptions.ini");
    ScriptedDialogs dialogs;
    SettingsDialog dialog(none, dialogs);
    auto* label = dialog.findChild<QLabel*>("Label13");
    QCOMPARE(label->text(), QStringLiteral("Размер пиктограмм"));
    dialog.Slider(4)->setValue(85);
    QCOMPARE(label->text(), QStringLiteral("Размер пиктограмм - 85"));
  }

  // OK with nothing touched stores every key in its order, in one replacement; the scheme's
  // colour becomes the sliders' 16711422 and the font colour the system's window-text colour.
  void OkStoresEveryKeyInOrder() {
    SettingsProgram p({}, false);
    p.Start();
    const QByteArray before = ReadAll(p.Path("PhotoOptions.ini"));
    p.PressSettings(&Ok);
    const QByteArray after = ReadAll(p.Path("PhotoOptions.ini"));
    QVERIFY(after.startsWith(before));
    QStringList keys = KeysInOrder(after.mid(before.size()));
    QCOMPARE(keys, QStringList({"FontName",     "FontSize", "FontColor", "FontStyle",        "SlideRound",
                                "ShowNum",      "ShowFile", "AskSave",   "TransparentPanel", "SoundOnly",
                                "FileNameDesc", "Color",    "Ottenok",   "Kontrast",         "Yarkost",
                                "StartOpen",    "Tray",     "IconSize",  "SongRound",        "Volume"}));
    const OptionsFile options = p.Options();
    QCOMPARE(Read(options, kColor), 16711422u);
    QCOMPARE(options.ReadInteger(kSettings, "FontColor", 0), -2147483640);
    QCOMPARE(Read(options, kFontName), std::string("MS Sans Serif"));
    QCOMPARE(Read(options, kFontSize), 8);
    QCOMPARE(Read(options, kFontStyle), std::string());
    QCOMPARE(p.Window().Theme().base, 16711422u);
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // "Снимки всех форматов" is read from AllFormats and stored only once turned on, so that an
  // options file that never had it keeps its keys; OK puts it in effect at once.
  void AllFormatsSetting() {
    SettingsProgram p;
    p.Start();
    QVERIFY(!p.Running().Options().AllFormats);
    QList<bool> shown;
    p.PressSettings([&shown](SettingsDialog& dialog) {
      shown << dialog.findChild<QCheckBox*>(QStringLiteral("AllFormatsCheck"))->isChecked();
      QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("Label19")), Qt::LeftButton);
      return int(QDialog::Accepted);
    });
    QCOMPARE(p.Options().ReadText(kSettings, "AllFormats", "none"), std::string("1"));
    QVERIFY(p.Running().Options().AllFormats);
    p.PressSettings([&shown](SettingsDialog& dialog) {
      shown << dialog.AllFormatsBox()->isChecked();
      dialog.AllFormatsBox()->setChecked(false);
      return int(QDialog::Accepted);
    });
    QCOMPARE(shown, QList<bool>({false, true}));
    QCOMPARE(p.Options().ReadText(kSettings, "AllFormats", "none"), std::string("0"));
    QVERIFY(!p.Running().Options().AllFormats);
  }

  // Cancel writes nothing, yet the stored options are put into effect again.
  void CancelWritesNothingButApplies() {
    SettingsProgram p;
    p.Start();
    QCOMPARE(p.Window().Theme().base, kTintBase);
    OptionsFile options = p.Options();
    Write(options, kColor, 0u);
    Write(options, kShowNum, false);
    const QByteArray before = ReadAll(p.Path("PhotoOptions.ini"));
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.Box(2)->setChecked(true);
      dialog.Slider(1)->setValue(600);
      return int(QDialog::Rejected);
    });
    QCOMPARE(ReadAll(p.Path("PhotoOptions.ini")), before);
    QCOMPARE(p.Window().Theme().base, 0u);
    QVERIFY(!p.Running().Options().ShowNum);
    QVERIFY(!p.Sheet().Look().show_numbers);
  }

  // After OK the cells on screen show the new labels and panels at once.
  void OkUpdatesTheCells() {
    SettingsProgram p;
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 2);
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.Box(2)->setChecked(false);  // numbers
      dialog.Box(3)->setChecked(false);  // file names
      dialog.Box(5)->setChecked(true);   // transparent panels
      dialog.Box(4)->setChecked(false);  // ask before storing
      return int(QDialog::Accepted);
    });
    const SheetLook& look = p.Sheet().Look();
    QVERIFY(!look.show_numbers);
    QVERIFY(!look.show_names);
    QVERIFY(look.transparent_panels);
    QVERIFY(p.Running().Options().AskBeforeSave);
    QCOMPARE(look.panel_fill, p.Window().Theme().caption_fill);
  }

  // The album list is rebuilt once when the icon size changed, and not at all otherwise.
  void IconSizeRebuildsTheListOnce_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("rebuilt");
    QTest::newRow("same") << 70 << 0;
    QTest::newRow("changed") << 90 << 1;
  }
  void IconSizeRebuildsTheListOnce() {
    QFETCH(int, size);
    QFETCH(int, rebuilt);
    SettingsProgram p;
    p.Start();
    QSignalSpy resets(p.Window().Tools().AlbumSelector()->model(), &QAbstractItemModel::rowsRemoved);
    p.PressSettings([size](SettingsDialog& dialog) {
      dialog.Slider(4)->setValue(size);
      return int(QDialog::Accepted);
    });
    QCOMPARE(resets.count(), rebuilt);
    QCOMPARE(p.Running().Options().IconSize, size);
    QCOMPARE(Read(p.Options(), kIconSize), size);
  }

  // A stored IconSize beyond the slider is used as it is until the dialog stores the slider's 130.
  void IconSizeBeyondTheSlider() {
    SettingsProgram p("IconSize=500\r\n");
    p.Start();
    QCOMPARE(p.Running().Options().IconSize, 500);
    QSignalSpy resets(p.Window().Tools().AlbumSelector()->model(), &QAbstractItemModel::rowsRemoved);
    p.PressSettings(&Ok);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(p.Running().Options().IconSize, 130);
  }

  // The font chooser starts on the stored font; what it ends with is stored. One style is kept,
  // two are not (the stored one stays and comes back with the re-read).
  void FontChoice_data() {
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QByteArray>("stored_style");
    QTest::addColumn<bool>("caption_bold");
    QTest::addColumn<bool>("caption_italic");
    QTest::newRow("regular") << false << false << QByteArray("") << false << false;
    QTest::newRow("italic") << false << true << QByteArray("fsItalic") << false << true;
    QTest::newRow("bold and italic") << true << true << QByteArray("fsBold") << true << false;
  }
  void FontChoice() {
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QByteArray, stored_style);
    QFETCH(bool, caption_bold);
    QFETCH(bool, caption_italic);
    SettingsProgram p("FontName=DejaVu Sans\r\nFontSize=11\r\nFontStyle=fsBold\r\nFontColor=255\r\n");
    p.Start();
    QFont font(QStringLiteral("DejaVu Serif"), 14);
    font.setBold(bold);
    font.setItalic(italic);
    p.dialogs.font_choices = {{font, QColor(0, 128, 0)}};
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.findChild<QToolButton*>("SpeedButton1")->click();
      return int(QDialog::Accepted);
    });
    QCOMPARE(p.dialogs.font_starts.size(), 1);
    QCOMPARE(p.dialogs.font_starts[0].first.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(p.dialogs.font_starts[0].first.pointSize(), 11);
    QVERIFY(p.dialogs.font_starts[0].first.bold());
    QCOMPARE(p.dialogs.font_starts[0].second, QColor(255, 0, 0));
    const OptionsFile options = p.Options();
    QCOMPARE(Read(options, kFontName), std::string("DejaVu Serif"));
    QCOMPARE(Read(options, kFontSize), 14);
    QCOMPARE(Read(options, kFontColor), Rgb(0, 128, 0));
    QCOMPARE(QByteArray::fromStdString(Read(options, kFontStyle)), stored_style);
    const QFont caption = p.Window().Captions()->Edit(0)->font();
    QCOMPARE(caption.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(caption.bold(), caption_bold);
    QCOMPARE(caption.italic(), caption_italic);
    QCOMPARE(p.Window().Captions()->Edit(2)->palette().color(QPalette::Text), QColor(0, 128, 0));
  }

  // A font name or a cover path the options file cannot hold is refused when chosen, with its
  // reason; what was stored before stays.
  void UnstorableChoicesAreRefused() {
    SettingsProgram p("Oblogka=/covers/old.jpg\r\n");
    p.Start();
    p.dialogs.font_choices = {{QFont(QStringLiteral("文泉驿正黑"), 9), QColor(0, 0, 0)}};
    p.dialogs.picture_choices = {p.Path("обложка 😀.jpg")};
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.findChild<QToolButton*>("SpeedButton1")->click();
      dialog.findChild<QToolButton*>("SpeedButton2")->click();
      return int(QDialog::Accepted);
    });
    QCOMPARE(p.dialogs.shown.size(), 2);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("文泉驿正黑")), qPrintable(p.dialogs.shown[0]));
    QVERIFY2(p.dialogs.shown[1].contains(QStringLiteral("😀")), qPrintable(p.dialogs.shown[1]));
    QCOMPARE(Read(p.Options(), kFontName), std::string("MS Sans Serif"));
    QCOMPARE(p.Options().ReadText(kSettings, kOblogka.key, ""), std::string("/covers/old.jpg"));
  }

  // The default cover picked in the dialog is stored; none picked and none stored: none written.
  void DefaultCover() {
    SettingsProgram p;
    p.Start();
    p.PressSettings(&Ok);
    QCOMPARE(p.Options().ReadText(kSettings, kOblogka.key, "absent"), std::string("absent"));
    const QString cover = p.Picture("cover.gif", {8, 8}, "GIF");
    p.dialogs.picture_choices = {cover};
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.findChild<QToolButton*>("SpeedButton2")->click();
      return int(QDialog::Accepted);
    });
    QCOMPARE(p.Options().ReadText(kSettings, kOblogka.key, ""), cover.toStdString());
  }

  // A write that fails stops the command with its message: nothing is written, the cells keep
  // their look and the options are not applied again.
  void FailedWriteStops() {
    SettingsProgram p;
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(QDir().mkpath(p.Path("PhotoOptions.ini$/blocked")));
    const QByteArray before = ReadAll(p.Path("PhotoOptions.ini"));
    p.PressSettings([](SettingsDialog& dialog) {
      dialog.Box(2)->setChecked(false);
      dialog.Slider(3)->setValue(200);
      return int(QDialog::Accepted);
    });
    QCOMPARE(ReadAll(p.Path("PhotoOptions.ini")), before);
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].contains(p.Path("PhotoOptions.ini")), qPrintable(p.dialogs.shown[0]));
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("не удаётся записать")),
             qPrintable(p.dialogs.shown[0]));
    QVERIFY(p.Sheet().Look().show_numbers);
    QCOMPARE(p.Window().Theme().base, kTintBase);
  }

  // A failed write met earlier in the run (the grid size) does not silence "Применить": each
  // failure is told when it happens.
  void FailedWriteIsToldEachTime() {
    SettingsProgram p;
    p.Start();
    QVERIFY(QDir().mkpath(p.Path("PhotoOptions.ini$/blocked")));
    p.Window().Tools().ColumnSpin()->setValue(7);
    QCOMPARE(p.dialogs.shown.size(), 1);
    p.PressSettings(Ok);
    QCOMPARE(p.dialogs.shown.size(), 2);
    QVERIFY2(p.dialogs.shown[1].contains(p.Path("PhotoOptions.ini")), qPrintable(p.dialogs.shown[1]));
    p.PressSettings(Ok);
    QCOMPARE(p.dialogs.shown.size(), 3);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SettingsTest)
#include "settings_test.moc"
