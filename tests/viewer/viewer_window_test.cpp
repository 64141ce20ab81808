#include "viewer/viewer_window.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "app/viewer_launcher.h"
#include "cover/cover_window.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/cell_selection.h"
#include "picture/decode_service.h"
#include "picture/fixtures.h"
#include "support/accessibility_walk.h"
#include "support/program_fixture.h"

namespace kadrion {

enum class StepWay { kKey, kButton, kWheel };

}  // namespace kadrion

Q_DECLARE_METATYPE(kadrion::StepWay)

namespace kadrion {
namespace {

// A program whose album 1 holds `count` photos larger than the screen, titled T1, T2, ...;
// `missing` names a picture number whose file is not there.
class ViewerProgram : public TestProgram {
 public:
  explicit ViewerProgram(int count, const QByteArray& options = {}, int missing = 0) {
    WriteOptions(options);
    std::vector<PhotoEntry> entries;
    for (int n = 1; n <= count; ++n) {
      const QString name = QStringLiteral("p%1.jpg").arg(n);
      const QString path =
          n == missing ? Path(name)
                       : Picture(name, {1600 + 40 * n, 1200}, "JPG", QColor::fromHsv(n * 40 % 360, 200, 200));
      entries.push_back(Entry(1, n, path, QStringLiteral("T%1").arg(n).toStdString()));
    }
    WriteDatabase({Album(1, "Holiday")}, entries);
    Start().Album().OpenAlbum(1);
    QVERIFY(WaitForCells());
    // The album's cover window comes when its picture does and stays about a second: it is let go
    // of here, so that it does not come and go while a test looks at the viewer's focus.
    QPointer<CoverWindow> cover = Window().findChild<CoverWindow*>();
    QVERIFY(QTest::qWaitFor([&cover] { return cover.isNull() || cover->Loaded(); }));
    if (cover) cover->close();
  }

  ViewerLauncher& Launcher() { return Running().Viewers(); }
  // A double click on cell `index`, as the sheet reports it.
  ViewerWindow* DoubleClick(int index) {
    emit Sheet().CellDoubleClicked(index);
    ViewerWindow* viewer = Launcher().OpenViewerWindow();
    if (viewer != nullptr && !QTest::qWaitForWindowExposed(viewer)) qWarning("the viewer was not exposed");
    return viewer;
  }
  // The picture on screen is sharp: decoded for at least the size it is shown at, yet not whole.
  static bool SettledOn(ViewerWindow* viewer) {
    const QSize image = viewer->ShownImage().size();
    return viewer->ShownSharp() && !DecodeClient::NeedsRedecode(image, viewer->DisplaySize()) &&
           image.width() < viewer->ShownNaturalSize().width();
  }
};

// A GIF of 16 x 12 that turns from red to blue and back.
QByteArray TwoColourGif() {
  const test::GifFrame red{std::vector<unsigned char>(16 * 12, 0)};
  const test::GifFrame blue{std::vector<unsigned char>(16 * 12, 1)};
  return test::EncodeGif(16, 12, {red, blue});
}

template <typename T>
T* Child(ViewerWindow* viewer, const char* name) {
  T* child = viewer->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qWarning("no %s", name);
  return child;
}

void ReleaseKey(ViewerWindow* viewer, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(viewer->focusWidget() ? viewer->focusWidget() : viewer, &release);
}

// A release that the keyboard's auto-repeat made while the key is held.
void RepeatKey(ViewerWindow* viewer, Qt::Key key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(viewer->focusWidget() ? viewer->focusWidget() : viewer, &release);
}

// Types `text` into the zoom box key by key and releases Enter there, as a user would.
void TypeZoom(ViewerWindow* viewer, const QString& text) {
  QLineEdit* edit = Child<QComboBox>(viewer, "ComboBox1")->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

void Wheel(ViewerWindow* viewer, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(viewer->width() / 2.0, viewer->height() / 2.0);
  QWheelEvent wheel(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer, &wheel);
}

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The viewer opens on the cell double-clicked, with the step buttons saying whether there is a
  // cell on each side, the entry's texts under the picture, and the picture decoded for the size it
  // is shown at.
  void OpensOnTheDoubleClickedCell_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("first of five") << 5 << 0 << false << true;
    QTest::newRow("middle of five") << 5 << 2 << true << true;
    QTest::newRow("last of five") << 5 << 4 << true << false;
    QTest::newRow("the only cell") << 1 << 0 << false << false;
  }
  void OpensOnTheDoubleClickedCell() {
    QFETCH(int, count);
    QFETCH(int, cell);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    ViewerProgram p(count);
    ViewerWindow* viewer = p.DoubleClick(cell);
    QVERIFY(viewer != nullptr);
    QCOMPARE(viewer->objectName(), QStringLiteral("TForm3"));
    QCOMPARE(viewer->CurrentIndex(), cell);
    QCOMPARE(viewer->ShownPath(), p.Path(QStringLiteral("p%1.jpg").arg(cell + 1)));
    QCOMPARE(Child<QToolButton>(viewer, "SpeedButton1")->isEnabled(), previous);
    QCOMPARE(Child<QToolButton>(viewer, "SpeedButton2")->isEnabled(), next);
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T%1").arg(cell + 1));
    QCOMPARE(Child<QComboBox>(viewer, "ComboBox1")->currentText(), QStringLiteral("Лучший"));
    QVERIFY(Child<QLineEdit>(viewer, "Edit4")->hasFocus());
    // "Лучший" in the window's band, by the placement rule, and sharp at that size.
    const ViewerArea area{viewer->width(), viewer->height(), 0, 41, 76};
    const Placement placed = PlacePicture({1600 + 40 * (cell + 1), 1200}, area, {kZoomBestFit, ""});
    QCOMPARE(viewer->DisplaySize(), QSize(placed.display.width, placed.display.height));
    QCOMPARE(Child<QWidget>(viewer, "Panel3")->geometry(),
             QRect(placed.frame.left, placed.frame.top, placed.frame.width, placed.frame.height));
    QTRY_VERIFY(ViewerProgram::SettledOn(viewer));
    QVERIFY(viewer->ShownImage().width() < viewer->ShownNaturalSize().width());
  }

  // The key, the button and the third wheel notch step at once to a picture decoded ahead.
  void StepsShowTheNeighbourAtOnce_data() {
    QTest::addColumn<StepWay>("way");
    QTest::newRow("arrow key") << StepWay::kKey;
    QTest::newRow("button") << StepWay::kButton;
    QTest::newRow("third wheel notch") << StepWay::kWheel;
  }
  void StepsShowTheNeighbourAtOnce() {
    QFETCH(StepWay, way);
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(1);
    QTRY_VERIFY(ViewerProgram::SettledOn(viewer) && !viewer->Decoding());
    switch (way) {
      case StepWay::kKey:
        ReleaseKey(viewer, Qt::Key_Right);
        break;
      case StepWay::kButton:
        Child<QToolButton>(viewer, "SpeedButton2")->click();
        break;
      case StepWay::kWheel:
        Wheel(viewer, -120);
        Wheel(viewer, -120);
        QCOMPARE(viewer->CurrentIndex(), 1);
        Wheel(viewer, -120);
        break;
    }
    QCOMPARE(viewer->CurrentIndex(), 2);
    QCOMPARE(viewer->ShownPath(), p.Path("p3.jpg"));
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T3"));
    // Handed over ready: sharp before any event is processed.
    QVERIFY(ViewerProgram::SettledOn(viewer));
  }

  // A screen reader finds every control of the viewer named, and the picture area named after the
  // picture shown, step by step.
  void ScreenReadersKnowThePictureShown() {
    ViewerProgram p(3);
    ViewerWindow* viewer = p.DoubleClick(0);
    QVERIFY(viewer != nullptr);
    QCOMPARE(Child<QWidget>(viewer, "Image1")->accessibleName(), QStringLiteral("Картинка 1: p1.jpg"));
    const QStringList problems = test::AccessibilityProblems(viewer);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    ReleaseKey(viewer, Qt::Key_Right);
    QCOMPARE(Child<QWidget>(viewer, "Image1")->accessibleName(), QStringLiteral("Картинка 2: p2.jpg"));
    QCOMPARE(Child<QWidget>(viewer, "Panel3")->accessibleName(), QStringLiteral("Картинка 2: p2.jpg"));
  }

  // At the last cell the next-picture button goes off and the Right key is ignored.
  void RightAtTheLastCellIsIgnored() {
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(3);
    ReleaseKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 4);
    QVERIFY(!Child<QToolButton>(viewer, "SpeedButton2")->isEnabled());
    ReleaseKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 4);
    ReleaseKey(viewer, Qt::Key_Left);
    QCOMPARE(viewer->CurrentIndex(), 3);
  }

  // The looping show over five cells, ticked by hand.
  void SlideShowSequence_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("from cell 0") << 0 << QList<int>{2, 3, 4, 5, 1, 2};
    QTest::newRow("from the last cell") << 4 << QList<int>{1, 2, 3};
  }
  void SlideShowSequence() {
    QFETCH(int, start);
    QFETCH(QList<int>, shown);
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(start);
    viewer->ToggleSlideShow();
    QVERIFY(viewer->SlideShowRunning());
    QVERIFY(Child<QSpinBox>(viewer, "SpinEdit1")->isVisible());
    QVERIFY(!Child<QToolButton>(viewer, "SpeedButton1")->isEnabled());
    QVERIFY(!Child<QToolButton>(viewer, "SpeedButton2")->isEnabled());
    QList<int> seen;
    for (int i = 0; i < shown.size(); ++i) {
      viewer->SlideTick();
      seen.append(viewer->ShownNumber());
      QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T%1").arg(viewer->ShownNumber()));
    }
    QCOMPARE(seen, shown);
    QCOMPARE(viewer->CurrentIndex(), start);
  }

  // Stopped on picture 5 after starting at cell 1, the next step goes on from cell 1.
  void StepAfterTheShowGoesOnFromItsStart() {
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(1);
    viewer->ToggleSlideShow();
    for (int i = 0; i < 3; ++i) viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 5);
    viewer->ToggleSlideShow();
    // Started again, the show goes on after the picture on screen.
    viewer->ToggleSlideShow();
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 1);
    viewer->ToggleSlideShow();
    QVERIFY(!viewer->SlideShowRunning());
    QVERIFY(!Child<QSpinBox>(viewer, "SpinEdit1")->isVisible());
    QVERIFY(Child<QToolButton>(viewer, "SpeedButton2")->isEnabled());
    viewer->StepNext();
    QCOMPARE(viewer->CurrentIndex(), 2);
    QCOMPARE(viewer->ShownNumber(), 3);
  }

  // What is typed during the show is stored for the slide it was typed under, not for the cell the
  // show started at.
  void CaptionsEditedDuringTheShowBelongToTheSlide() {
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(0);
    viewer->ToggleSlideShow();
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 2);
    Child<QLineEdit>(viewer, "Edit1")->setText(QStringLiteral("Harbour"));
    QVERIFY(viewer->Captions().CaptionsDirty());
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 3);
    QCOMPARE(p.Stored(1, 2).Title, std::string("Harbour"));
    QCOMPARE(p.Stored(1, 1).Title, std::string("T1"));
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T3"));
  }

  // A slide whose file is missing shows the fallback picture once; the next tick goes on. The album
  // has no cell for it, so the cells after it show their own pictures' texts.
  void MissingSlideIsSkipped() {
    ViewerProgram p(5, {}, 2);
    QCOMPARE(p.Session().Pictures().size(), size_t{4});
    ViewerWindow* viewer = p.DoubleClick(0);
    viewer->ToggleSlideShow();
    QList<int> seen;
    QList<bool> failed;
    for (int i = 0; i < 5; ++i) {
      viewer->SlideTick();
      // The file is looked at off the interface thread: the fallback picture stands for the
      // missing file as soon as that answers.
      QTRY_VERIFY(!viewer->Decoding());
      seen.append(viewer->ShownNumber());
      failed.append(viewer->ShownFailed());
      if (viewer->ShownFailed()) QVERIFY(!viewer->ShownImage().isNull());
    }
    QCOMPARE(seen, (QList<int>{2, 3, 4, 1, 2}));
    QCOMPARE(failed, (QList<bool>{true, false, false, false, true}));
    QVERIFY(viewer->SlideShowRunning());
    viewer->ToggleSlideShow();
    viewer->StepNext();
    QCOMPARE(viewer->ShownNumber(), 3);
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T3"));
  }

  // The main window removes pictures while the show runs: the slides are the album's pictures as
  // they are now, and when the album is emptied the viewer closes, the show with it.
  void RemovalsWhileTheShowRuns() {
    ViewerProgram p(3);
    QPointer<ViewerWindow> viewer = p.DoubleClick(0);
    viewer->ToggleSlideShow();
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 2);
    const auto remove = [&p](int cell) {
      p.Window().Selection().PressCell(cell, Qt::LeftButton);
      p.Window().Selection().SelectCell(cell);
      p.Window().Album().RemovePicture(false);
    };
    remove(0);
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 1);
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T2"));
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 2);
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T3"));
    QVERIFY(viewer->SlideShowRunning());
    remove(0);
    remove(0);
    QTRY_VERIFY(viewer.isNull());
    QVERIFY(p.Pictures(1).empty());
  }

  // With SlideRound off the show stops on the last picture.
  void SlideRoundOffStopsAfterTheLast() {
    ViewerProgram p(3, "SlideRound=0\r\n");
    ViewerWindow* viewer = p.DoubleClick(0);
    viewer->ToggleSlideShow();
    viewer->SlideTick();
    QVERIFY(viewer->SlideShowRunning());
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 3);
    QVERIFY(!viewer->SlideShowRunning());
  }

  // The main window's slide-show button stores its pending captions, opens a viewer on the
  // selected cell with the show running, and does not make it OpenViewerWindow.
  void SlideShowButtonOfTheMainWindow() {
    ViewerProgram p(4);
    p.Window().Selection().PressCell(1, Qt::LeftButton);
    p.Window().Selection().SelectCell(1);
    p.Window().Captions()->Edit(0)->setText(QStringLiteral("Pier"));
    QSignalSpy opened(&p.Launcher(), &ViewerLauncher::ViewerOpened);
    p.Window().findChild<QToolButton*>(QStringLiteral("SpeedButton9"))->click();
    QCOMPARE(opened.count(), 1);
    auto* viewer = opened.at(0).at(0).value<ViewerWindow*>();
    QCOMPARE(p.Stored(1, 2).Title, std::string("Pier"));
    QVERIFY(viewer->SlideShowRunning());
    QCOMPARE(viewer->CurrentIndex(), 1);
    QCOMPARE(viewer->SlidePosition(), 2);
    QVERIFY(p.Launcher().OpenViewerWindow() == nullptr);
    QPointer<ViewerWindow> alive(viewer);
    viewer->close();
    QTRY_VERIFY(alive.isNull());
  }

  // 1600% of a picture larger than the window: pinned under the tool bar at the left, dragged and
  // pulled back to cover the band; a hand over it; only the part in view is ever painted.
  void ZoomedPictureIsDraggedAndPulledBack() {
    ViewerProgram p(2);
    ViewerWindow* viewer = p.DoubleClick(0);
    auto* box = Child<QComboBox>(viewer, "ComboBox1");
    box->setCurrentIndex(0);
    emit box->activated(0);
    const QSize natural = viewer->ShownNaturalSize();
    QCOMPARE(viewer->DisplaySize(), natural * 16);
    // A choice from the list leaves the frame without its two border pixels.
    QCOMPARE(viewer->Frame(), (FrameRect{0, 41, natural.width() * 16, natural.height() * 16}));
    QWidget* picture = Child<QWidget>(viewer, "Image1");
    QCOMPARE(picture->cursor().shape(), Qt::OpenHandCursor);
    // A press, a move by `by` and the release, sent as they come (no double click is made of them).
    const auto drag = [picture](QPoint by) {
      const QPointF from(10, 10);
      const QPointF to = from + QPointF(by);
      QMouseEvent press(QEvent::MouseButtonPress, from, picture->mapToGlobal(from), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(picture, &press);
      QMouseEvent move(QEvent::MouseMove, to, picture->mapToGlobal(from) + QPointF(by), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(picture, &move);
      QMouseEvent release(QEvent::MouseButtonRelease, to, picture->mapToGlobal(from) + QPointF(by),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(picture, &release);
    };
    drag({300, 200});
    QCOMPARE(viewer->Frame().left, 0);
    QCOMPARE(viewer->Frame().top, 41);
    drag({-90000, -90000});
    QCOMPARE(viewer->Frame().left, viewer->width() - viewer->Frame().width);
    QCOMPARE(viewer->Frame().top, viewer->height() - 76 - viewer->Frame().height);
    QCOMPARE(Child<QWidget>(viewer, "Panel3")->pos(), QPoint(viewer->Frame().left, viewer->Frame().top));
    // Beyond its own size the picture is decoded whole, never at the zoomed size.
    QTRY_VERIFY(viewer->ShownImage().size() == natural);
    viewer->grab();
  }

  // Plus, minus, Ctrl + wheel and Enter in the zoom box step the zoom as the rules say.
  void ZoomSteps() {
    ViewerProgram p(1);
    ViewerWindow* viewer = p.DoubleClick(0);
    auto* box = Child<QComboBox>(viewer, "ComboBox1");
    const int best = CurrentZoomPercent({kZoomBestFit, ""}, viewer->DisplaySize().width(),
                                        viewer->ShownNaturalSize().width())
                         .value();
    ReleaseKey(viewer, Qt::Key_Plus);
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(best + 10));
    QCOMPARE(viewer->DisplaySize().width(), qRound(viewer->ShownNaturalSize().width() * (best + 10) / 100.0));
    ReleaseKey(viewer, Qt::Key_Minus);
    ReleaseKey(viewer, Qt::Key_Minus);
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(best - 10));
    Wheel(viewer, 120, Qt::ControlModifier);
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(best));
    QCOMPARE(viewer->CurrentIndex(), 0);
    box->lineEdit()->setFocus();
    box->lineEdit()->setText(QStringLiteral("25"));
    emit box->lineEdit()->textEdited(QStringLiteral("25"));
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box->lineEdit(), &enter);
    QCOMPARE(box->currentText(), QStringLiteral("25%"));
    QCOMPARE(viewer->DisplaySize().width(), qRound(viewer->ShownNaturalSize().width() * 0.25));
    // A percentage beyond 32-bit range is reported and changes nothing.
    box->lineEdit()->setText(QStringLiteral("99999999999%"));
    emit box->lineEdit()->textEdited(QStringLiteral("99999999999%"));
    const QSize before = viewer->DisplaySize();
    QApplication::sendEvent(box->lineEdit(), &enter);
    QCOMPARE(viewer->DisplaySize(), before);
    QVERIFY(!p.dialogs.shown.isEmpty());
    QVERIFY(p.dialogs.shown.last().contains(QStringLiteral("99999999999")));
    // A percentage within 32-bit range but beyond what a window can show stops at the largest it can.
    box->lineEdit()->setText(QStringLiteral("2000000000"));
    emit box->lineEdit()->textEdited(QStringLiteral("2000000000"));
    QApplication::sendEvent(box->lineEdit(), &enter);
    const int most = static_cast<int>(16'000'000 * 100LL / viewer->ShownNaturalSize().width());
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(most));
    QVERIFY(viewer->DisplaySize().width() <= 16'000'000);
    QCOMPARE(Child<QWidget>(viewer, "Panel3")->width(), viewer->Frame().width);
  }

  // The sound switch is the session's: both labels change; a step plays the picture's sound only
  // while it is on.
  void SoundSwitch() {
    ViewerProgram p(3);
    p.WriteFile("ding.wav", "RIFF");
    std::vector<PhotoEntry> entries;
    for (int n = 1; n <= 3; ++n)
      entries.push_back(TestProgram::Entry(1, n, p.Path(QStringLiteral("p%1.jpg").arg(n))));
    entries[1].SoundFile = p.Path("ding.wav").toStdString();
    p.WriteDatabase({TestProgram::Album(1, "Holiday")}, entries);
    // The album is read again for its new entries, as after any change to the store.
    p.Window().Album().RedisplayAlbum();
    QVERIFY(p.WaitForCells());
    ViewerWindow* viewer = p.DoubleClick(0);
    QSignalSpy wanted(viewer, &ViewerWindow::PictureSoundWanted);
    QSignalSpy toggled(viewer, &ViewerWindow::SoundToggled);
    viewer->ToggleSound();
    QVERIFY(!p.Session().SoundOn());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(Child<QLabel>(viewer, "Label2")->text(), QStringLiteral("выкл"));
    QCOMPARE(p.Window().findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("выкл"));
    viewer->StepNext();
    QCOMPARE(wanted.count(), 0);
    viewer->StepPrevious();
    viewer->ToggleSound();
    QCOMPARE(Child<QLabel>(viewer, "Label2")->text(), QStringLiteral("вкл"));
    viewer->StepNext();
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.at(0).at(0).toString(), p.Path("ding.wav"));
  }

  // A slide's sound plays only while the sound is on, as a step's does.
  void SlideSoundFollowsTheSwitch_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("sound on") << true;
    QTest::newRow("sound off") << false;
  }
  void SlideSoundFollowsTheSwitch() {
    QFETCH(bool, on);
    ViewerProgram p(3);
    p.WriteFile("ding.wav", "RIFF");
    std::vector<PhotoEntry> entries;
    for (int n = 1; n <= 3; ++n)
      entries.push_back(TestProgram::Entry(1, n, p.Path(QStringLiteral("p%1.jpg").arg(n))));
    entries[1].SoundFile = p.Path("ding.wav").toStdString();
    p.WriteDatabase({TestProgram::Album(1, "Holiday")}, entries);
    // The album is read again for its new entries, as after any change to the store.
    p.Window().Album().RedisplayAlbum();
    QVERIFY(p.WaitForCells());
    ViewerWindow* viewer = p.DoubleClick(0);
    QSignalSpy wanted(viewer, &ViewerWindow::PictureSoundWanted);
    if (!on) viewer->ToggleSound();
    viewer->ToggleSlideShow();
    viewer->SlideTick();
    QCOMPARE(viewer->ShownNumber(), 2);
    QCOMPARE(wanted.count(), on ? 1 : 0);
  }

  // Closing destroys the viewer; the edits typed in it are stored, not lost.
  void ClosingDestroysAndKeepsTheEdits() {
    ViewerProgram p(2);
    QPointer<ViewerWindow> viewer = p.DoubleClick(1);
    Child<QLineEdit>(viewer, "Edit3")->setText(QStringLiteral("windy"));
    ReleaseKey(viewer, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull());
    QCOMPARE(p.Stored(1, 2).Description, std::string("windy"));
    QVERIFY(p.Launcher().OpenViewerWindow() == nullptr);
  }

  // Captions stored in the viewer for the picture the main window shows unedited appear there too.
  void MainWindowShowsWhatTheViewerStored() {
    ViewerProgram p(3);
    p.Window().Selection().PressCell(1, Qt::LeftButton);
    p.Window().Selection().SelectCell(1);
    QCOMPARE(p.Window().Captions()->Edit(0)->text(), QStringLiteral("T2"));
    ViewerWindow* viewer = p.DoubleClick(1);
    Child<QLineEdit>(viewer, "Edit1")->setText(QStringLiteral("Lighthouse"));
    viewer->StepNext();
    QCOMPARE(p.Stored(1, 2).Title, std::string("Lighthouse"));
    QCOMPARE(p.Window().Captions()->Edit(0)->text(), QStringLiteral("Lighthouse"));
    QVERIFY(!p.Captions().CaptionsDirty());
  }

  // A pasted text stays one line; the scroll buttons hide the title's front and bring it back
  // without marking it edited.
  void CaptionEditsAndScrolling() {
    ViewerProgram p(1);
    ViewerWindow* viewer = p.DoubleClick(0);
    QLineEdit* title = Child<QLineEdit>(viewer, "Edit1");
    title->selectAll();
    title->insert(QStringLiteral("Sea\nview"));
    QCOMPARE(title->text(), QStringLiteral("Sea view"));
    title->selectAll();
    title->insert(QString(300, u'x'));
    QCOMPARE(title->text(), QStringLiteral("Sea view"));
    viewer->ZoomChanged();  // stores the pending captions first
    QCOMPARE(p.Stored(1, 1).Title, std::string("Sea view"));
    auto* hide = Child<QToolButton>(viewer, "SpeedButton13");
    auto* timer = Child<QTimer>(viewer, "Timer2");
    emit hide->pressed();
    QVERIFY(timer->isActive());
    viewer->ScrollTick();
    viewer->ScrollTick();
    QCOMPARE(title->text(), QStringLiteral("a view"));
    emit hide->released();
    QVERIFY(!timer->isActive());
    emit Child<QToolButton>(viewer, "SpeedButton16")->pressed();
    viewer->ScrollTick();
    QCOMPARE(title->text(), QStringLiteral("Sea view"));
    QVERIFY(!viewer->Captions().CaptionsDirty());
  }

  // An album background wider than the window is stretched for the viewer only: the main window
  // keeps its own picture. Without one the viewer wears the sheet's texture.
  void BackgroundWiderThanTheWindow() {
    TestProgram p;
    p.WriteOptions();
    const QString background = p.Picture("bg.jpg", QSize(3000, 200), "JPG", QColor(200, 30, 30));
    p.WriteDatabase({TestProgram::Album(1, "Red", background)},
                    {TestProgram::Entry(1, 1, p.Picture("small.jpg", QSize(40, 30)))});
    p.Start().Album().OpenAlbum(1);
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    emit p.Sheet().CellDoubleClicked(0);
    ViewerWindow* viewer = p.Running().Viewers().OpenViewerWindow();
    QVERIFY(viewer != nullptr);
    QVERIFY(viewer->width() < 3000);
    QCOMPARE(p.Window().Album().BackgroundBitmap().size(), QSize(3000, 200));
    const QColor beside = viewer->grab().toImage().pixelColor(4, viewer->height() / 2);
    QVERIFY2(beside.red() > 150 && beside.green() < 80, qPrintable(beside.name()));
  }

  // Held, Escape and Enter act once, when they are let go; the repeats of the keyboard do nothing.
  void HeldCommandKeysActOnce() {
    ViewerProgram p(3);
    QPointer<ViewerWindow> viewer = p.DoubleClick(0);
    auto* box = Child<QComboBox>(viewer, "ComboBox1");
    box->lineEdit()->setFocus();
    box->lineEdit()->setText(QStringLiteral("40"));
    emit box->lineEdit()->textEdited(QStringLiteral("40"));
    const QSize before = viewer->DisplaySize();
    RepeatKey(viewer, Qt::Key_Return);
    QCOMPARE(box->currentText(), QStringLiteral("40"));
    QCOMPARE(viewer->DisplaySize(), before);
    ReleaseKey(viewer, Qt::Key_Return);
    QCOMPARE(box->currentText(), QStringLiteral("40%"));
    viewer->StepNext();
    for (int i = 0; i < 5; ++i) RepeatKey(viewer, Qt::Key_Escape);
    // X may tell a held key as a release and a press of one time, not marked as repeats.
    QWidget* target = viewer->focusWidget();
    QKeyEvent held_release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    held_release.setTimestamp(77);
    QKeyEvent held_press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    held_press.setTimestamp(77);
    QApplication::sendEvent(target, &held_release);
    QApplication::sendEvent(target, &held_press);
    // Past the moment a let-go Escape closes the viewer: twice the longest wait of the viewer's
    // one-time timers, counted from the press.
    int longest = 0;
    for (const QTimer* timer : viewer->findChildren<QTimer*>())
      if (timer->isSingleShot()) longest = std::max(longest, timer->interval());
    QVERIFY(longest > 0);
    bool past = false;
    QTimer::singleShot(2 * longest, Qt::PreciseTimer, [&past] { past = true; });
    QTRY_VERIFY(past);
    QVERIFY(viewer->isVisible());
    ReleaseKey(viewer, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull());
  }

  // Held, an arrow steps again only once the step before it is on screen: repeats that come
  // meanwhile are dropped, so holding the key never queues steps. A key pressed anew always steps.
  void HeldArrowNeverQueuesSteps() {
    ViewerProgram p(5);
    ViewerWindow* viewer = p.DoubleClick(0);
    QSignalSpy painted(viewer, &ViewerWindow::PicturePainted);
    RepeatKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 1);
    RepeatKey(viewer, Qt::Key_Right);
    RepeatKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 1);
    QVERIFY(painted.wait());
    RepeatKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 2);
    ReleaseKey(viewer, Qt::Key_Right);
    QCOMPARE(viewer->CurrentIndex(), 3);
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T4"));
  }

  // What is typed into the zoom box is what it means: no item of the list completes it.
  void TypedZoomMeansWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("percent");
    QTest::newRow("100") << "100"
                         << "100%" << 100;
    QTest::newRow("50") << "50"
                        << "50%" << 50;
    QTest::newRow("1") << "1"
                       << "1%" << 1;
    QTest::newRow("75%") << "75%"
                         << "75%" << 75;
  }
  void TypedZoomMeansWhatWasTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, percent);
    ViewerProgram p(1);
    ViewerWindow* viewer = p.DoubleClick(0);
    TypeZoom(viewer, typed);
    QCOMPARE(Child<QComboBox>(viewer, "ComboBox1")->currentText(), shown);
    QCOMPARE(viewer->DisplaySize().width(), qRound(viewer->ShownNaturalSize().width() * percent / 100.0));
  }

  // A percentage that cannot be used is told once; the zoom in effect stays, the box says which,
  // and later steps and resizes place each picture by it, silently.
  void RefusedZoomKeepsTheZoomInEffect() {
    ViewerProgram p(3);
    ViewerWindow* viewer = p.DoubleClick(0);
    auto* box = Child<QComboBox>(viewer, "ComboBox1");
    TypeZoom(viewer, QStringLiteral("50"));
    const QSize before = viewer->DisplaySize();
    TypeZoom(viewer, QStringLiteral("99999999999"));
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains(QStringLiteral("99999999999")));
    QCOMPARE(box->currentText(), QStringLiteral("50%"));
    QCOMPARE(viewer->DisplaySize(), before);
    viewer->StepNext();
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("T2"));
    QCOMPARE(viewer->ShownPath(), p.Path("p2.jpg"));
    QCOMPARE(viewer->DisplaySize().width(), qRound(viewer->ShownNaturalSize().width() * 0.5));
    viewer->resize(viewer->width() - 10, viewer->height() - 10);
    ReleaseKey(viewer, Qt::Key_Plus);
    QCOMPARE(box->currentText(), QStringLiteral("60%"));
    QCOMPARE(p.dialogs.shown.size(), 1);
  }

  // A click on the caption panel's background or on its labels is no click on the window: the edits
  // stay pending and keep the focus. A click on the picture or the tool bar stores them.
  void ClickOnTheCaptionPanel_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("stores");
    QTest::newRow("title label") << "Label4" << false;
    QTest::newRow("description label") << "Label6" << false;
    QTest::newRow("caption panel") << "Panel2" << false;
    QTest::newRow("picture") << "Image1" << true;
    QTest::newRow("tool bar") << "Panel1" << true;
  }
  void ClickOnTheCaptionPanel() {
    QFETCH(QString, target);
    QFETCH(bool, stores);
    ViewerProgram p(2);
    ViewerWindow* viewer = p.DoubleClick(0);
    QLineEdit* title = Child<QLineEdit>(viewer, "Edit1");
    title->setFocus();
    title->setText(QStringLiteral("Harbour"));
    auto* widget = viewer->findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    // A point of the widget where no child control lies.
    const QPoint at = target == QStringLiteral("Panel2")   ? QPoint(40, 70)
                      : target == QStringLiteral("Panel1") ? QPoint(widget->width() - 5, 5)
                                                           : QPoint(2, 2);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(p.Stored(1, 1).Title, stores ? std::string("Harbour") : std::string("T1"));
    QCOMPARE(viewer->Captions().CaptionsDirty(), !stores);
    QCOMPARE(title->hasFocus(), !stores);
  }

  // Texts that cannot be stored end the step, the tick or the command that would leave the picture:
  // the edits keep them, still pending, and the viewer stays where it was.
  void UnstorableEditsEndTheStep_data() {
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QString>("leave");
    for (bool read_only : {false, true}) {
      for (const char* leave : {"step", "tick", "sound"}) {
        QTest::addRow("%s, %s", read_only ? "read-only database" : "emoji", leave)
            << read_only << QString::fromLatin1(leave);
      }
    }
  }
  void UnstorableEditsEndTheStep() {
    QFETCH(bool, read_only);
    QFETCH(QString, leave);
    ViewerProgram p(3);
    ViewerWindow* viewer = p.DoubleClick(0);
    if (leave == QStringLiteral("tick")) {
      viewer->ToggleSlideShow();
      viewer->SlideTick();
    }
    const int number = viewer->ShownNumber();
    const QString typed = read_only ? QStringLiteral("Harbour") : QStringLiteral("Harbour 😀");
    QLineEdit* title = Child<QLineEdit>(viewer, "Edit1");
    title->setText(typed);
    const QString database = p.Path("Photos.dat");
    if (read_only) QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup));
    if (leave == QStringLiteral("step")) viewer->StepNext();
    if (leave == QStringLiteral("tick")) viewer->SlideTick();
    if (leave == QStringLiteral("sound")) viewer->ToggleSound();
    QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(p.dialogs.shown.size(), 1);
    QCOMPARE(viewer->ShownNumber(), number);
    QCOMPARE(viewer->CurrentIndex(), 0);
    QCOMPARE(title->text(), typed);
    QVERIFY(viewer->Captions().CaptionsDirty());
    QCOMPARE(p.Stored(1, number).Title, QStringLiteral("T%1").arg(number).toStdString());
    QVERIFY(p.Session().SoundOn());
    // The show does not go on over edits it cannot store.
    QVERIFY(!viewer->SlideShowRunning());
  }

  // "Нет" to the question leaves the edits pending, as in the main window: the next command asks again.
  void NoKeepsTheEditsPending() {
    ViewerProgram p(2, "AskSave=0\r\n");
    ViewerWindow* viewer = p.DoubleClick(0);
    Child<QLineEdit>(viewer, "Edit1")->setText(QStringLiteral("Harbour"));
    p.dialogs.answers = {false, true};
    viewer->ZoomChanged();
    QVERIFY(viewer->Captions().CaptionsDirty());
    QCOMPARE(p.Stored(1, 1).Title, std::string("T1"));
    viewer->ZoomChanged();
    QCOMPARE(p.dialogs.shown,
             (QStringList{QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохранить изменения?")}));
    QCOMPARE(p.Stored(1, 1).Title, std::string("Harbour"));
    QVERIFY(!viewer->Captions().CaptionsDirty());
  }

  // An animated GIF steps in playing, from its cell's file read off this thread, and so does the
  // fallback picture standing for a picture that may animate (a GIF; a WebP with all formats on) and
  // cannot be decoded.
  void GifStepsAnimate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("animation") << "anim.gif" << false;
    QTest::newRow("damaged: the fallback animates") << "anim.gif" << true;
    QTest::newRow("damaged WebP: the fallback animates") << "anim.webp" << true;
  }
  void GifStepsAnimate() {
    QFETCH(QString, name);
    QFETCH(bool, damaged);
    ViewerProgram p(1, "AllFormats=1\r\n");
    const QByteArray gif = TwoColourGif();
    p.WriteFile("Cant Open.gif", gif);
    p.WriteFile(name, damaged ? QByteArray("GIF89a broken") : gif);
    p.WriteDatabase({TestProgram::Album(1, "Holiday")}, {TestProgram::Entry(1, 1, p.Path("p1.jpg"), "T1"),
                                                         TestProgram::Entry(1, 2, p.Path(name), "G")});
    p.Window().Album().OpenAlbum(1);
    // A damaged one's cell fails first: the viewer then knows it failed, and still plays the fallback.
    if (damaged) QTRY_VERIFY(p.Sheet().CellCount() == 2 && p.Sheet().Failed(1));
    ViewerWindow* viewer = p.DoubleClick(0);
    viewer->StepNext();
    QVERIFY(viewer->ShownAnimated());
    QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), QStringLiteral("G"));
    QTRY_COMPARE(viewer->ShownFailed(), damaged);
    QSet<QRgb> colours;
    QTRY_VERIFY_WITH_TIMEOUT((colours.insert(viewer->ShownImage().pixel(0, 0)), colours.size() >= 2), 5000);
  }

  // A step to a GIF whose cell plays takes the cell's animation: the file is not read again (here
  // it is gone since the cell read it, and would show the fallback).
  void GifStepTakesTheCellsAnimation() {
    ViewerProgram p(1);
    p.WriteFile("anim.gif", TwoColourGif());
    p.WriteDatabase({TestProgram::Album(1, "Holiday")}, {TestProgram::Entry(1, 1, p.Path("p1.jpg"), "T1"),
                                                         TestProgram::Entry(1, 2, p.Path("anim.gif"), "G")});
    p.Window().Album().OpenAlbum(1);
    QTRY_VERIFY(p.Sheet().CellCount() == 2 && p.Sheet().Cell(1).movie != nullptr);
    QVERIFY(QFile::remove(p.Path("anim.gif")));
    ViewerWindow* viewer = p.DoubleClick(0);
    viewer->StepNext();
    QVERIFY(viewer->ShownAnimated());
    QVERIFY(!viewer->ShownFailed());
    QSet<QRgb> colours;
    QTRY_VERIFY_WITH_TIMEOUT((colours.insert(viewer->ShownImage().pixel(0, 0)), colours.size() >= 2), 5000);
    QVERIFY(!viewer->ShownFailed());
  }

  // The text-scroll arrows change only what an edit shows: what was typed stays pending and is
  // stored whole, and scrolling texts as stored marks nothing edited.
  void ScrollingKeepsTheWholeText() {
    ViewerProgram p(2);
    ViewerWindow* viewer = p.DoubleClick(0);
    QLineEdit* title = Child<QLineEdit>(viewer, "Edit1");
    title->setText(QStringLiteral("Harbour"));
    auto* hide = Child<QToolButton>(viewer, "SpeedButton13");
    emit hide->pressed();
    for (int i = 0; i < 3; ++i) viewer->ScrollTick();
    emit hide->released();
    QCOMPARE(title->text(), QStringLiteral("bour"));
    QVERIFY(viewer->Captions().CaptionsDirty());
    // What is typed into a scrolled edit changes the part in view.
    title->end(false);
    title->insert(QStringLiteral("s"));
    viewer->StepNext();
    QCOMPARE(p.Stored(1, 1).Title, std::string("Harbours"));
    viewer->StepPrevious();
    QCOMPARE(title->text(), QStringLiteral("Harbours"));
    emit hide->pressed();
    for (int i = 0; i < 5; ++i) viewer->ScrollTick();
    emit hide->released();
    QVERIFY(!viewer->Captions().CaptionsDirty());
    viewer->StepNext();
    QCOMPARE(p.Stored(1, 1).Title, std::string("Harbours"));
  }

  // The main window removes a picture, or deletes the album, while the viewer holds edits of
  // picture 3: the viewer follows its picture's new number, or forgets a picture that is gone, and
  // its edits never land on the picture that took the number.
  void ViewerFollowsTheStore_data() {
    QTest::addColumn<int>("removed");  // the cell removed; -1: the album is deleted
    QTest::addColumn<int>("index");    // the viewer's cell afterwards
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("titles");  // the album's titles once the viewer is closed
    QTest::newRow("before") << 0 << 1 << "Harbour" << QStringList{"T2", "Harbour", "T4"};
    QTest::newRow("the viewer's") << 2 << 2 << "T4" << QStringList{"T1", "T2", "T4"};
    QTest::newRow("after") << 3 << 2 << "Harbour" << QStringList{"T1", "T2", "Harbour"};
    QTest::newRow("album deleted") << -1 << 0 << "" << QStringList{};
  }
  void ViewerFollowsTheStore() {
    QFETCH(int, removed);
    QFETCH(int, index);
    QFETCH(QString, shown);
    QFETCH(QStringList, titles);
    ViewerProgram p(4);
    QPointer<ViewerWindow> viewer = p.DoubleClick(2);
    Child<QLineEdit>(viewer, "Edit1")->setText(QStringLiteral("Harbour"));
    if (removed >= 0) {
      p.Window().Selection().PressCell(removed, Qt::LeftButton);
      p.Window().Selection().SelectCell(removed);
      p.Window().Album().RemovePicture(false);
      QCOMPARE(viewer->CurrentIndex(), index);
      QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), shown);
      QCOMPARE(viewer->ShownPath(), p.Session().Pictures()[static_cast<size_t>(index)].path);
      QCOMPARE(Child<QToolButton>(viewer, "SpeedButton2")->isEnabled(), index < 2);
      viewer->close();
    } else {
      p.dialogs.answers = {true};
      p.Window().Album().DeleteAlbum();
    }
    QTRY_VERIFY(viewer.isNull());
    QStringList stored;
    for (const AlbumPicture& picture : p.Pictures(1)) stored << QString::fromStdString(picture.Title);
    QCOMPARE(stored, titles);
  }

  // When the program ends with a viewer open, its edits are stored; edits that cannot be stored
  // are asked about, and kept with the program open when the user does not drop them.
  void ProgramEndStoresTheViewersEdits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("stored");
    QTest::newRow("stored") << "Harbour" << QList<bool>{} << true << "Harbour";
    QTest::newRow("unstorable, kept") << "Harbour 😀" << QList<bool>{false} << false << "T2";
    QTest::newRow("unstorable, dropped") << "Harbour 😀" << QList<bool>{true} << true << "T2";
  }
  void ProgramEndStoresTheViewersEdits() {
    QFETCH(QString, typed);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, ends);
    QFETCH(QString, stored);
    ViewerProgram p(3);
    ViewerWindow* viewer = p.DoubleClick(1);
    Child<QLineEdit>(viewer, "Edit1")->setText(typed);
    p.dialogs.answers = answers;
    p.Running().CloseRequested();
    QCOMPARE(p.Window().isVisible(), !ends);
    QCOMPARE(QString::fromStdString(p.Stored(1, 2).Title), stored);
    if (!ends) QCOMPARE(Child<QLineEdit>(viewer, "Edit1")->text(), typed);
  }

  // The calendar fills the date edit in the short Russian form and marks the captions edited.
  void CalendarFillsTheDate() {
    ViewerProgram p(1);
    ViewerWindow* viewer = p.DoubleClick(0);
    p.dialogs.dates.append(QDate(2004, 7, 9));
    Child<QToolButton>(viewer, "SpeedButton3")->click();
    QCOMPARE(p.dialogs.calendar_starts.value(0), QDate(2003, 3, 25));
    QCOMPARE(Child<QLineEdit>(viewer, "Edit2")->text(), QStringLiteral("09.07.2004"));
    QVERIFY(viewer->Captions().CaptionsDirty());
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ViewerWindowTest)
#include "viewer_window_test.moc"
