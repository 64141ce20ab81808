#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "assets/asset_path.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/start_page.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/fixtures.h"
#include "picture/pool_gate.h"
#include "session/album_session.h"
#include "session/pending_captions.h"
#include "support/program_fixture.h"
#include "widgets/textured_panel.h"

namespace kadrion {
namespace {

// A program folder with pictures and an album database made by the test.
class Fixture : public TestProgram {
 public:
  Fixture() { WriteOptions({}, {1000, 700}); }
  void Database(const std::vector<AlbumRecord>& records, const std::vector<PhotoEntry>& entries) {
    WriteDatabase(records, entries);
  }
  // Pictures 1 .. count of album `key`, 8 x 6 pixels each: a sheet taller than the window.
  std::vector<PhotoEntry> SmallPictures(int key, int count) const {
    std::vector<PhotoEntry> entries;
    for (int i = 1; i <= count; ++i)
      entries.push_back(Entry(key, i, Picture(QString("%1.jpg").arg(i), QSize(8, 6))));
    return entries;
  }
};

// The program over a fixture's folder, its main window shown.
struct OpenProgram {
  explicit OpenProgram(Fixture& f) : fixture(f), window(f.Start()) {}
  Fixture& fixture;
  MainWindow& window;
  ThumbnailSheet& Sheet() { return *window.Sheet(); }
  AlbumSession& Session() { return fixture.Session(); }
  QScrollBar& ScrollBar() { return *window.findChild<QScrollBar*>("ScrollBar1"); }
};

// The picture an album without a cover shows, at `size`.
QImage NoCover(QSize size) { return QIcon(AssetPath("kadrion.png")).pixmap(size).toImage(); }

}  // namespace

class AlbumDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void StartPageListsAlbumsWithCovers() {
    Fixture f;
    const QString first = f.Picture("a.jpg", QSize(300, 200));
    f.Database({Fixture::Album(1, "Море"), Fixture::Album(2, "Горы"), Fixture::Album(3, "Пусто")},
               {Fixture::Entry(1, 1, first), Fixture::Entry(2, 1, f.Path("gone.jpg"))});
    OpenProgram p(f);
    auto* selector = p.window.findChild<QComboBox*>("ComboBoxEx2");
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->itemText(0), QStringLiteral("Море"));
    QCOMPARE(selector->currentIndex(), -1);
    auto* list = p.window.findChild<QWidget*>("RadioPanel");
    QVERIFY(list->isVisible());
    const QList<QLabel*> labels = list->findChildren<QLabel*>();
    QStringList names;
    for (QLabel* label : labels) {
      if (!label->text().isEmpty()) names << label->text();
    }
    QCOMPARE(names, (QStringList{"Море", "Горы", "Пусто"}));
    // The first album's cover (its picture 1) arrives from the decoder and becomes its icon.
    QTRY_VERIFY(!selector->itemIcon(0).pixmap(16, 16).toImage().isNull());
    QCOMPARE(selector->itemIcon(0).availableSizes().value(0), QSize(16, 16));
  }

  // Each album's cover is the first of its chosen cover and its picture 1 whose file is there; one
  // that is there but cannot be shown is the cover all the same, and shows none.
  void StartPageCoverChoice_data() {
    QTest::addColumn<QString>("cover");     // the CoverFile's name in the folder, or empty
    QTest::addColumn<QString>("picture1");  // picture 1's file name, or empty for no picture 1
    QTest::addColumn<QString>("shown");     // the file the cover comes from, empty for none
    QTest::newRow("chosen cover") << "blue.jpg"
                                  << "red.jpg"
                                  << "blue.jpg";
    QTest::newRow("chosen cover missing: picture 1") << "gone.jpg"
                                                     << "red.jpg"
                                                     << "red.jpg";
    QTest::newRow("chosen cover a folder: picture 1") << "folder.jpg"
                                                      << "red.jpg"
                                                      << "red.jpg";
    QTest::newRow("none chosen: picture 1") << ""
                                            << "red.jpg"
                                            << "red.jpg";
    QTest::newRow("both missing") << "gone.jpg"
                                  << "gone2.jpg"
                                  << "";
    QTest::newRow("no picture 1") << "gone.jpg"
                                  << ""
                                  << "";
    QTest::newRow("chosen cover damaged") << "damaged.jpg"
                                          << "red.jpg"
                                          << "";
    QTest::newRow("chosen cover of another type") << "other.png"
                                                  << "red.jpg"
                                                  << "";
    QTest::newRow("bitmap picture 1") << ""
                                      << "green.bmp"
                                      << "green.bmp";
  }
  void StartPageCoverChoice() {
    QFETCH(QString, cover);
    QFETCH(QString, picture1);
    QFETCH(QString, shown);
    Fixture f;
    f.Picture("blue.jpg", QSize(40, 30), "JPG", Qt::blue);
    f.Picture("red.jpg", QSize(40, 30), "JPG", Qt::red);
    f.Picture("green.bmp", QSize(40, 30), "BMP", Qt::green);
    f.Picture("other.png", QSize(40, 30), "PNG", Qt::blue);
    f.WriteFile("damaged.jpg", QByteArray("\xFF\xD8\xFF\xE0 no picture"));
    QVERIFY(QDir().mkpath(f.Path("folder.jpg")));
    AlbumRecord album = Fixture::Album(1, "Море");
    if (!cover.isEmpty()) album.CoverFile = f.Path(cover).toStdString();
    std::vector<PhotoEntry> entries;
    if (!picture1.isEmpty()) entries.push_back(Fixture::Entry(1, 1, f.Path(picture1)));
    f.Database({album}, entries);
    OpenProgram p(f);
    auto* page = p.window.findChild<StartPage*>("LMDPanelFill1");
    QTRY_VERIFY(page->CoverOf(0).has_value());
    QCOMPARE(*page->CoverOf(0), shown.isEmpty() ? QString() : f.Path(shown));
    auto* selector = p.window.findChild<QComboBox*>("ComboBoxEx2");
    QLabel* picture = nullptr;
    for (QLabel* label : page->AlbumList()->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) picture = label;
    }
    QVERIFY(picture && picture->isVisible());
    const QImage drawn = picture->pixmap().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    if (shown.isEmpty()) {
      QCOMPARE(drawn, NoCover(drawn.size()));
    } else {
      const QColor expected = shown.startsWith(QLatin1String("blue"))  ? QColor(Qt::blue)
                              : shown.startsWith(QLatin1String("red")) ? QColor(Qt::red)
                                                                       : QColor(Qt::green);
      QVERIFY2(qAbs(middle.red() - expected.red()) < 16 && qAbs(middle.green() - expected.green()) < 16 &&
                   qAbs(middle.blue() - expected.blue()) < 16,
               qPrintable(middle.name()));
      // The album selector's icon is made from the cover.
      QTRY_VERIFY(!selector->itemIcon(0).pixmap(16, 16).toImage().isNull());
    }
  }

  // A PNG as cover and picture: shown with the setting AllFormats on; with it off, as the program has
  // always read such files: no cover, and the fallback picture in the cell.
  void OtherFormatsFollowTheSetting_data() {
    QTest::addColumn<bool>("all_formats");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
  }
  void OtherFormatsFollowTheSetting() {
    QFETCH(bool, all_formats);
    Fixture f;
    f.WriteOptions(all_formats ? QByteArray("AllFormats=1\r\n") : QByteArray(), {1000, 700});
    const QString png = f.Picture("sea.png", QSize(40, 30), "PNG", Qt::blue);
    AlbumRecord album = Fixture::Album(1, "Море");
    album.CoverFile = png.toStdString();
    f.Database({album}, {Fixture::Entry(1, 1, png)});
    OpenProgram p(f);
    auto* page = p.window.findChild<StartPage*>("LMDPanelFill1");
    QTRY_VERIFY(page->CoverOf(0).has_value());
    QCOMPARE(*page->CoverOf(0), all_formats ? png : QString());
    p.window.Album().OpenAlbum(1);
    QTRY_VERIFY(p.Sheet().Cell(0).status == CellStatus::kShown || p.Sheet().Failed(0));
    QCOMPARE(p.Sheet().Failed(0), !all_formats);
  }

  // Only the left button opens an album from the start page, on its name as on its cover.
  void StartPageOpensOnLeftButton_data() {
    QTest::addColumn<bool>("on_cover");  // false: on the name
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("name, left") << false << Qt::LeftButton << true;
    QTest::newRow("name, right") << false << Qt::RightButton << false;
    QTest::newRow("name, middle") << false << Qt::MiddleButton << false;
    QTest::newRow("cover, left") << true << Qt::LeftButton << true;
    QTest::newRow("cover, right") << true << Qt::RightButton << false;
  }
  void StartPageOpensOnLeftButton() {
    QFETCH(bool, on_cover);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, opens);
    Fixture f;
    f.Database({Fixture::Album(1, "Море"), Fixture::Album(2, "Горы")},
               {Fixture::Entry(2, 1, f.Picture("a.jpg", QSize(30, 20)))});
    OpenProgram p(f);
    QLabel* target = nullptr;
    for (QLabel* label : p.window.findChild<QWidget*>("RadioPanel")->findChildren<QLabel*>()) {
      if (label->property("tag").toInt() == 2 && label->text().isEmpty() == on_cover) target = label;
    }
    QVERIFY(target);
    QTest::mouseClick(target, button);
    QCOMPARE(p.Session().AlbumShown(), opens);
    QCOMPARE(p.Session().OpenAlbumKey(), opens ? 2 : 0);
    QCOMPARE(p.window.findChild<QWidget*>("LMDPanelFill1")->isVisible(), !opens);
  }

  // With more albums than the page holds, every name keeps room to be read and the page scrolls
  // to reach it; a list that fits is laid out and centred as before, without scrolling.
  void StartPageScrollsToEveryAlbum_data() {
    QTest::addColumn<int>("albums");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("7 albums fit") << 7 << false;
    QTest::newRow("120 albums") << 120 << true;
  }
  void StartPageScrollsToEveryAlbum() {
    QFETCH(int, albums);
    QFETCH(bool, scrolls);
    Fixture f;
    std::vector<AlbumRecord> records;
    for (int i = 1; i <= albums; ++i) records.push_back(Fixture::Album(i, "Альбом " + std::to_string(i)));
    f.Database(records, {});
    OpenProgram p(f);
    auto* page = p.window.findChild<QWidget*>("LMDPanelFill1");
    auto* list = page->findChild<QWidget*>("RadioPanel");
    auto* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QScrollBar* vertical = scroll->verticalScrollBar();
    QCOMPARE(vertical->maximum() > 0, scrolls);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    if (!scrolls) {
      QCOMPARE(list->pos(),
               QPoint((page->width() - list->width()) / 2, (page->height() - list->height()) / 2));
    }
    int names = 0;
    for (QLabel* label : list->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      ++names;
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance("Альбом 1"),
               qPrintable(label->text()));
      // Scrolled into view, the name lies wholly inside the page.
      scroll->ensureWidgetVisible(label, 0, 0);
      const QRect shown(label->mapTo(page, QPoint(0, 0)), label->size());
      QVERIFY2(page->rect().contains(shown), qPrintable(label->text()));
    }
    QCOMPARE(names, albums);
  }

  // Cells follow the album's pictures; a missing file gets no cell and takes no place.
  void MissingFileGetsNoCell() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Picture("1.jpg", QSize(80, 60))),
                                          Fixture::Entry(1, 2, f.Path("missing.jpg")),
                                          Fixture::Entry(1, 3, f.Picture("3.jpg", QSize(60, 80))),
                                          Fixture::Entry(1, 4, f.Picture("4.bmp", QSize(50, 50), "BMP"))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    // Every picture's cell shows at once; the missing one leaves when its file has been looked at.
    QCOMPARE(p.Sheet().CellCount(), 4);
    QTRY_COMPARE(p.Sheet().CellCount(), 3);
    QTRY_VERIFY(std::all_of(p.Session().Pictures().begin(), p.Session().Pictures().end(),
                            [](const SessionPicture& picture) { return picture.facts.has_value(); }));
    QCOMPARE(p.Session().Pictures()[0].PictureNumber, 1);
    QCOMPARE(p.Session().Pictures()[2].PictureNumber, 4);
    QVERIFY(p.Sheet().HintOf(1).startsWith("Рисунок: 3.jpg\r"));
    QCOMPARE(p.window.findChild<QLabel*>("MissingLabel")->text(),
             QStringLiteral("Не найдено картинок: 1 из 4."));
    QVERIFY(p.window.findChild<QWidget*>("MissingStrip")->isVisible());
    // The session holds the pictures the sheet shows, with their sizes.
    const std::vector<SessionPicture>& pictures = p.Session().Pictures();
    QCOMPARE(pictures.size(), size_t{3});
    QCOMPARE(pictures[1].PictureNumber, 3);
    QCOMPARE(pictures[1].natural_size, QSize(60, 80));
    QCOMPARE(pictures[2].natural_size, QSize(50, 50));
    QVERIFY(!pictures[2].failed);
    // The second cell sits in column 2: the missing picture did not take a place.
    QCOMPARE(p.Sheet().Cell(1).geometry.panel.left, p.Sheet().Cell(0).geometry.panel.width + 4);
    QVERIFY(p.Session().AlbumShown());
    QVERIFY(!p.window.findChild<QWidget*>("LMDPanelFill1")->isVisible());
    QVERIFY(p.window.findChild<QWidget*>("Panel3")->isVisible());
    for (const char* name : {"SpeedButton3", "SpeedButton4", "SpeedButton7", "SpeedButton9", "SpeedButton10",
                             "SpeedButton12", "SpeedButton19"}) {
      QVERIFY2(p.window.findChild<QToolButton*>(name)->isEnabled(), name);
    }
    QTRY_VERIFY(!p.Sheet().Cell(0).thumbnail.isNull());
    QCOMPARE(p.Sheet().Cell(0).thumbnail.size(),
             QSize(p.Sheet().Cell(0).geometry.picture->width, p.Sheet().Cell(0).geometry.picture->height));
  }

  void AllFilesMissingShowsNoCells() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")},
               {Fixture::Entry(1, 1, f.Path("x.jpg")), Fixture::Entry(1, 2, f.Path("y.jpg"))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    QTRY_COMPARE(p.Sheet().CellCount(), 0);
    QCOMPARE(p.Sheet().height(), p.Sheet().parentWidget()->height());
    QCOMPARE(p.window.findChild<QLabel*>("MissingLabel")->text(),
             QStringLiteral("Не найдено картинок: 2 из 2."));
    QCOMPARE(p.ScrollBar().maximum(), 0);
  }

  // A file that cannot be decoded shows the fallback picture; its hint keeps the file's size.
  void UndecodableFileShowsFallback_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a gif") << "fake.gif" << QByteArray(1023, 'x');
    QTest::newRow("truncated header") << "cut.jpg" << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    QTest::newRow("unknown type") << "pic.png" << QByteArray(2047, 'p');
  }
  void UndecodableFileShowsFallback() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Fixture f;
    QFile file(f.Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Path(name))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 1);
    QTRY_VERIFY(p.Sheet().Failed(0));
    const QImage fallback = p.Sheet().FallbackPicture(name.endsWith("gif"));
    QVERIFY(!fallback.isNull());
    // The session knows it too, for the windows that show the album's pictures.
    QVERIFY(p.Session().Pictures().at(0).failed);
    QCOMPARE(p.Session().Pictures().at(0).natural_size, fallback.size());
    QCOMPARE(p.Sheet().CellImage(0).size(), fallback.size());
    const QString size_line = bytes.size() >= 1024 ? QString("Размер: %1 Кб").arg(bytes.size() / 1024)
                                                   : QString("Размер: %1 байт").arg(bytes.size());
    QCOMPARE(p.Sheet().HintOf(0), QString("Рисунок: %1\r%2\rРазмеры: %3 X %4")
                                      .arg(name, size_line)
                                      .arg(fallback.width())
                                      .arg(fallback.height()));
  }

  void BackgroundWiderThanSheetIsScaled_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("2000 wide") << 2000 << true;
    QTest::newRow("600 wide") << 600 << false;
  }
  void BackgroundWiderThanSheetIsScaled() {
    QFETCH(int, width);
    QFETCH(bool, scaled);
    Fixture f;
    const QString background = f.Picture("bg.jpg", QSize(width, 400));
    f.Database({Fixture::Album(1, "A", background)}, {});
    OpenProgram p(f);
    p.window.resize(820, 600);
    p.window.Album().OpenAlbum(1);
    const int sheet_width = p.Sheet().width();
    QCOMPARE(sheet_width, 820 - 16 - 2);
    // Decoded off the user-interface thread.
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QCOMPARE(p.window.Album().BackgroundBitmap().size(), QSize(width, 400));
    if (scaled) {
      // The nearest-neighbour scaler gives one column and one row more than asked.
      QCOMPARE(p.Sheet().Fill().width(), sheet_width + 1);
      QCOMPARE(p.Sheet().Fill().height(), qRound(400.0 * sheet_width / width) + 1);
    } else {
      QCOMPARE(p.Sheet().Fill().size(), QSize(width, 400));
    }
  }

  // The background is decoded off the user-interface thread: with the decoding thread held, the
  // album opens at once and its background follows.
  void BackgroundDecodesOffTheInterfaceThread() {
    Fixture f;
    const QString background = f.Picture("bg.jpg", QSize(300, 200));
    f.Database({Fixture::Album(1, "A", background)}, {});
    OpenProgram p(f);
    PoolGate gate(f.Running().Decoder());
    p.window.Album().OpenAlbum(1);
    QVERIFY(!p.Session().AlbumHasBackground());
    QVERIFY(p.window.Album().BackgroundBitmap().isNull());
    gate.Open();
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QCOMPARE(p.window.Album().BackgroundBitmap().size(), QSize(300, 200));
  }

  // A background that cannot be decoded is named in a message; the sheet wears the start page's
  // texture and the album counts as one without a background.
  void DamagedBackgroundIsReported_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("JPEG of text") << "bg.jpg" << QByteArray(400, 'x');
    QTest::newRow("empty bitmap") << "bg.bmp" << QByteArray();
    QTest::newRow("JPEG header only") << "cut.jpg" << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  }
  void DamagedBackgroundIsReported() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Fixture f;
    f.WriteFile(name, bytes);
    f.Database({Fixture::Album(1, "A", f.Path(name))}, {});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    QTRY_COMPARE(f.dialogs.shown.size(), 1);
    QVERIFY2(f.dialogs.shown[0].contains(f.Path(name)), qPrintable(f.dialogs.shown[0]));
    QVERIFY(f.dialogs.shown[0].contains(QStringLiteral("фон"), Qt::CaseInsensitive));
    QVERIFY(!p.Session().AlbumHasBackground());
    QVERIFY(p.window.Album().BackgroundBitmap().isNull());
    QCOMPARE(p.Sheet().Fill(), p.window.findChild<TexturedPanel*>("LMDPanelFill1")->Fill());
  }

  // 40 pixels a notch, clamped to the scroll range at both ends.
  void WheelScrollsAndStops() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, f.SmallPictures(1, 60));
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    const int maximum = p.ScrollBar().maximum();
    QVERIFY(maximum > 120);
    auto wheel = [&](int delta) {
      QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&p.window, &event);
    };
    for (int i = 0; i < 3; ++i) wheel(120);
    QCOMPARE(p.ScrollBar().value(), 0);
    wheel(-120);
    QCOMPARE(p.ScrollBar().value(), 40);
    QCOMPARE(p.Sheet().y(), -40);
    wheel(120);
    p.ScrollBar().setValue(maximum);
    for (int i = 0; i < 3; ++i) wheel(-120);
    QCOMPARE(p.ScrollBar().value(), maximum);
    QCOMPARE(p.Sheet().y(), -maximum);
    // Changing the column count lays the cells out again and returns to the top.
    p.window.findChild<QSpinBox*>("SpinEdit1")->setValue(5);
    QCOMPARE(p.ScrollBar().value(), 0);
    QCOMPARE(p.Sheet().Cell(5).geometry.panel.left, 2);
  }

  // One notch towards the user scrolls the sheet 40 pixels wherever the pointer is in the window;
  // only a selector or spin edit that holds the keyboard focus takes the wheel for itself.
  void WheelOverControls_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("scrolled");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("album");
    QTest::newRow("sheet") << "Panel2" << false << 40 << 10 << 1;
    QTest::newRow("scroll bar") << "ScrollBar1" << false << 40 << 10 << 1;
    QTest::newRow("album selector") << "ComboBoxEx2" << false << 40 << 10 << 1;
    QTest::newRow("column spin edit") << "SpinEdit1" << false << 40 << 10 << 1;
    QTest::newRow("row spin edit") << "SpinEdit2" << false << 40 << 10 << 1;
    QTest::newRow("title edit") << "Edit1" << false << 40 << 10 << 1;
    QTest::newRow("status bar") << "StatusBar1" << false << 40 << 10 << 1;
    QTest::newRow("focused column spin edit") << "SpinEdit1" << true << 0 << 9 << 1;
    QTest::newRow("focused album selector") << "ComboBoxEx2" << true << 0 << 10 << 2;
  }
  void WheelOverControls() {
    QFETCH(QString, control);
    QFETCH(bool, focused);
    QFETCH(int, scrolled);
    QFETCH(int, columns);
    QFETCH(int, album);
    Fixture f;
    f.Database({Fixture::Album(1, "A"), Fixture::Album(2, "B")}, f.SmallPictures(1, 60));
    OpenProgram p(f);
    p.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    auto* selector = p.window.findChild<QComboBox*>("ComboBoxEx2");
    selector->setCurrentIndex(0);
    p.window.Album().OpenSelectedAlbum(0);
    QWidget* target = p.window.findChild<QWidget*>(control);
    QVERIFY(target);
    if (focused) {
      target->setFocus();
      QVERIFY(target->hasFocus());
    }
    // A spin edit's own edit lies under the pointer.
    if (auto* spin = qobject_cast<QSpinBox*>(target)) target = spin->findChild<QLineEdit*>();
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: the event may give the focus and travels up to whoever takes it.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
    QCOMPARE(p.ScrollBar().value(), scrolled);
    QCOMPARE(p.Sheet().y(), -scrolled);
    QCOMPARE(p.window.findChild<QSpinBox*>("SpinEdit1")->value(), columns);
    QCOMPARE(p.Session().ColumnCount(), columns);
    QCOMPARE(p.window.findChild<QSpinBox*>("SpinEdit2")->value(), 4);
    QCOMPARE(p.Session().OpenAlbumKey(), album);
    QCOMPARE(selector->currentIndex(), album - 1);
  }

  // Picking another album in the selector clears the cells and shows the new album.
  void SelectorSwitchesAlbums() {
    Fixture f;
    f.Database({Fixture::Album(1, "A"), Fixture::Album(2, "B")},
               {Fixture::Entry(1, 1, f.Picture("a.jpg", QSize(8, 6))),
                Fixture::Entry(2, 1, f.Picture("b.jpg", QSize(8, 6))),
                Fixture::Entry(2, 2, f.Picture("c.jpg", QSize(8, 6)))});
    OpenProgram p(f);
    auto* selector = p.window.findChild<QComboBox*>("ComboBoxEx2");
    selector->setCurrentIndex(0);
    p.window.Album().OpenSelectedAlbum(0);
    QCOMPARE(p.Sheet().CellCount(), 1);
    selector->setCurrentIndex(1);
    p.window.Album().OpenSelectedAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 2);
    QVERIFY(p.Sheet().PathOf(1).endsWith("c.jpg"));
    QCOMPARE(p.Session().SelectedIndex(), -1);
    QVERIFY(!f.Captions().CaptionsDirty());
  }

  // Cells that grow with a relayout get their pictures decoded again at the new size.
  void GrownCellsAreDecodedAgain() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Picture("big.jpg", QSize(1600, 1200)))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    QTRY_VERIFY(!p.Sheet().Cell(0).thumbnail.isNull());
    const QSize small = p.Sheet().Cell(0).thumbnail.size();
    p.window.findChild<QSpinBox*>("SpinEdit1")->setValue(2);
    const Rect grown = *p.Sheet().Cell(0).geometry.picture;
    QVERIFY(grown.width > small.width());
    QTRY_COMPARE(p.Sheet().Cell(0).thumbnail.size(), QSize(grown.width, grown.height));
  }

  // An animated GIF in view plays: the picture it shows changes frame by frame.
  void GifCellsAnimate() {
    Fixture f;
    test::GifFrame red{std::vector<unsigned char>(16 * 12, 0)};
    test::GifFrame blue{std::vector<unsigned char>(16 * 12, 1)};
    QFile gif(f.Path("anim.gif"));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write(test::EncodeGif(16, 12, {red, blue}));
    gif.close();
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Path("anim.gif"))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    QVERIFY(p.Sheet().MayAnimate(0));
    QTRY_VERIFY(p.Sheet().Cell(0).movie != nullptr);
    QSet<QRgb> colours;
    QTRY_VERIFY_WITH_TIMEOUT((colours.insert(p.Sheet().CellImage(0).pixel(8, 6)), colours.size() >= 2), 5000);
  }

  // While an album is built the status bar says so; afterwards it is clear again.
  void StatusTextWhileBuilding() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Picture("a.jpg", QSize(8, 6)))});
    OpenProgram p(f);
    QSignalSpy messages(p.window.findChild<QStatusBar*>("StatusBar1"), &QStatusBar::messageChanged);
    p.window.Album().OpenAlbum(1);
    QVERIFY(messages.count() >= 2);
    QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Подождите пожалуйста"));
    QCOMPARE(messages.last().at(0).toString(), QString());
  }

  // A file that has vanished by the time its cell is built shows its panel, frame and labels with
  // no picture and no hint until it has been looked at; then it leaves the sheet like any missing
  // file, and the strip counts it.
  void VanishedFileLeavesOnceLookedAt() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Picture("a.jpg", QSize(8, 6)))});
    OpenProgram p(f);
    p.window.Album().OpenAlbum(1);
    p.Session().AppendPictures({{f.Path("gone.jpg"), 2, {}, false}});
    QCOMPARE(p.Sheet().CellCount(), 2);
    QVERIFY(p.Sheet().HintOf(1).isEmpty());
    QVERIFY(!p.Sheet().Cell(1).geometry.picture);
    QVERIFY(p.Sheet().CellImage(1).isNull());
    QTRY_COMPARE(p.Sheet().CellCount(), 1);
    QCOMPARE(p.Session().PictureCount(), 1);
    QVERIFY(p.window.findChild<QWidget*>("MissingStrip")->isVisible());
  }

  void DamagedDatabaseWhileOpeningIsReported() {
    Fixture f;
    f.Database({Fixture::Album(1, "A")}, {Fixture::Entry(1, 1, f.Picture("a.jpg", QSize(8, 6)))});
    OpenProgram p(f);
    QFile file(f.Path("Photos.dat"));
    QVERIFY(file.open(QIODevice::Append));
    file.write("broken");  // an entry header cut short
    file.close();
    // The message, with its offer to cut the damaged end off, comes once the cover window may
    // close: it must not wait hidden under it. Declined, the file stays as it was.
    bool cover_may_close = false;
    f.dialogs.on_question = [&](const QString&) { cover_may_close = p.Session().CoverMayClose(); };
    f.dialogs.answers = {false};
    const qint64 damaged_size = QFileInfo(f.Path("Photos.dat")).size();
    p.window.Album().OpenAlbum(1);
    QVERIFY(cover_may_close);
    QCOMPARE(f.dialogs.shown.size(), 1);
    QVERIFY(f.dialogs.shown[0].contains("Photos.dat"));
    QVERIFY(f.dialogs.shown[0].contains(QStringLiteral("Восстановить базу?")));
    QCOMPARE(QFileInfo(f.Path("Photos.dat")).size(), damaged_size);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::AlbumDisplayTest)
#include "album_display_test.moc"
