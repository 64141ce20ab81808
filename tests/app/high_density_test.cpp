// The program on a screen of twice the density (QT_SCALE_FACTOR=2, set before the application starts):
// its artwork is drawn one picture pixel to one screen pixel.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/splash_window.h"
#include "app/viewer_launcher.h"
#include "assets/asset_path.h"
#include "cover/cover_window.h"
#include "dialogs/file_chooser_dialog.h"
#include "dialogs/picture_preview.h"
#include "dialogs/properties_window.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/start_page.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "viewer/viewer_window.h"

namespace kadrion {
namespace {

// Black and white columns one screen pixel wide.
QImage Stripes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  }
  return image;
}

// The share of neighbouring screen pixels along row `y` that differ strongly: near 1 for sharp
// one-pixel stripes, near 0 where they were blurred to grey or scaled to one colour.
double Contrast(const QImage& shown, int y, int from, int to) {
  int strong = 0;
  for (int x = from; x < to - 1; ++x) {
    strong += std::abs(qGray(shown.pixel(x, y)) - qGray(shown.pixel(x + 1, y))) > 160 ? 1 : 0;
  }
  return static_cast<double>(strong) / std::max(to - 1 - from, 1);
}

}  // namespace

class HighDensityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

  // Every picture of the interface that has a twin of twice the pixels has exactly twice the pixels,
  // and Qt reads the twin with a device pixel ratio of 2.
  void twinsHaveTwiceThePixels() {
    const QStringList twins = QDir(QStringLiteral(":/assets")).entryList({QStringLiteral("*@2x.*")});
    QVERIFY(twins.size() >= 30);
    for (const QString& twin : twins) {
      const QImage big(QStringLiteral(":/assets/") + twin);
      const QImage small(QStringLiteral(":/assets/") + QString(twin).remove(QStringLiteral("@2x")));
      QVERIFY2(!big.isNull() && !small.isNull(), qPrintable(twin));
      QCOMPARE(big.size(), small.size() * 2);
      QCOMPARE(big.devicePixelRatio(), 2.0);
    }
  }

  // A button's icon asked for at the screen's ratio is the twin, not the small picture stretched.
  void iconsPickTheTwin() {
    const QIcon icon(AssetPath("add_album.png"));
    const QPixmap pixmap = icon.pixmap(QSize(32, 32), qApp->devicePixelRatio());
    QCOMPARE(pixmap.size(), QSize(64, 64));
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(AssetPath("add_album@2x.png")).convertToFormat(QImage::Format_ARGB32));
  }

  // The splash keeps its size in the window's units and shows its large picture pixel for pixel.
  void splashIsSharp() {
    SplashWindow splash([] {});
    QCOMPARE(splash.size(), QSize(350, 400));
    const QImage shown = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(700, 800));
    const QImage picture = QImage(AssetPath("splash@2x.png")).convertToFormat(QImage::Format_RGB32);
    // Inside the outline (away from its edges) every screen pixel is the picture's own.
    int differing = 0;
    for (int y = 100; y < 700; ++y) {
      for (int x = 100; x < 600; ++x) differing += shown.pixel(x, y) != picture.pixel(x, y) ? 1 : 0;
    }
    QCOMPARE(differing, 0);
  }

  // The cover window takes half the screen's width in the window's units and shows a cover of
  // one-pixel stripes, made for its screen pixels, as stripes.
  void coverWindowIsSharp() {
    TestProgram p;
    const QSize screen(1024, 768);
    const QString stripes = p.Path("stripes.bmp");
    QVERIFY(Stripes(screen).save(stripes, "BMP"));
    AlbumRecord album = TestProgram::Album(1, "Полосы");
    album.CoverFile = stripes.toStdString();
    p.WriteDatabase({album}, {});
    AlbumSession session;
    DecodeService decoder;
    CoverWindow window(ProgramFiles(p.Folder()), session, decoder, 0, screen);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(QTest::qWaitFor([&window] { return window.Loaded(); }, 10000));
    QCOMPARE(window.size(), QSize(512, 384));
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.size(), QSize(1024, 768));
    QVERIFY2(Contrast(shown, 300, 100, 900) > 0.95,
             qPrintable(QString::number(Contrast(shown, 300, 100, 900))));
  }

  // The properties window's picture is as many pixels as the screen has for it.
  void propertiesPictureIsSharp() {
    TestProgram p;
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Море")},
                    {TestProgram::Entry(1, 1, p.Picture("1.jpg", {300, 200}))});
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.WaitForCells());
    p.Session().SetSelectedIndex(0);
    p.Window().Menu()->findChild<QAction*>("N6")->trigger();
    auto* window = p.Window().findChild<PropertiesWindow*>();
    QVERIFY(window);
    QCOMPARE(window->PictureLabel()->size(), QSize(100, 67));
    // Decoded off the interface thread when the cell's thumbnail is too small: it follows.
    QTRY_COMPARE(window->PictureLabel()->pixmap().size(), QSize(200, 134));
    const QPixmap picture = window->PictureLabel()->pixmap();
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    window->close();
  }

  // The file chooser's preview is decoded for the screen pixels of its place.
  void chooserPreviewIsSharp() {
    QTemporaryDir dir;
    QVERIFY(Stripes({400, 100}).save(dir.filePath("wide.bmp"), "BMP"));
    DecodeService decoder;
    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, true}, dir.path());
    QLabel& preview = *dialog.Preview();
    AttachPicturePreview(dialog, &preview, decoder);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    emit dialog.CurrentFileChanged(dir.filePath("wide.bmp"));
    const QSize bounds = preview.contentsRect().size();
    QTRY_VERIFY(!preview.pixmap().isNull());
    QCOMPARE(preview.pixmap().size(), QSize(400, 100).scaled(bounds * 2, Qt::KeepAspectRatio));
    QCOMPARE(preview.pixmap().devicePixelRatio(), 2.0);
  }

  // The start page's covers are decoded for the screen pixels of their place.
  void startPageCoverIsSharp() {
    TestProgram p;
    p.WriteOptions();
    AlbumRecord album = TestProgram::Album(1, "Море");
    album.CoverFile = p.Picture("cover.jpg", {400, 300}).toStdString();
    p.WriteDatabase({album}, {});
    p.Start();
    auto* page = p.Window().findChild<StartPage*>("LMDPanelFill1");
    QVERIFY(page);
    QLabel* cover = nullptr;
    for (QLabel* label : page->AlbumList()->findChildren<QLabel*>()) {
      if (label->accessibleName() == QStringLiteral("Море") && label->toolTip() == label->accessibleName() &&
          label->text().isEmpty())
        cover = label;
    }
    QVERIFY(cover);
    // A landscape cover: not the square picture shown while there is none.
    QVERIFY(cover->width() > cover->height());
    QTRY_COMPARE(cover->pixmap().size(), cover->size() * 2);
    QCOMPARE(cover->pixmap().devicePixelRatio(), 2.0);
  }

  // A cell shows a picture of one-pixel stripes made for its screen pixels as stripes: decoded for
  // the screen's pixels and drawn one to one, not stretched from the layout's size.
  void cellIsSharp() {
    TestProgram p;
    p.WriteOptions();
    const QString probe = p.Path("probe.bmp");
    QVERIFY(Stripes(QSize(1600, 1200)).save(probe, "BMP"));
    p.WriteDatabase({TestProgram::Album(1, "Пробная")}, {TestProgram::Entry(1, 1, probe)});
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.WaitForCells());
    QVERIFY(p.Sheet().CellCount() == 1 && p.Sheet().Cell(0).geometry.picture);
    const Rect first = *p.Sheet().Cell(0).geometry.picture;
    // A second album whose picture is exactly as large as the screen pixels of that place.
    const QString file = p.Path("stripes.bmp");
    QVERIFY(Stripes(QSize(first.width * 2, first.height * 2)).save(file, "BMP"));
    p.WriteDatabase({TestProgram::Album(1, "Пробная"), TestProgram::Album(2, "Полосы")},
                    {TestProgram::Entry(1, 1, probe), TestProgram::Entry(2, 1, file)});
    p.Window().Album().OpenAlbum(2);
    QVERIFY(p.WaitForCells());
    const Rect picture = *p.Sheet().Cell(0).geometry.picture;
    QCOMPARE(QSize(picture.width, picture.height), QSize(first.width, first.height));
    QTRY_COMPARE(p.Sheet().CellImage(0).size(), QSize(picture.width * 2, picture.height * 2));
    const QRect panel(p.Sheet().Cell(0).geometry.panel.left, p.Sheet().Cell(0).geometry.panel.top, 0, 0);
    const QImage shown = p.Sheet()
                             .grab(QRect(panel.topLeft() + QPoint(picture.left, picture.top),
                                         QSize(picture.width, picture.height)))
                             .toImage();
    QCOMPARE(shown.size(), QSize(picture.width * 2, picture.height * 2));
    const double contrast = Contrast(shown, shown.height() / 2, 2, shown.width() - 2);
    QVERIFY2(contrast > 0.95, qPrintable(QString::number(contrast)));
  }

  // A picture that cannot be shown is stood for by the program's fallback picture: on this screen its
  // twin of twice the pixels, in the cell and in the viewer, not the plain one stretched.
  void fallbackIsSharp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("photo") << "broken.jpg"
                           << "Cant Open.jpg";
    QTest::newRow("GIF") << "broken.gif"
                         << "Cant Open.gif";
  }
  void fallbackIsSharp() {
    QFETCH(QString, name);
    QFETCH(QString, fallback);
    TestProgram p;
    p.WriteOptions();
    // The program's own fallback pictures, shipped beside it as an installed copy has them.
    const QString embedded = name.endsWith(".gif") ? AssetPath("cant_open.gif") : AssetPath("cant_open.jpg");
    QVERIFY(QFile::copy(embedded, p.Path(fallback)));
    QVERIFY(QFile::copy(AssetPath(name.endsWith(".gif") ? "cant_open.gif" : "cant_open.jpg", 2.0),
                        p.Path(QString(fallback).replace(".", "@2x."))));
    const QImage plain(p.Path(fallback));
    const QImage twin(p.Path(QString(fallback).replace(".", "@2x.")));
    QCOMPARE(twin.size(), plain.size() * 2);
    p.WriteFile(name, QByteArray(600, '\x5a'));
    p.WriteDatabase({TestProgram::Album(1, "Битая")}, {TestProgram::Entry(1, 1, p.Path(name))});
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QTRY_VERIFY(p.Sheet().Failed(0));
    // Laid out by the plain picture's proportions, drawn from the twin.
    QCOMPARE(p.Session().PictureAt(0)->natural_size, plain.size());
    QCOMPARE(p.Sheet().CellImage(0).size(), twin.size());

    emit p.Sheet().CellDoubleClicked(0);
    ViewerWindow* viewer = p.Running().Viewers().OpenViewerWindow();
    QVERIFY(viewer);
    QTRY_COMPARE(viewer->ShownImage().size(), twin.size());
    // As large in the window's units as the plain picture is on a screen of scale 1.
    QCOMPARE(viewer->DisplaySize(), plain.size());
    QCOMPARE(
        viewer->ShownImage().convertToFormat(QImage::Format_RGB32).pixel(twin.width() / 2, twin.height() / 3),
        twin.convertToFormat(QImage::Format_RGB32).pixel(twin.width() / 2, twin.height() / 3));
  }

  // "100%" in the viewer is one picture pixel on one screen pixel: a picture of one-pixel stripes
  // shows as stripes, at half its pixels in the window's units.
  void viewerAtHundredPercentIsSharp() {
    TestProgram p;
    p.WriteOptions();
    const QString file = p.Path("stripes.bmp");
    QVERIFY(Stripes(QSize(400, 300)).save(file, "BMP"));
    p.WriteDatabase({TestProgram::Album(1, "Полосы")}, {TestProgram::Entry(1, 1, file)});
    p.Start();
    p.Window().Album().OpenAlbum(1);
    emit p.Sheet().CellDoubleClicked(0);
    ViewerWindow* viewer = p.Running().Viewers().OpenViewerWindow();
    QVERIFY(viewer);
    // The picture's size is read off the interface thread; the zoom below is measured against it.
    QTRY_VERIFY(!viewer->Decoding());
    QLineEdit* zoom = viewer->findChild<QComboBox*>("ComboBox1")->lineEdit();
    zoom->setFocus();
    zoom->selectAll();
    QTest::keyClicks(zoom, "100");
    QTest::keyClick(zoom, Qt::Key_Return);
    QCOMPARE(viewer->DisplaySize(), QSize(200, 150));
    QTRY_COMPARE(viewer->ShownImage().size(), QSize(400, 300));
    auto* picture = viewer->findChild<QWidget*>("Image1");
    QVERIFY(picture);
    const QImage shown = picture->grab().toImage();
    QCOMPARE(shown.size(), QSize(400, 300));
    const double contrast = Contrast(shown, 150, 2, 398);
    QVERIFY2(contrast > 0.95, qPrintable(QString::number(contrast)));
  }
};

}  // namespace kadrion

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  kadrion::HighDensityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "high_density_test.moc"
