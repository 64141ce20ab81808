#include "mainwindow/thumbnail_sheet.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/sheet_accessibility.h"
#include "picture/decode_service.h"
#include "picture/fixtures.h"
#include "picture/format_fixtures.h"
#include "picture/pool_gate.h"
#include "session/album_session.h"

namespace kadrion {

// A sheet over its own decode service, with an album of small pictures in a grid of 400 x 300.
class ThumbnailSheetTest : public QObject {
  Q_OBJECT

 private:
  static constexpr int kCells = 30;
  const Size grid_{400, 300};

  QTemporaryDir dir_;

  // The pictures of the album the sheets show; emptied before each test.
  AlbumSession session_;

  QString PathOf(int i) const { return dir_.filePath(QStringLiteral("p%1.jpg").arg(i)); }

  // Appends picture `number` (file `path`) to the album and builds its cell.
  void Add(ThumbnailSheet& sheet, int column, int row, const QString& path, int number, int columns,
           int rows) {
    session_.AppendPictures({{path, number, {}, false}});
    session_.SetGridCounts(columns, rows);
    sheet.BuildCell(column, row, grid_);
  }

  // Builds the album's cells; unless `facts_arrive` is false (the pool is held), waits until every
  // cell's file has been looked at.
  void Build(ThumbnailSheet& sheet, int columns, int rows, bool facts_arrive = true) {
    sheet.resize(grid_.width, grid_.height);
    int column = 1;
    int row = 1;
    for (int i = 0; i < kCells; ++i) {
      Add(sheet, column, row, PathOf(i), i + 1, columns, rows);
      if (column < columns) {
        ++column;
      } else {
        column = 1;
        ++row;
      }
    }
    sheet.FlushFacts();
    if (facts_arrive) QVERIFY(QTest::qWaitFor([&sheet] { return AllKnown(sheet); }));
    session_.SetGridCounts(columns, rows);
    const CellLayout layout = sheet.LayoutCells(grid_);
    sheet.resize(grid_.width, layout.sheet_height);
  }

  static bool ScreenShown(const ThumbnailSheet& sheet) {
    for (int i = 0; i < sheet.CellCount(); ++i) {
      // A cell whose file failed shows the fallback picture instead.
      if (sheet.PictureInView(i) && sheet.Cell(i).thumbnail.isNull() && !sheet.Failed(i)) return false;
    }
    return true;
  }

  // Whether every cell's file has been looked at.
  static bool AllKnown(const ThumbnailSheet& sheet) {
    for (int i = 0; i < sheet.CellCount(); ++i) {
      if (sheet.Cell(i).status == CellStatus::kUnknown) return false;
    }
    return true;
  }

  static int Held(const ThumbnailSheet& sheet) {
    int held = 0;
    for (int i = 0; i < sheet.CellCount(); ++i) held += sheet.Cell(i).thumbnail.isNull() ? 0 : 1;
    return held;
  }

 private slots:
  void init() { session_.ResetPictures({}); }

  void initTestCase() {
    QVERIFY(dir_.isValid());
    for (int i = 0; i < kCells; ++i) {
      QImage image(160, 120, QImage::Format_RGB32);
      image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
      QVERIFY(image.save(PathOf(i), "JPG"));
    }
  }

  // A photo taken with the camera turned shows upright in its cell: the cell is fitted to the upright
  // size, its hint says that size, and the thumbnail has the picture's top left where it belongs.
  void TurnedPhotoUprightInItsCell_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRgb>("top_left");
    // Stored: red top left, green top right, blue bottom left, yellow bottom right (80 x 40).
    QTest::newRow("1") << 1 << qRgb(230, 20, 20);
    QTest::newRow("2") << 2 << qRgb(20, 200, 40);
    QTest::newRow("3") << 3 << qRgb(240, 230, 30);
    QTest::newRow("4") << 4 << qRgb(20, 30, 220);
    QTest::newRow("5") << 5 << qRgb(230, 20, 20);
    QTest::newRow("6") << 6 << qRgb(20, 30, 220);
    QTest::newRow("7") << 7 << qRgb(240, 230, 30);
    QTest::newRow("8") << 8 << qRgb(20, 200, 40);
  }

  void TurnedPhotoUprightInItsCell() {
    QFETCH(int, orientation);
    QFETCH(QRgb, top_left);
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(QColor(230, 20, 20));
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 80; ++x) {
        const bool right = x >= 40, bottom = y >= 20;
        if (right && !bottom) stored.setPixel(x, y, qRgb(20, 200, 40));
        if (!right && bottom) stored.setPixel(x, y, qRgb(20, 30, 220));
        if (right && bottom) stored.setPixel(x, y, qRgb(240, 230, 30));
      }
    }
    const QString path = dir_.filePath(QStringLiteral("turned%1.jpg").arg(orientation));
    QVERIFY(test::WriteFile(
        path, test::WithApp1(test::EncodeJpeg(stored), test::ExifOrientationBlock(orientation))));

    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    sheet.resize(grid_.width, grid_.height);
    Add(sheet, 1, 1, path, 1, 2, 1);
    sheet.FlushFacts();
    sheet.SetViewport(0, grid_.height);
    const ThumbnailCell& cell = sheet.Cell(0);
    QTRY_VERIFY(cell.status != CellStatus::kUnknown);
    const bool turned = orientation >= 5;
    QCOMPARE(session_.PictureAt(0)->natural_size, turned ? QSize(40, 80) : QSize(80, 40));
    QVERIFY(sheet.HintOf(0).endsWith(turned ? QStringLiteral("40 X 80") : QStringLiteral("80 X 40")));
    QCOMPARE(cell.geometry.picture->height > cell.geometry.picture->width, turned);
    QTRY_VERIFY(!cell.thumbnail.isNull());
    const QRgb pixel = cell.thumbnail.pixel(cell.thumbnail.width() / 8, cell.thumbnail.height() / 8);
    QVERIFY2(std::abs(qRed(pixel) - qRed(top_left)) < 40 && std::abs(qGreen(pixel) - qGreen(top_left)) < 40 &&
                 std::abs(qBlue(pixel) - qBlue(top_left)) < 40,
             qPrintable(QString::number(pixel, 16)));
  }

  // A screen reader meets the painted sheet as a list of its cells, each named by its picture's number
  // and file name and described by its hint; the selected cell is the selected item. Cells that
  // leave the sheet leave the list.
  void CellsAreAListForScreenReaders() {
    InstallSheetAccessibility();
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    Build(sheet, 4, 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&sheet);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QVERIFY(!list->text(QAccessible::Name).isEmpty());
    QCOMPARE(list->childCount(), kCells);
    QAccessibleInterface* third = list->child(2);
    QVERIFY(third);
    QCOMPARE(third->role(), QAccessible::ListItem);
    QCOMPARE(third->text(QAccessible::Name), QStringLiteral("Картинка 3: p2.jpg"));
    QVERIFY2(third->text(QAccessible::Description).contains(QStringLiteral("160 X 120")),
             qPrintable(third->text(QAccessible::Description)));
    QCOMPARE(list->indexOfChild(third), 2);
    QCOMPARE(third->parent(), list);
    QCOMPARE(list->child(2), third);
    QVERIFY(!third->state().selected);
    session_.SetSelectedIndex(2);
    QVERIFY(third->state().selected);
    QVERIFY(!list->child(3)->state().selected);
    // The item under a point is the cell there.
    const QPoint centre = third->rect().center();
    QCOMPARE(list->childAt(centre.x(), centre.y()), third);
    QVERIFY(list->child(kCells) == nullptr);
    sheet.ClearCells();
    QCOMPARE(list->childCount(), 0);
    QVERIFY(!third->isValid());
  }

  // Every cell is built at once without a look at its file: its panel, frame and labels, no
  // picture and no hint. The facts job, off the user-interface thread, then gives each its fitted
  // picture and hint, a damaged file the fallback picture; the session holds what was found, once.
  // Cleared, the sheet gives back every decoded picture it held.
  void CellsFillFromTheirFacts() {
    const QString tall = dir_.filePath(QStringLiteral("tall.jpg"));
    QImage portrait(90, 200, QImage::Format_RGB32);
    portrait.fill(Qt::darkGreen);
    QVERIFY(portrait.save(tall, "JPG"));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(test::WriteFile(damaged, QByteArray("\xFF\xD8\xFF\xE0 no picture here")));

    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    const int count = 3 * ThumbnailSheet::kFactsBatch + 5;
    const int tall_index = count - 3;
    const int damaged_index = count - 2;
    sheet.resize(grid_.width, grid_.height);
    {
      // Nothing is read until the pool is let go.
      PoolGate gate(service);
      for (int i = 0; i < count; ++i) {
        const QString path = i == tall_index ? tall : i == damaged_index ? damaged : PathOf(i % kCells);
        Add(sheet, i % 10 + 1, i / 10 + 1, path, i + 1, 10, 4);
      }
      sheet.FlushFacts();
      for (int i = 0; i < count; ++i) {
        QCOMPARE(sheet.Cell(i).status, CellStatus::kUnknown);
        QVERIFY(!sheet.Cell(i).geometry.picture.has_value());
        QVERIFY(sheet.Cell(i).geometry.panel.width > 0);
        QVERIFY(sheet.HintOf(i).isEmpty());
        QVERIFY(!session_.PictureAt(i)->facts.has_value());
      }
      session_.SetGridCounts(10, 4);
      const CellLayout layout = sheet.LayoutCells(grid_);
      sheet.resize(grid_.width, layout.sheet_height);
      sheet.SetViewport(layout.sheet_height - grid_.height, grid_.height);
    }
    QTRY_VERIFY(AllKnown(sheet));
    QCOMPARE(sheet.CellCount(), count);
    QVERIFY(sheet.Failed(damaged_index));
    const QImage fallback = sheet.FallbackPicture(false);
    QVERIFY(session_.PictureAt(damaged_index)->failed);
    QCOMPARE(session_.PictureAt(damaged_index)->natural_size, fallback.size());
    QCOMPARE(session_.PictureAt(damaged_index)->facts->failure.reason, PictureFailureReason::kDamaged);

    const SessionPicture& landscape = *session_.PictureAt(1);
    QCOMPARE(landscape.natural_size, QSize(160, 120));
    QVERIFY(!landscape.failed);
    QVERIFY(sheet.HintOf(1).endsWith(QStringLiteral("160 X 120")));
    QVERIFY(sheet.Cell(1).geometry.picture.has_value());
    QCOMPARE(session_.PictureAt(tall_index)->natural_size, QSize(90, 200));
    const Rect upright = *sheet.Cell(tall_index).geometry.picture;
    QVERIFY(upright.height > upright.width);
    // The last rows are in view: their pictures arrive once their sizes have.
    QTRY_VERIFY(ScreenShown(sheet));
    QTRY_VERIFY(!sheet.Decoding());
    QCOMPARE(sheet.Cell(count - 1).status, CellStatus::kShown);
    QVERIFY(service.HeldBytes() > 0);

    sheet.ClearCells();
    QCOMPARE(sheet.CellCount(), 0);
    QCOMPARE(service.HeldBytes(), int64_t{0});
  }

  // A picture whose file is missing leaves the session's list and its cell the sheet; the later
  // cells move up a place and keep what they knew. One whose file goes after it was looked at keeps
  // its place and shows the fallback picture once its decode fails.
  void MissingAndVanishedFiles() {
    const QString doomed = dir_.filePath(QStringLiteral("doomed.jpg"));
    QVERIFY(QFile::copy(PathOf(0), doomed));
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    sheet.resize(grid_.width, grid_.height);
    Add(sheet, 1, 1, PathOf(0), 1, 4, 1);
    Add(sheet, 2, 1, dir_.filePath(QStringLiteral("missing.jpg")), 2, 4, 1);
    Add(sheet, 3, 1, doomed, 3, 4, 1);
    Add(sheet, 4, 1, PathOf(1), 4, 4, 1);
    const Rect second_panel = sheet.Cell(1).geometry.panel;
    sheet.FlushFacts();
    QTRY_COMPARE(sheet.CellCount(), 3);
    QTRY_VERIFY(AllKnown(sheet));
    QCOMPARE(session_.PictureCount(), 3);
    QCOMPARE(sheet.PathOf(1), doomed);
    QCOMPARE(session_.PictureAt(2)->PictureNumber, 4);
    // The picture that moved up sits where the missing one's cell was.
    QCOMPARE(sheet.Cell(1).geometry.panel.left, second_panel.left);

    QVERIFY(QFile::remove(doomed));
    sheet.SetViewport(0, grid_.height);
    QTRY_VERIFY(sheet.Failed(1));
    QCOMPARE(sheet.CellCount(), 3);
    QCOMPARE(sheet.CellImage(1).size(), sheet.FallbackPicture(false).size());
    QVERIFY(session_.PictureAt(1)->failed);
    QTRY_VERIFY(ScreenShown(sheet));
  }

  // A cell that failed before the program folder's own fallback picture was read takes that
  // picture's size once it is: the session, which keeps the failure, keeps the size shown too.
  void FailedCellTakesTheFallbackReadLater() {
    QTemporaryDir shipped;
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::darkRed);
    QVERIFY(wide.save(shipped.filePath(QStringLiteral("Cant Open.jpg")), "JPG"));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(test::WriteFile(damaged, QByteArray("\xFF\xD8\xFF\xE0 no picture here")));
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    sheet.resize(grid_.width, grid_.height);
    Add(sheet, 1, 1, damaged, 1, 2, 1);
    const QSize built_in = sheet.FallbackPicture(false).size();
    QVERIFY(built_in != wide.size());
    service.Fallbacks().SetFolder(shipped.path());
    sheet.FlushFacts();
    QTRY_VERIFY(sheet.Failed(0));
    QTRY_COMPARE(sheet.FallbackPicture(false).size(), wide.size());
    QTRY_COMPARE(session_.PictureAt(0)->natural_size, wide.size());
    QVERIFY(sheet.Cell(0).geometry.picture);
    const Rect picture = *sheet.Cell(0).geometry.picture;
    // The fallback's proportions, 3 : 1, to the pixel the rounding leaves.
    QVERIFY2(qAbs(picture.width - 3 * picture.height) <= 3,
             qPrintable(QStringLiteral("%1 x %2").arg(picture.width).arg(picture.height)));
  }

  // Opening a long album decodes the cells in view and a page around them, not every cell.
  void DecodesOnlyNearTheView() {
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    Build(sheet, 1, 1);
    sheet.SetViewport(0, grid_.height);
    QTRY_VERIFY(ScreenShown(sheet));
    QTRY_VERIFY(!sheet.Decoding());
    QVERIFY(!sheet.Cell(0).thumbnail.isNull());
    QVERIFY(!sheet.Cell(1).thumbnail.isNull());  // the next page, ready before the user scrolls
    for (int i = 3; i < kCells; ++i)
      QVERIFY2(sheet.Cell(i).thumbnail.isNull(), qPrintable(QString::number(i)));
    QVERIFY(service.DecodeCount() <= 3);

    // Scrolled to the end, the cells there come in; the first ones are not asked for again.
    sheet.SetViewport(sheet.height() - grid_.height, grid_.height);
    QTRY_VERIFY(ScreenShown(sheet));
    QTRY_VERIFY(!sheet.Decoding());
    QVERIFY(!sheet.Cell(kCells - 1).thumbnail.isNull());
    QVERIFY(sheet.Cell(kCells / 2).thumbnail.isNull());
    QVERIFY(service.DecodeCount() <= 6);
  }

  // The pictures the sheet holds count against the service's budget: scrolling through an album of
  // large cells keeps only a few, and those dropped come back when they are in view again.
  void HeldPicturesStayWithinTheBudget() {
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    Build(sheet, 1, 1);
    QVERIFY(sheet.Cell(0).geometry.picture.has_value());
    const Rect picture = *sheet.Cell(0).geometry.picture;
    const int64_t one = int64_t{picture.width} * picture.height * 4;
    service.SetMemoryBudget(3 * one);
    for (int top = 0;; top += grid_.height) {
      sheet.SetViewport(std::min(top, sheet.height() - grid_.height), grid_.height);
      QTRY_VERIFY(ScreenShown(sheet));
      if (top >= sheet.height() - grid_.height) break;
    }
    QTRY_VERIFY(!sheet.Decoding());
    QCoreApplication::processEvents();
    QVERIFY(service.HeldBytes() <= 3 * one);
    QVERIFY2(Held(sheet) <= 3, qPrintable(QString::number(Held(sheet))));
    QVERIFY(sheet.Cell(0).thumbnail.isNull());

    const int decodes = service.DecodeCount();
    sheet.SetViewport(0, grid_.height);
    QTRY_VERIFY(!sheet.Cell(0).thumbnail.isNull());
    QVERIFY(service.DecodeCount() > decodes);
  }

  // A relayout, or a scroll, cancels the decodes it made useless before they cost anything.
  void RelayoutCancelsUselessDecodes() {
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    {
      PoolGate gate(service);
      Build(sheet, 1, 1, false);
      sheet.SetViewport(0, grid_.height);
      // Relaid out to two columns and scrolled to the end before any decode ran.
      session_.SetGridCounts(2, 1);
      const CellLayout layout = sheet.LayoutCells(grid_);
      sheet.resize(grid_.width, layout.sheet_height);
      sheet.SetViewport(layout.sheet_height - grid_.height, grid_.height);
    }
    QTRY_VERIFY(ScreenShown(sheet));
    QTRY_VERIFY(!sheet.Decoding());
    for (int i = 0; i < kCells / 2; ++i) QVERIFY(sheet.Cell(i).thumbnail.isNull());
    // The last two rows of two cells, and the page above them.
    QVERIFY2(service.DecodeCount() <= 8, qPrintable(QString::number(service.DecodeCount())));
  }

  // A still GIF is decoded once like any picture; an animated one plays at the cell's size.
  void GifCells() {
    const QString still = dir_.filePath("still.gif");
    const QString moving = dir_.filePath("moving.gif");
    const test::GifFrame red{{0, 0, 0, 0, 0, 0}};
    const test::GifFrame blue{{1, 1, 1, 1, 1, 1}};
    QVERIFY(test::WriteFile(still, test::EncodeGif(3, 2, {red})));
    QVERIFY(test::WriteFile(moving, test::EncodeGif(3, 2, {red, blue})));
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    sheet.resize(grid_.width, grid_.height);
    Add(sheet, 1, 1, still, 1, 2, 1);
    Add(sheet, 2, 1, moving, 2, 2, 1);
    sheet.FlushFacts();
    sheet.show();
    sheet.SetViewport(0, grid_.height);
    QTRY_VERIFY(AllKnown(sheet));
    QTRY_VERIFY(ScreenShown(sheet));
    QVERIFY(!session_.PictureAt(0)->facts->animated);
    QVERIFY(session_.PictureAt(1)->facts->animated);
    // The animation plays from the file's bytes, read off the user-interface thread.
    QTRY_VERIFY(sheet.Cell(1).movie != nullptr);
    QVERIFY(sheet.Cell(0).movie == nullptr);
    QVERIFY(sheet.CellAnimation(0).isEmpty());
    QCOMPARE(sheet.CellAnimation(1), test::EncodeGif(3, 2, {red, blue}));
    const Rect picture = *sheet.Cell(1).geometry.picture;
    QCOMPARE(sheet.Cell(1).movie->scaledSize(), QSize(picture.width, picture.height));
    QTRY_COMPARE(sheet.CellImage(1).size(), QSize(picture.width, picture.height));
  }

  // An animated WebP plays in its cell as an animated GIF does: by its facts, whatever its format.
  void AnimatedWebpCell() {
    const QString moving = dir_.filePath("moving.webp");
    QVERIFY(test::WriteFile(moving, test::AnimatedWebp()));
    DecodeService service;
    ThumbnailSheet sheet(service, session_);
    sheet.resize(grid_.width, grid_.height);
    Add(sheet, 1, 1, moving, 1, 1, 1);
    sheet.FlushFacts();
    sheet.show();
    sheet.SetViewport(0, grid_.height);
    QTRY_VERIFY(AllKnown(sheet));
    QTRY_VERIFY(ScreenShown(sheet));
    QVERIFY(session_.PictureAt(0)->facts->animated);
    QTRY_VERIFY(sheet.Cell(0).movie != nullptr);
    QCOMPARE(sheet.CellAnimation(0), test::AnimatedWebp());
    const Rect picture = *sheet.Cell(0).geometry.picture;
    QCOMPARE(sheet.Cell(0).movie->scaledSize(), QSize(picture.width, picture.height));
    QCOMPARE(sheet.Cell(0).movie->frameCount(), 3);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ThumbnailSheetTest)
#include "thumbnail_sheet_test.moc"
