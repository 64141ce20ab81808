#include "mainwindow/main_window.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "mainwindow/thumbnail_sheet.h"
#include "options/colour.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "widgets/colour_scheme.h"
#include "widgets/textured_panel.h"

namespace kadrion {
namespace {

constexpr qint64 kDefaultCoverSize = 47444;

// A main window over its own program folder, shown the way the splash shows it.
struct ShownProgram : TestProgram {
  void Show() {
    if (!Built()) Build();
    Window().show();
    QVERIFY(Window().Ready());
  }
  OptionsFile Options() const { return OptionsFile(Path("PhotoOptions.ini").toStdString()); }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void VersionCheck_data() {
    QTest::addColumn<QByteArray>("options");  // empty: no options file
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("version_after");
    QTest::newRow("first start") << QByteArray() << QStringList() << "3.0";
    QTest::newRow("current") << QByteArray("[Settings]\r\nVersion=3.0\r\n") << QStringList() << "3.0";
    QTest::newRow("absent with options")
        << QByteArray("[Settings]\r\nCountWidth=5\r\n") << QStringList{"Требуется обновление базы"} << "3.0";
    QTest::newRow("other version") << QByteArray("[settings]\r\nversion=2.5\r\n")
                                   << QStringList{"Несоответствие версии базы"} << "3.0";
  }
  void VersionCheck() {
    QFETCH(QByteArray, options);
    QFETCH(QStringList, messages);
    QFETCH(QString, version_after);
    ShownProgram program;
    if (!options.isEmpty()) program.WriteFile("PhotoOptions.ini", options);
    program.Show();
    QCOMPARE(program.dialogs.shown, messages);
    QCOMPARE(QString::fromStdString(Read(program.Options(), kVersion)), version_after);
  }

  // A new user's second start finds the options file the first one made, and says nothing.
  void SecondStartOnNewFolderSaysNothing() {
    ShownProgram program;
    program.Show();
    program.Window().close();
    program.Stop();
    QVERIFY(QFileInfo::exists(program.Path("PhotoOptions.ini")));
    program.Show();
    QCOMPARE(program.dialogs.shown, QStringList());
    QCOMPARE(QString::fromStdString(Read(program.Options(), kVersion)), QStringLiteral("3.0"));
  }

  void WritesDefaultCoverOnlyWhenMissing() {
    ShownProgram program;
    program.Show();
    program.Stop();
    // The next program on the same folder keeps the cover it finds there.
    QFile cover(program.Path("Obl.dat"));
    QCOMPARE(cover.size(), kDefaultCoverSize);
    QVERIFY(cover.open(QIODevice::ReadOnly));
    QCOMPARE(cover.read(3), QByteArray("\xFF\xD8\xFF"));
    cover.close();
    program.WriteFile("Obl.dat", "mine");
    program.Show();
    QCOMPARE(QFile(program.Path("Obl.dat")).size(), qint64{4});
    program.Stop();
    // A cover a power cut left half written (it would decode grey at the bottom) is written again,
    // whole, through a working copy that does not stay.
    program.WriteFile("Obl.dat", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(1000, '\0'));
    program.Show();
    QCOMPARE(QFile(program.Path("Obl.dat")).size(), kDefaultCoverSize);
    QVERIFY(!QFile::exists(program.Path("Obl.dat.part")));
  }

  // What stands at the default cover's name and is not the program's own cover cut short stays as it
  // is, and the start never waits on it: a FIFO (whose opening would wait for a writer), a link
  // (the program follows no link it did not make), a file larger than any cover.
  void DefaultCoverOfTheUserLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to a cut-short JPEG") << "link";
    QTest::newRow("cut-short JPEG larger than any cover") << "large";
  }
  void DefaultCoverOfTheUserLeftAlone() {
    QFETCH(QString, kind);
    ShownProgram program;
    const QByteArray cut = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(1000, '\0');
    const QByteArray cover = QFile::encodeName(program.Path("Obl.dat"));
    if (kind == "fifo") QCOMPARE(::mkfifo(cover.constData(), 0600), 0);
    if (kind == "link") {
      program.WriteFile("cut.jpg", cut);
      QVERIFY(QFile::link(program.Path("cut.jpg"), program.Path("Obl.dat")));
    }
    if (kind == "large") program.WriteFile("Obl.dat", cut + QByteArray(16 << 20, '\0'));
    struct stat before {};
    QCOMPARE(::lstat(cover.constData(), &before), 0);
    program.Show();
    struct stat after {};
    QCOMPARE(::lstat(cover.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    if (kind == "link") QCOMPARE(QFile(program.Path("cut.jpg")).size(), qint64{cut.size()});
  }

  // Each spin edit is set to the stored count and then again to the count in effect.
  void StartupCounts_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("defaults") << QByteArray() << 10 << 4;
    QTest::newRow("stored") << QByteArray("CountWidth=5\r\nCountHeight=3\r\n") << 5 << 3;
    QTest::newRow("hex") << QByteArray("CountWidth=0x0C\r\n") << 12 << 4;
    QTest::newRow("zero keeps start value") << QByteArray("CountWidth=0\r\nCountHeight=0\r\n") << 10 << 4;
    QTest::newRow("above range") << QByteArray("CountWidth=25\r\nCountHeight=15\r\n") << 20 << 10;
    QTest::newRow("not a number") << QByteArray("CountWidth=many\r\n") << 10 << 4;
  }
  void StartupCounts() {
    QFETCH(QByteArray, stored);
    QFETCH(int, columns);
    QFETCH(int, rows);
    ShownProgram program;
    program.WriteFile("PhotoOptions.ini", "[Settings]\r\nVersion=3.0\r\n" + stored);
    program.Show();
    QCOMPARE(program.Session().ColumnCount(), columns);
    QCOMPARE(program.Session().RowCount(), rows);
    QCOMPARE(program.Window().findChild<QSpinBox*>("SpinEdit1")->value(), columns);
    QCOMPARE(program.Window().findChild<QSpinBox*>("SpinEdit2")->value(), rows);
    // What is in effect is in the file too.
    QCOMPARE(Read(program.Options(), kCountWidth), columns);
    QCOMPARE(Read(program.Options(), kCountHeight), rows);
  }

  void RestoresAndStoresGeometry() {
    ShownProgram program;
    program.WriteFile(
        "PhotoOptions.ini",
        "[Settings]\r\nVersion=3.0\r\nWindowLeft=30\r\nWindowTop=40\r\nWindowWidth=700\r\nWindowHeight="
        "500\r\n");
    program.Show();
    QCOMPARE(program.Window().size(), QSize(700, 500));
    program.Window().resize(640, 480);
    program.Window().close();
    QCOMPARE(Read(program.Options(), IntOption{kWindowWidth.key, 0}), 640);
    QCOMPARE(Read(program.Options(), IntOption{kWindowHeight.key, 0}), 480);
    QVERIFY(program.dialogs.shown.isEmpty());
  }

  // The offscreen screen is 800 x 800, and the window has a frame of 2 on every side there. A place
  // off the screen comes back onto it with its frame, keeping its size where that fits, and what is
  // written at close is where the window was.
  void OffScreenPlaceComesBack_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRect>("shown");
    const QByteArray size = "WindowWidth=500\r\nWindowHeight=400\r\n";
    QTest::newRow("left 1500") << "WindowLeft=1500\r\nWindowTop=50\r\n" + size << QRect(298, 50, 500, 400);
    QTest::newRow("left -3000") << "WindowLeft=-3000\r\nWindowTop=50\r\n" + size << QRect(2, 50, 500, 400);
    QTest::newRow("99999") << "WindowLeft=99999\r\nWindowTop=99999\r\n" + size << QRect(298, 398, 500, 400);
    QTest::newRow("wider than the screen")
        << QByteArray("WindowLeft=10\r\nWindowTop=10\r\nWindowWidth=3000\r\nWindowHeight=500\r\n")
        << QRect(2, 10, 796, 500);
  }
  void OffScreenPlaceComesBack() {
    QFETCH(QByteArray, stored);
    QFETCH(QRect, shown);
    ShownProgram program;
    program.WriteFile("PhotoOptions.ini", "[Settings]\r\nVersion=3.0\r\n" + stored);
    program.Show();
    QCOMPARE(program.Window().windowHandle()->frameMargins(), QMargins(2, 2, 2, 2));
    QCOMPARE(program.Window().geometry(), shown);
    QVERIFY(program.Window().screen()->availableGeometry().contains(program.Window().frameGeometry()));
    program.Window().close();
    QCOMPARE(Read(program.Options(), kWindowLeft), shown.x());
    QCOMPARE(Read(program.Options(), kWindowTop), shown.y());
    QCOMPARE(Read(program.Options(), IntOption{kWindowWidth.key, 0}), shown.width());
    QCOMPARE(Read(program.Options(), IntOption{kWindowHeight.key, 0}), shown.height());
  }

  void ToolBarStartState() {
    ShownProgram program;
    program.Build();
    program.Window().resize(1000, 600);
    program.Show();
    // Wide enough for every button at its place (narrower, the last ones go into "Ещё").
    program.Window().resize(1000, 600);
    struct Expected {
      const char* name;
      int left;
      bool enabled;
      const char* hint;
    };
    const Expected buttons[] = {
        {"SpeedButton1", 258, true, "Добавить новый альбом"},
        {"SpeedButton3", 298, false, "Переименовать альбом"},
        {"SpeedButton4", 338, false, "Удалить альбом"},
        {"SpeedButton6", 512, true, "Вкл / выкл звук"},
        {"SpeedButton7", 554, false, "Выбрать обложку для альбома"},
        {"SpeedButton12", 596, false, "Выбрать фон"},
        {"SpeedButton19", 638, false, "Выбрать музыкальное сопровождение\nдля альбома"},
        {"SpeedButton9", 680, false, "Слайд шоу"},
        {"SpeedButton10", 722, false, "Добавить картинки\nиз другой папки"},
        {"SpeedButton5", program.Window().width() - 39 - 2, true, "О программе"},
        {"SpeedButton8", program.Window().width() - 82, true, "Настройки"},
        {"SpeedButton11", program.Window().width() - 138, true, "Экспорт кадрионов"},
    };
    for (const Expected& e : buttons) {
      auto* button = program.Window().findChild<QToolButton*>(e.name);
      QVERIFY2(button, e.name);
      QCOMPARE(button->x(), e.left);
      QCOMPARE(button->y(), 2);
      QCOMPARE(button->isEnabled(), e.enabled);
      QCOMPARE(button->toolTip(), QString::fromUtf8(e.hint));
      QVERIFY2(!button->icon().isNull(), e.name);
    }
    QCOMPARE(program.Window().findChild<QComboBox*>("ComboBoxEx2")->geometry().left(), 97);
    QCOMPARE(program.Window().findChild<QWidget*>("ToolBar1")->height(), 41);
    QVERIFY(!program.Window().findChild<QWidget*>("Panel3")->isVisible());
  }

  // With the default base colour the textures are exactly the design pictures.
  void DefaultColourKeepsTextures() {
    ShownProgram program;
    program.Show();
    const MasterFills& design = program.Window().Theme().masters;
    const QImage masters[] = {design.caption, design.sheet, design.toolbar};
    const QImage fills[] = {program.Window().findChild<TexturedPanel*>("Panel3")->Fill(),
                            program.Window().findChild<ThumbnailSheet*>("Panel2")->Fill(),
                            program.Window().findChild<TexturedPanel*>("ToolBar1")->Fill()};
    for (size_t i = 0; i < 3; ++i) {
      QVERIFY(!masters[i].isNull());
      const QImage& fill = fills[i];
      QCOMPARE(fill.convertToFormat(QImage::Format_RGB32), masters[i].convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(program.Window()
                 .findChild<TexturedPanel*>("LMDPanelFill1")
                 ->Fill()
                 .convertToFormat(QImage::Format_RGB32),
             design.sheet.convertToFormat(QImage::Format_RGB32));
  }

  void ColourScheme_data() {
    QTest::addColumn<uint>("colour");
    QTest::addColumn<QColor>("field");
    QTest::addColumn<QColor>("inverse");
    QTest::addColumn<QColor>("shade");
    QTest::newRow("default") << 16111814u << QColor(227, 235, 250) << QColor(57, 39, 10) << QColor(11, 8, 2);
    QTest::newRow("black") << 0u << QColor(127, 127, 127) << QColor(255, 255, 255) << QColor(51, 51, 51);
    QTest::newRow("near white") << 0xFEFEFEu << QColor(255, 255, 255) << QColor(1, 1, 1) << QColor(0, 0, 0);
    QTest::newRow("red") << 0x0000FFu << QColor(255, 127, 127) << QColor(0, 255, 255) << QColor(0, 51, 51);
  }
  void ColourScheme() {
    QFETCH(uint, colour);
    QFETCH(QColor, field);
    QFETCH(QColor, inverse);
    QFETCH(QColor, shade);
    ShownProgram program;
    program.WriteFile("PhotoOptions.ini",
                      QStringLiteral("[Settings]\r\nVersion=3.0\r\nColor=%1\r\n").arg(colour).toLatin1());
    program.Show();
    QCOMPARE(program.Window().findChild<QSpinBox*>("SpinEdit1")->palette().color(QPalette::Base), field);
    QCOMPARE(program.Window().findChild<QLabel*>("Label1")->palette().color(QPalette::WindowText), inverse);
    QCOMPARE(program.Window().findChild<QLabel*>("Label5")->palette().color(QPalette::WindowText), inverse);
    auto* plate = program.Window().findChild<GradientLabel*>("LMDLabelFill1");
    QCOMPARE(plate->StartColour(), inverse);
    QCOMPARE(plate->EndColour(), shade);
    QCOMPARE(program.Window().findChild<QStatusBar*>("StatusBar1")->palette().color(QPalette::Window),
             ToQColor(colour));
    // Every texture pixel moves by the difference from the design colour, clamped.
    const QImage master = program.Window().Theme().masters.caption.convertToFormat(QImage::Format_RGB32);
    const QImage tinted =
        program.Window().findChild<TexturedPanel*>("Panel3")->Fill().convertToFormat(QImage::Format_RGB32);
    const QColor base(198, 216, 245);
    const QColor c = ToQColor(colour);
    const QColor m = master.pixelColor(3, 4);
    const QColor t = tinted.pixelColor(3, 4);
    QCOMPARE(t.red(), std::clamp(m.red() + c.red() - base.red(), 0, 255));
    QCOMPARE(t.green(), std::clamp(m.green() + c.green() - base.green(), 0, 255));
    QCOMPARE(t.blue(), std::clamp(m.blue() + c.blue() - base.blue(), 0, 255));
  }

  void CaptionFontFromOptions() {
    ShownProgram program;
    program.WriteFile(
        "PhotoOptions.ini",
        "[Settings]\r\nVersion=3.0\r\nFontName=DejaVu Serif\r\nFontSize=14\r\nFontStyle=fsItalic\r\n"
        "FontColor=255\r\n");
    program.Show();
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
      auto* edit = program.Window().findChild<QLineEdit*>(name);
      QCOMPARE(edit->font().family(), QStringLiteral("DejaVu Serif"));
      QCOMPARE(edit->font().pointSize(), 14);
      QVERIFY(edit->font().italic());
      QVERIFY(!edit->font().bold());
      QCOMPARE(edit->palette().color(QPalette::Text), QColor(255, 0, 0));
    }
  }

  void DamagedDatabaseIsReportedOnce() {
    ShownProgram program;
    program.WriteFile("Photos.dat", QByteArray("\x05\x00\x00\x00garbage", 11));
    program.Show();
    QCOMPARE(program.dialogs.shown.size(), 1);
    QVERIFY(program.dialogs.shown[0].contains("Photos.dat"));
    QVERIFY(program.Window().isVisible());
  }

  // A program folder where nothing can be written: the start says so once, whatever it tried to
  // write; each later command that cannot store its change says so again. The program runs.
  void UnwritableFolderIsToldOnceAtStartThenByEachCommand() {
    ShownProgram program;
    program.WriteFile("not-a-folder", "x");
    program.Build(program.Path("not-a-folder"));
    program.Window().show();
    QVERIFY2(program.dialogs.shown.size() == 1, qPrintable(program.dialogs.shown.join(" | ")));
    program.Window().findChild<QSpinBox*>("SpinEdit1")->setValue(3);
    QCOMPARE(program.dialogs.shown.size(), 2);
    program.Window().findChild<QSpinBox*>("SpinEdit1")->setValue(4);
    QCOMPARE(program.dialogs.shown.size(), 3);
    QCOMPARE(program.Session().ColumnCount(), 4);
  }

  // A second start while the splash is still up finds no window to bring back.
  void RestoreWaitsForFirstShowing() {
    ShownProgram program;
    program.Build();
    program.Window().RestoreAndRaise();
    QVERIFY(!program.Window().isVisible());
    QVERIFY(!program.Window().Ready());
    program.Show();
    program.Window().showMinimized();
    program.Window().RestoreAndRaise();
    QVERIFY(program.Window().isVisible());
    QVERIFY(!program.Window().isMinimized());
  }

  // A close asked for while the start waits for the program folder (a SIGTERM then) ends the start
  // there: nothing is loaded or stored after the window closed.
  void CloseWhileFolderIsPreparedEndsTheStart() {
    ShownProgram program;
    program.Build();
    QSignalSpy finished(&program.Window(), &MainWindow::FirstShowFinished);
    QObject::connect(&program.Window(), &MainWindow::FirstShowing, &program.Window(),
                     [&program] { program.Window().close(); });
    program.Window().show();
    QVERIFY(!program.Window().isVisible());
    QVERIFY(!program.Window().Ready());
    QCOMPARE(finished.count(), 0);
    QFile options(program.Path("PhotoOptions.ini"));
    QVERIFY(options.open(QIODevice::ReadOnly));
    QVERIFY2(!options.readAll().contains("CountWidth"), "the grid counts were stored after the close");
  }

  // Escape released on the window or on any of its controls closes the window.
  void EscapeClosesFromEveryControl_data() {
    QTest::addColumn<QString>("control");
    for (const char* name : {"TForm2", "ScrollBar1", "ComboBoxEx2", "SpinEdit1", "SpinEdit2"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void EscapeClosesFromEveryControl() {
    QFETCH(QString, control);
    ShownProgram program;
    program.Show();
    QWidget* target = control == program.Window().objectName()
                          ? &program.Window()
                          : program.Window().findChild<QWidget*>(control);
    QVERIFY(target);
    QSignalSpy closed(&program.Window(), &MainWindow::Closed);
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!program.Window().isVisible());
  }

  // Escape pressed in a dialog closes the dialog on the press; its release, which then arrives
  // at the window, must not close the window too.
  void EscapeReleaseAfterADialogKeepsTheWindow() {
    ShownProgram program;
    program.Show();
    QSignalSpy closed(&program.Window(), &MainWindow::Closed);
    QWidget dialog;
    QTest::keyPress(&dialog, Qt::Key_Escape);
    for (const char* name : {"ScrollBar1", "SpinEdit1", "Edit1"})
      QTest::keyRelease(program.Window().findChild<QWidget*>(name), Qt::Key_Escape);
    QTest::keyRelease(&program.Window(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 0);
    QVERIFY(program.Window().isVisible());
  }

  void ColumnChangeIsStoredAtOnce() {
    ShownProgram program;
    program.Show();
    program.Window().findChild<QSpinBox*>("SpinEdit1")->setValue(7);
    program.Window().findChild<QSpinBox*>("SpinEdit2")->setValue(0);
    QCOMPARE(Read(program.Options(), kCountWidth), 7);
    QCOMPARE(Read(program.Options(), IntOption{kCountHeight.key, 99}), 0);
    QCOMPARE(program.Session().RowCount(), 0);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::MainWindowTest)
#include "main_window_test.moc"
