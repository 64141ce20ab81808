/*
 * Drives CoverWindow end to end over a temporary program folder: which picture it picks for an
 * album, how it sizes, places and masks itself, when its Timer1 ticks close it, and how ShowCover
 * waits for the picture to be decoded off the interface thread before showing. Folder writes
 * Photos.dat, Obl.dat, the options file and sample pictures. Each test builds a window over
 * ProgramFiles, an AlbumSession and a DecodeService, waits for Loaded, and then checks the result.
 * Windows on the stack have delete-on-close turned off. Windows on the heap are watched through a
 * QPointer, and their posted deletions are run by hand.
 */
#include "cover/cover_window.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "picture/fixtures.h"
#include "session/album_session.h"
#include "session/program_files.h"
#include "store/records.h"

namespace kadrion {
namespace {

// Every window here is sized from this screen, so the box a picture is fitted into is 512 by 384.
const QSize kScreen(1024, 768);

// The program folder of one test: Photos.dat with one album, the default cover and a few pictures,
// each a solid colour and a size of its own so that the window tells which one it shows.
class Folder {
 public:
  Folder() { QVERIFY(dir_.isValid()); }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Writes one album with key 1 at index 0. An empty cover_file gives it no cover of its own.
  void WriteDatabase(const QString& cover_file) {
    AlbumRecord record;
    record.AlbumKey = 1;
    record.AlbumName = "Лето";
    record.CoverFile = cover_file.toStdString();
    WriteBytes("Photos.dat", QByteArray::fromStdString(PackDatabase({record}, {})));
  }

  void WriteBytes(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write fails the test here instead of leaving a truncated file to be read later.
    QCOMPARE(file.write(bytes), bytes.size());
  }

  void WritePicture(const QString& name, QSize size, QColor colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // 95 is the JPEG quality. The small loss it leaves is what Near's tolerance absorbs.
    QVERIFY(image.save(Path(name), format, 95));
  }

  // An empty path still writes the option, with an empty value. PictureChoice skips this call
  // entirely when a row wants no option at all.
  void WriteOblogka(const QString& path) {
    OptionsFile options(Path(QStringLiteral("PhotoOptions.ini")).toStdString());
    Write(options, kOblogka, path.toStdString());
  }

  ProgramFiles Files() const { return ProgramFiles(dir_.path()); }

 private:
  QTemporaryDir dir_;
};

// Allows up to 12 per channel, enough for the drift JPEG compression adds to a solid colour.
bool Near(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
         qAbs(a.blue() - b.blue()) <= 12;
}

// For the 385 by 385 picture of a square cover this reads pixel (192, 192).
QColor Centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

// Waits until the window's picture, read off this thread, is there.
bool WaitLoaded(const CoverWindow& window) {
  // Processes events while it polls, so the result of the decode can reach the window. It gives up
  // after 10 seconds.
  return QTest::qWaitFor([&window] { return window.Loaded(); }, 10000);
}

// Counts the times a window is shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;

 protected:
  // Passes the event on unchanged, so counting does not alter how the window behaves.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return QObject::eventFilter(watched, event);
  }
};

// Deletes windows whose deletion was posted, as the event loop would.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class CoverWindowTest : public QObject {
  Q_OBJECT

  DecodeService decoder_;

 private slots:
  // A 90 by 90 Obl.dat gives a 384 by 384 client at ((1024 - 384) / 2, (768 - 384) / 2) = (320,
  // 192). The decoded picture is one pixel larger each way. CentreOn(100, 50, 800, 600) moves it
  // to 100 + 208 = 308 and 50 + 108 = 158.
  void Window() {
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    CoverWindow window(files, session, decoder_, 0, kScreen);
    // The window deletes itself on close (ClosingDeletes checks this), which must not happen to an
    // object on the stack.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(window));
    QCOMPARE(window.objectName(), QStringLiteral("TForm7"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Обложка"));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window.windowType(), Qt::Tool);
    QCOMPARE(window.size(), QSize(384, 384));
    QCOMPARE(window.pos(), QPoint(320, 192));
    QCOMPARE(window.CoverPicture().size(), QSize(385, 385));
    QVERIFY(window.LoadProblem().isEmpty());
    window.CentreOn(QRect(100, 50, 800, 600));
    QCOMPARE(window.pos(), QPoint(308, 158));
  }

  // The rows fix the order of choice. The album's own cover is used if it decodes as its extension
  // says; if it is set but fails, Obl.dat is used, not the option. With no cover, a readable
  // option picture is used, else Obl.dat. If Obl.dat fails, the built-in cover is used. Sizes
  // trace the fit: the 60 by 80 bitmap gives 384 * 60 / 80 = 288 by 384, the 120 by 90 JPEG gives
  // 512 by 384, and the 8 by 4 GIF gives 512 by 256.
  void PictureChoice_data() {
    QTest::addColumn<QString>("cover_file");  // name in the folder, or empty
    QTest::addColumn<QString>("oblogka");     // name in the folder, "-" for no option, "" for an empty one
    QTest::addColumn<QString>("shown");       // name in the folder, or the built-in cover
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QColor>("colour");
    const QColor obl = Qt::green;
    const QString builtin = QString::fromLatin1(kEmbeddedCover);
    QTest::newRow("no cover, no option") << ""
                                         << "-"
                                         << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("no cover, empty option") << ""
                                            << ""
                                            << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("no cover, option names a bitmap") << ""
                                                     << "option.bmp"
                                                     << "option.bmp" << QSize(288, 384) << QColor(Qt::yellow);
    QTest::newRow("no cover, option names a missing file") << ""
                                                           << "gone.bmp"
                                                           << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("cover deleted: Obl.dat, not the option") << "gone.jpg"
                                                            << "option.bmp"
                                                            << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("cover JPEG") << "cover.jpg"
                                << "option.bmp"
                                << "cover.jpg" << QSize(512, 384) << QColor(Qt::blue);
    QTest::newRow("cover in capitals") << "COVER2.JPG"
                                       << "-"
                                       << "COVER2.JPG" << QSize(512, 384) << QColor(Qt::blue);
    QTest::newRow("cover GIF shows its first frame") << "cover.gif"
                                                     << "-"
                                                     << "cover.gif" << QSize(512, 256) << QColor(Qt::white);
    QTest::newRow("damaged cover") << "broken.jpg"
                                   << "option.bmp"
                                   << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("cover of another type") << "cover.png"
                                           << "-"
                                           << "Obl.dat" << QSize(384, 384) << obl;
    QTest::newRow("GIF named .bmp") << "fake.bmp"
                                    << "-"
                                    << "Obl.dat" << QSize(384, 384) << obl;
    // An invalid colour skips the colour checks, as the built-in cover's colours are not known
    // here.
    QTest::newRow("no Obl.dat") << ""
                                << "-" << builtin << QSize(288, 384) << QColor();
    QTest::newRow("damaged Obl.dat") << ""
                                     << "-" << builtin << QSize(288, 384) << QColor();
    QTest::newRow("damaged cover and Obl.dat") << "broken.jpg"
                                               << "-" << builtin << QSize(288, 384) << QColor();
  }

  void PictureChoice() {
    QFETCH(QString, cover_file);
    QFETCH(QString, oblogka);
    QFETCH(QString, shown);
    QFETCH(QSize, client);
    QFETCH(QColor, colour);
    Folder folder;
    // How Obl.dat is written is not a column, so it is chosen by the row's tag: undecodable bytes,
    // no file, or a green JPEG.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag == QLatin1String("damaged Obl.dat") || tag == QLatin1String("damaged cover and Obl.dat")) {
      folder.WriteBytes("Obl.dat", QByteArray("\xff\xd8\xff\xe0 not a picture"));
    } else if (tag != QLatin1String("no Obl.dat")) {
      folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    }
    // Every sample is written in every row, so a wrong choice shows up as a wrong file, size or
    // colour.
    folder.WritePicture("option.bmp", {60, 80}, Qt::yellow, "BMP");
    folder.WritePicture("cover.jpg", {120, 90}, Qt::blue, "JPG");
    folder.WritePicture("COVER2.JPG", {120, 90}, Qt::blue, "JPG");
    folder.WritePicture("cover.png", {120, 90}, Qt::black, "PNG");
    // First frame white, second red: only the first may show.
    const QByteArray gif =
        test::EncodeGif(8, 4, {{std::vector<unsigned char>(32, 3)}, {std::vector<unsigned char>(32, 0)}});
    folder.WriteBytes("cover.gif", gif);
    // The same GIF bytes under a .bmp name, which the window must not take as its cover.
    folder.WriteBytes("fake.bmp", gif);
    folder.WriteBytes("broken.jpg", QByteArray(300, 'x'));
    // The cover is stored as a full path, so a name like gone.jpg points at a file that does not
    // exist.
    folder.WriteDatabase(cover_file.isEmpty() ? QString() : folder.Path(cover_file));
    if (oblogka != QLatin1String("-"))
      folder.WriteOblogka(oblogka.isEmpty() ? QString() : folder.Path(oblogka));

    const ProgramFiles files = folder.Files();
    AlbumSession session;
    CoverWindow window(files, session, decoder_, 0, kScreen);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(window));
    // Built-in names begin with ':' and are compared as they are; any other name is a file in the
    // folder.
    QCOMPARE(window.ShownFile(), shown.startsWith(':') ? shown : folder.Path(shown));
    QCOMPARE(window.ClientSize(), client);
    QCOMPARE(window.size(), client);
    // The decoded picture is always one pixel wider and taller than the client area in these rows.
    QCOMPARE(window.CoverPicture().size(), client + QSize(1, 1));
    QVERIFY(window.LoadProblem().isEmpty());
    if (colour.isValid()) {
      QVERIFY2(Near(Centre(window.CoverPicture()), colour), qPrintable(Centre(window.CoverPicture()).name()));
      // The picture is stretched over the whole client area.
      const QImage painted = window.grab().toImage();
      QCOMPARE(painted.size(), client);
      QVERIFY(Near(painted.pixelColor(client.width() - 1, client.height() - 1), colour));
      QVERIFY(Near(painted.pixelColor(0, 0), colour));
    }
  }

  // Index 1 is past the one album in Photos.dat. The window treats it as an album with no cover
  // and reports no problem.
  void AlbumIndexOutsideTheFileHasNoCover() {
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WritePicture("cover.jpg", {120, 90}, Qt::blue, "JPG");
    folder.WriteDatabase(folder.Path("cover.jpg"));
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    CoverWindow window(files, session, decoder_, 1, kScreen);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(window));
    QCOMPARE(window.ShownFile(), folder.Path("Obl.dat"));
    QVERIFY(window.LoadProblem().isEmpty());
  }

  // The first four bytes hold the album count, so the last two rows replace them and keep the rest
  // of a one-record file.
  void UnreadableDatabase_data() {
    QTest::addColumn<QByteArray>("database");  // empty: no file at all
    AlbumRecord record;
    record.AlbumKey = 1;
    record.CoverFile = "/nowhere.jpg";
    const QByteArray whole = QByteArray::fromStdString(PackDatabase({record}, {}));
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("record cut short") << whole.left(600);
    QTest::newRow("negative album count") << QByteArray("\xff\xff\xff\xff", 4);
    QTest::newRow("count of two, one record") << QByteArray("\x02\0\0\0", 4) + whole.mid(4);
  }

  // Every row must give a problem that names Photos.dat, yet still show a picture. With the option
  // set, that picture is option.bmp, 288 by 384, as for an album with no cover.
  void UnreadableDatabase() {
    QFETCH(QByteArray, database);
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WritePicture("option.bmp", {60, 80}, Qt::yellow, "BMP");
    folder.WriteOblogka(folder.Path("option.bmp"));
    if (!database.isEmpty()) folder.WriteBytes("Photos.dat", database);
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    CoverWindow window(files, session, decoder_, 1, kScreen);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(window));
    QVERIFY(!window.LoadProblem().isEmpty());
    QVERIFY2(window.LoadProblem().contains(QLatin1String("Photos.dat")), qPrintable(window.LoadProblem()));
    // Shown as for an album without a cover of its own.
    QCOMPARE(window.ShownFile(), folder.Path("option.bmp"));
    QCOMPARE(window.ClientSize(), QSize(288, 384));
    QVERIFY(!window.CoverPicture().isNull());
  }

  // A 120 by 90 picture gives 512 by 384. The corners and (4, 4) fall outside the mask, while the
  // middles of the edges and (20, 20) fall inside, so the corner rounding is wider than four
  // pixels but less than twenty.
  void RoundedCorners() {
    Folder folder;
    folder.WritePicture("Obl.dat", {120, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    CoverWindow window(files, session, decoder_, 0, kScreen);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(window));
    const QRegion mask = window.mask();
    const int w = window.width();
    const int h = window.height();
    QCOMPARE(QSize(w, h), QSize(512, 384));
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                                QPoint(4, 4), QPoint(w - 5, h - 5)}) {
      QVERIFY2(!mask.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    }
    for (const QPoint inside :
         {QPoint(w / 2, h / 2), QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2),
          QPoint(w / 2, h - 1), QPoint(20, 20), QPoint(w - 21, h - 21)}) {
      QVERIFY2(mask.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    }
    // Nothing outside the client area.
    QCOMPARE(mask.boundingRect(), QRect(0, 0, w, h));
  }

  // Ticks are given by hand; the value is the flag from that tick on: 0 clear, 1 set.
  void Ticks_data() {
    QTest::addColumn<bool>("flag_at_show");
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<int>("closing_tick");  // 1-based; 0 when the window stays
    // At show the tag is 0 even though the flag is already set. Tick 1 sees the flag and sets the
    // tag to 1, and tick 2 sees it again and closes.
    QTest::newRow("flag set before show") << true << QList<int>{1, 1, 1} << 2;
    QTest::newRow("flag clear") << false << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 0;
    // Ticks 1 to 3 leave the tag at 0 and tick 4 sets it to 1. Tick 5 closes, one tick after the
    // flag first appears.
    QTest::newRow("flag set later") << false << QList<int>{0, 0, 0, 1, 1, 1} << 5;
  }

  void Ticks() {
    QFETCH(bool, flag_at_show);
    QFETCH(QList<int>, flags);
    QFETCH(int, closing_tick);
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    session.SetCoverMayClose(flag_at_show);
    // On the heap because closing deletes the window. The QPointer turns null once that deletion
    // runs.
    QPointer<CoverWindow> window = new CoverWindow(files, session, decoder_, 0, kScreen);
    QVERIFY(WaitLoaded(*window));
    // Timer1 is started only by showing, not by loading.
    QVERIFY(!window->Timer1Active());
    window->show();
    QVERIFY(window->Timer1Active());
    QCOMPARE(window->Timer1Tag(), 0);
    for (int tick = 1; tick <= flags.size(); ++tick) {
      session.SetCoverMayClose(flags[tick - 1] != 0);
      window->CoverTick();
      // The window deletes itself through a posted deletion, so it only vanishes once these are
      // run.
      RunDeferredDeletes();
      if (tick == closing_tick) {
        QVERIFY2(window.isNull(), qPrintable(QStringLiteral("tick %1").arg(tick)));
        return;
      }
      QVERIFY2(!window.isNull() && window->isVisible() && window->Timer1Active(),
               qPrintable(QStringLiteral("tick %1").arg(tick)));
      // After each tick that leaves the window open, Timer1Tag holds the flag that tick saw: 1 if
      // set, 0 if clear.
      QCOMPARE(window->Timer1Tag(), flags[tick - 1]);
    }
    QCOMPARE(closing_tick, 0);
    // Only reached in rows where the window stays open, so it is still alive here.
    delete window.data();
  }

  // With the flag set before show, two ticks at 500 ms close the window after about a second. The
  // 10-second limit only guards against hanging.
  void TimerRunsTheTicks() {
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    session.SetCoverMayClose(true);
    QPointer<CoverWindow> window = new CoverWindow(files, session, decoder_, 0, kScreen);
    QVERIFY(WaitLoaded(*window));
    const QTimer* timer = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 500);
    window->show();
    // Two real ticks close the window; waiting is bounded, not measured.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
  }

  void HidingCloses() {
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    QPointer<CoverWindow> window = new CoverWindow(files, session, decoder_, 0, kScreen);
    QVERIFY(WaitLoaded(*window));
    window->show();
    QVERIFY(window->isVisible());
    // Hiding stops Timer1 at once but only posts the deletion, so the window still exists until
    // posted deletes run.
    window->hide();
    QVERIFY(!window.isNull());
    QVERIFY(!window->Timer1Active());
    RunDeferredDeletes();
    QVERIFY(window.isNull());
  }

  // The window takes half the whole screen's height (or width), and is centred on the work area,
  // which panels may make smaller than the screen.
  void SizedFromScreenCentredOnWorkArea_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("work_area");
    QTest::addColumn<QRect>("window");
    // The window is sized from kScreen and centred on the work area. For the panel at the top: 30
    // + (700 - 384) / 2 = 188.
    QTest::newRow("work area is the screen")
        << QSize(90, 90) << QRect(0, 0, 1024, 768) << QRect(320, 192, 384, 384);
    QTest::newRow("panel at the top")
        << QSize(90, 90) << QRect(0, 30, 1024, 700) << QRect(320, 188, 384, 384);
    // 120 by 90 gives 512 by 384, placed at 64 + (960 - 512) / 2 = 288.
    QTest::newRow("panel at the left, landscape")
        << QSize(120, 90) << QRect(64, 0, 960, 768) << QRect(288, 192, 512, 384);
  }
  void SizedFromScreenCentredOnWorkArea() {
    QFETCH(QSize, picture);
    QFETCH(QRect, work_area);
    QFETCH(QRect, window);
    Folder folder;
    folder.WritePicture("Obl.dat", picture, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    // Open album 1 is what lets ShowCover's window appear, as ShownOnlyWhileItsAlbumIsOpen shows
    // row by row.
    session.SetOpenAlbum(1);
    QPointer<CoverWindow> shown = CoverWindow::ShowCover(files, session, decoder_, 0, kScreen, work_area);
    // Showing waits for the picture decoded off the interface thread, so visibility is polled, not
    // checked once.
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->ClientSize(), window.size());
    QCOMPARE(shown->geometry(), window);
    shown->close();
    RunDeferredDeletes();
  }

  void ClosingDeletes() {
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    session.SetOpenAlbum(1);
    QPointer<CoverWindow> window =
        CoverWindow::ShowCover(files, session, decoder_, 0, kScreen, QRect(QPoint(), kScreen));
    // Closing a shown window must leave nothing behind once posted deletes run.
    QTRY_VERIFY(window->isVisible());
    window->close();
    RunDeferredDeletes();
    QVERIFY(window.isNull());
  }

  // The picture is read off the interface thread: the window waits unseen for it, and shows only
  // when its album is still the one open by then; otherwise it goes without ever being seen.
  void ShownOnlyWhileItsAlbumIsOpen_data() {
    QTest::addColumn<int>("open_when_ready");  // the session's open album when the picture arrives
    QTest::addColumn<bool>("gone_elsewhere");  // another window of the program is active by then
    QTest::addColumn<bool>("shown");
    QTest::newRow("its album") << 1 << false << true;
    QTest::newRow("another album") << 2 << false << false;
    QTest::newRow("no album") << 0 << false << false;
    QTest::newRow("another window active") << 1 << true << false;
  }
  void ShownOnlyWhileItsAlbumIsOpen() {
    QFETCH(int, open_when_ready);
    QFETCH(bool, gone_elsewhere);
    QFETCH(bool, shown);
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WriteDatabase({});
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    session.SetOpenAlbum(1);
    // The owner stands for the program's window that asks for the cover. In the last row another
    // window is made active instead.
    QWidget owner;
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QWidget elsewhere;
    if (gone_elsewhere) {
      elsewhere.show();
      elsewhere.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    }
    ShowCounter counter;
    QPointer<CoverWindow> window =
        CoverWindow::ShowCover(files, session, decoder_, 0, kScreen, QRect(QPoint(), kScreen), &owner);
    // Installed while the window is still unseen, so any show that follows is counted, including a
    // wrong one.
    window->installEventFilter(&counter);
    QVERIFY(!window->Loaded());
    QVERIFY(!window->isVisible());
    // The open album is changed after ShowCover returns but before the picture arrives, which is
    // the moment the window decides whether to show.
    session.SetOpenAlbum(open_when_ready);
    if (shown) {
      QTRY_VERIFY(window->isVisible());
      QCOMPARE(window->ShownFile(), folder.Path("Obl.dat"));
      window->close();
    }
    // Shown or not, the window must delete itself in the end: by closing when it was shown, or on
    // its own when it was not.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(counter.shows, shown ? 1 : 0);
  }

  // A thumbnail of the shared cache that is large enough stands for the cover: the second window
  // of the same cover decodes nothing.
  void CoverFromTheThumbnailCache() {
    QTemporaryDir cache;
    DecodeService decoder;
    // Thumbnails go to a fresh folder, so the first window starts with an empty cache.
    decoder.SetThumbnailFolder(cache.filePath(QStringLiteral("thumbnails")));
    Folder folder;
    folder.WritePicture("Obl.dat", {90, 90}, Qt::green, "JPG");
    folder.WritePicture("cover.jpg", {1200, 900}, Qt::blue, "JPG");
    folder.WriteDatabase(folder.Path("cover.jpg"));
    const ProgramFiles files = folder.Files();
    AlbumSession session;
    {
      CoverWindow first(files, session, decoder, 0, kScreen);
      first.setAttribute(Qt::WA_DeleteOnClose, false);
      QVERIFY(WaitLoaded(first));
      QCOMPARE(first.ShownFile(), folder.Path("cover.jpg"));
    }
    // Cache writes finish after the first window is gone; without this wait the second window
    // could miss the thumbnail.
    QTRY_COMPARE(decoder.PendingCacheWrites(), 0);
    const int decodes = decoder.DecodeCount();
    const int hits = decoder.CacheHitCount();
    CoverWindow second(files, session, decoder, 0, kScreen);
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(WaitLoaded(second));
    QCOMPARE(second.ShownFile(), folder.Path("cover.jpg"));
    QCOMPARE(second.ClientSize(), QSize(512, 384));
    QVERIFY2(Near(Centre(second.CoverPicture()), Qt::blue), qPrintable(Centre(second.CoverPicture()).name()));
    QCOMPARE(decoder.DecodeCount(), decodes);
    // The size from the thumbnail's note, the picture from the thumbnail.
    QCOMPARE(decoder.CacheHitCount(), hits + 2);
  }
};

}  // namespace
}  // namespace kadrion

// Needs a QApplication, because these tests create, show and paint widgets.
QTEST_MAIN(kadrion::CoverWindowTest)
#include "cover_window_test.moc"
