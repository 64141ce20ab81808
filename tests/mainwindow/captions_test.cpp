#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/qt_geometry.h"
#include "support/fake_surface.h"
#include "support/program_fixture.h"

namespace kadrion {

enum class Way {
  kLeftClick,
  kRightClick,
  kEmptySheet,
  kEnter,
  kScrollBarRelease,
  kAlbumSwitch,
  kToolbar,
  kClose
};

}  // namespace kadrion

Q_DECLARE_METATYPE(kadrion::Way)

namespace kadrion {
namespace {

// A program with two albums: album 1 holds a.jpg, b.jpg and c.jpg titled A, B and C; album 2
// holds beach.jpg, titled Beach and described "sunset".
class CaptionsProgram : public TestProgram {
 public:
  explicit CaptionsProgram(const QByteArray& options = {}) {
    WriteOptions(options);
    std::vector<PhotoEntry> entries;
    for (int i = 0; i < 3; ++i) {
      const QString name = QString("%1.jpg").arg(QChar('a' + i));
      entries.push_back(Entry(1, i + 1, Picture(name), std::string(1, static_cast<char>('A' + i))));
    }
    PhotoEntry beach = Entry(2, 1, Picture("beach.jpg"), "Beach");
    beach.Description = "sunset";
    entries.push_back(beach);
    WriteDatabase({Album(1, "One"), Album(2, "Two")}, entries);
    Start().Album().OpenAlbum(1);
  }

  QLineEdit* Edit(int i) { return Window().findChild<QLineEdit*>(QString("Edit%1").arg(i)); }
  std::string Title(int key, int number) { return Stored(key, number).Title; }
  std::string Description(int key, int number) { return Stored(key, number).Description; }
  // A left click on a cell: the press, then the release's click.
  void Click(int cell) {
    Window().Selection().PressCell(cell, Qt::LeftButton);
    Window().Selection().SelectCell(cell);
  }
  void SwitchAlbum(int index) {
    Window().findChild<QComboBox*>("ComboBoxEx2")->setCurrentIndex(index);
    Window().Album().OpenSelectedAlbum(index);
  }
};

}  // namespace

class CaptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void SelectingLoadsTexts() {
    CaptionsProgram p;
    p.Click(1);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("B"));
    QCOMPARE(p.Session().SelectedIndex(), 1);
    QCOMPARE(p.Window().Sheet()->SelectedCell(), 1);
    QVERIFY(!p.Captions().CaptionsDirty());
    p.Edit(1)->setText("typed");
    QVERIFY(p.Captions().CaptionsDirty());
  }

  void WaysOfLeavingAPicture_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("title_after");  // what the title edit shows afterwards
    QTest::addColumn<int>("selected_after");
    QTest::newRow("left click on another cell") << Way::kLeftClick << "C" << 2;
    QTest::newRow("right click on another cell") << Way::kRightClick << "new" << 2;
    QTest::newRow("click on the empty sheet") << Way::kEmptySheet << "" << -1;
    QTest::newRow("Enter in an edit") << Way::kEnter << "new" << 0;
    QTest::newRow("mouse released on the scroll bar") << Way::kScrollBarRelease << "new" << 0;
    QTest::newRow("album switch") << Way::kAlbumSwitch << "" << -1;
    QTest::newRow("toolbar button") << Way::kToolbar << "new" << 0;
    QTest::newRow("closing the window") << Way::kClose << "new" << 0;
  }
  void WaysOfLeavingAPicture() {
    QFETCH(Way, way);
    QFETCH(QString, title_after);
    QFETCH(int, selected_after);
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("new");
    switch (way) {
      case Way::kLeftClick:
        p.Click(2);
        break;
      case Way::kRightClick:
        p.Window().Selection().PressCell(2, Qt::RightButton);
        break;
      case Way::kEmptySheet:
        p.Window().Selection().ClickEmptySheet();
        break;
      case Way::kEnter:
        QTest::keyClick(p.Edit(2), Qt::Key_Return);
        break;
      case Way::kScrollBarRelease:
        QTest::mouseClick(p.Window().findChild<QScrollBar*>("ScrollBar1"), Qt::LeftButton);
        break;
      case Way::kAlbumSwitch: {
        p.SwitchAlbum(1);
        break;
      }
      case Way::kToolbar:
        p.Window().findChild<QToolButton*>("SpeedButton9")->click();
        break;
      case Way::kClose:
        p.Window().close();
        break;
    }
    QCOMPARE(p.Title(1, 1), std::string("new"));
    QCOMPARE(p.Title(1, 3), std::string("C"));
    QCOMPARE(p.Edit(1)->text(), title_after);
    QCOMPARE(p.Session().SelectedIndex(), selected_after);
    QVERIFY(!p.Captions().CaptionsDirty());
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  void SoundToggleDoesNotStore() {
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("new");
    p.Window().findChild<QToolButton*>("SpeedButton6")->click();
    QCOMPARE(p.Title(1, 1), std::string("A"));
    QVERIFY(p.Captions().CaptionsDirty());
  }

  // One left click on another cell, with the edits pending, asks once (on the release: a question
  // on the press would swallow it), then selects that cell and loads its texts.
  void OneClickOnePicture_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("title_1_after");
    QTest::newRow("stored") << true << QByteArray("edited A");
    QTest::newRow("dropped") << false << QByteArray("A");
  }
  void OneClickOnePicture() {
    QFETCH(bool, yes);
    QFETCH(QByteArray, title_1_after);
    CaptionsProgram p("AskSave=0\r\n");
    p.Click(0);
    p.Edit(1)->setText("edited A");
    p.dialogs.answers = {yes};
    const QPoint centre = ToQRect(p.Sheet().Cell(1).geometry.panel).center();
    // A modal question on the press would swallow the release that selects.
    QTest::mousePress(&p.Sheet(), Qt::LeftButton, {}, centre);
    QVERIFY(p.dialogs.shown.isEmpty());
    QTest::mouseRelease(&p.Sheet(), Qt::LeftButton, {}, centre);
    QCOMPARE(p.dialogs.shown, QStringList{"Сохранить изменения?"});
    QCOMPARE(QByteArray::fromStdString(p.Title(1, 1)), title_1_after);
    QCOMPARE(p.Title(1, 2), std::string("B"));
    QCOMPARE(p.Session().SelectedIndex(), 1);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("B"));
    QCOMPARE(p.Captions().PictureNumber(), 2);
  }

  void DeclinedEditsStayPending() {
    CaptionsProgram p("AskSave=0\r\n");
    p.Click(0);
    p.Edit(1)->setText("x");
    p.dialogs.answers = {false};
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kDeclined);
    QVERIFY(p.Captions().CaptionsDirty());
    QCOMPARE(p.Title(1, 1), std::string("A"));
    p.dialogs.answers = {true};
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kStored);
    QCOMPARE(p.Title(1, 1), std::string("x"));
  }

  void UnstorableCaptionIsRefusedAndStaysPending() {
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("Праздник 🎉");
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kRefused);
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains("🎉"));
    QVERIFY(p.Captions().CaptionsDirty());
    QCOMPARE(p.Title(1, 1), std::string("A"));
  }

  // The file name goes in front of the description and comes off again only while the text
  // still begins with it.
  void FileNameInDescription_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("after the name") << "beach evening" << QByteArray("evening");
    QTest::newRow("rewritten") << "Sunset at the sea" << QByteArray("Sunset at the sea");
  }
  void FileNameInDescription() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    CaptionsProgram p("FileNameDesc=1\r\n");
    p.SwitchAlbum(1);
    p.Click(0);
    QCOMPARE(p.Edit(3)->text(), QStringLiteral("beach sunset"));
    p.Edit(3)->setText(typed);
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kStored);
    QCOMPARE(QByteArray::fromStdString(p.Description(2, 1)), stored);
    p.Click(0);
    QCOMPARE(p.Edit(3)->text(), QStringLiteral("beach ") + QString::fromUtf8(stored));
  }

  // While an edit cannot be stored, a click on another cell leaves the selection and the edits
  // with their picture; once the text is fixed, the click goes through.
  void UnstorableEditKeepsItsPicture() {
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("Праздник 😀");
    p.Click(1);
    QCOMPARE(p.dialogs.shown.size(), 1);
    QCOMPARE(p.Session().SelectedIndex(), 0);
    QCOMPARE(p.Sheet().SelectedCell(), 0);
    QCOMPARE(p.Captions().PictureNumber(), 1);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("Праздник 😀"));
    p.Edit(2)->setText("01.01.2000");
    QTest::keyClick(p.Edit(2), Qt::Key_Return);
    QCOMPARE(p.Title(1, 1), std::string("A"));
    QCOMPARE(p.Title(1, 2), std::string("B"));
    p.Edit(1)->setText("Праздник");
    p.Click(1);
    QCOMPARE(p.Title(1, 1), std::string("Праздник"));
    QCOMPARE(p.Stored(1, 1).Date, std::string("01.01.2000"));
    QCOMPARE(p.Title(1, 2), std::string("B"));
    QCOMPARE(p.Session().SelectedIndex(), 1);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("B"));
  }

  // Switching albums or closing with edits that cannot be stored (a text the database cannot
  // hold, or a read-only "Photos.dat") waits for the user: drop them, or stay and fix them.
  void LeavingWithUnstorableEdits_data() {
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<bool>("drop");
    for (bool close : {false, true}) {
      for (bool read_only : {false, true}) {
        for (bool drop : {false, true}) {
          QTest::addRow("%s, %s, %s", close ? "close" : "album switch", read_only ? "read-only" : "emoji",
                        drop ? "dropped" : "kept")
              << close << read_only << drop;
        }
      }
    }
  }
  void LeavingWithUnstorableEdits() {
    QFETCH(bool, close);
    QFETCH(bool, read_only);
    QFETCH(bool, drop);
    CaptionsProgram p;
    p.Click(0);
    const QString typed = read_only ? QStringLiteral("title") : QStringLiteral("title 😀");
    p.Edit(1)->setText(typed);
    const QString database = p.Path("Photos.dat");
    if (read_only) QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup));
    p.dialogs.answers = {drop};
    if (close) {
      p.Window().close();
    } else {
      p.SwitchAlbum(1);
    }
    QCOMPARE(p.dialogs.shown.size(), 2);
    QCOMPARE(p.dialogs.shown[1], QStringLiteral("Подписи не сохранены. Отказаться от изменений?"));
    QCOMPARE(p.Title(1, 1), std::string("A"));
    QCOMPARE(p.Window().isVisible(), !(close && drop));
    QCOMPARE(p.Session().OpenAlbumKey(), !close && drop ? 2 : 1);
    if (!drop) {
      QCOMPARE(p.Edit(1)->text(), typed);
      QVERIFY(p.Captions().CaptionsDirty());
      QCOMPARE(p.Session().SelectedIndex(), 0);
      QCOMPARE(p.Window().findChild<QComboBox*>("ComboBoxEx2")->currentIndex(), 0);
    }
    QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));
  }

  // Another window's edits (a viewer's) follow what the main window does to the store, and are
  // stored when the program ends. The other window shows picture `at` and has typed "S".
  void OtherWindowsFollowTheStore_data() {
    QTest::addColumn<QPoint>("at");           // (album key, picture number)
    QTest::addColumn<int>("removed");         // the cell removed; -1: the open album is deleted instead
    QTest::addColumn<QPoint>("then_at");      // where its edits are afterwards; number 0: forgotten
    QTest::addColumn<QStringList>("titles");  // of the first album the store holds at the end
    QTest::newRow("nothing changes") << QPoint(1, 3) << -2 << QPoint(1, 3) << QStringList{"A", "B", "S"};
    QTest::newRow("a picture before it removed")
        << QPoint(1, 2) << 0 << QPoint(1, 1) << QStringList{"S", "C"};
    QTest::newRow("its picture removed") << QPoint(1, 1) << 0 << QPoint(0, 0) << QStringList{"B", "C"};
    QTest::newRow("a picture after it removed") << QPoint(1, 1) << 2 << QPoint(1, 1) << QStringList{"S", "B"};
    QTest::newRow("the album before its own deleted")
        << QPoint(2, 1) << -1 << QPoint(1, 1) << QStringList{"S"};
  }
  void OtherWindowsFollowTheStore() {
    QFETCH(QPoint, at);
    QFETCH(int, removed);
    QFETCH(QPoint, then_at);
    QFETCH(QStringList, titles);
    CaptionsProgram p;
    FakeSurface other;
    p.Session().AddCaptionSurface(other);
    other.Open(at.x(), at.y(), {}, QStringLiteral("before"));
    other.Type(QStringLiteral("S"));
    if (removed >= 0) {
      p.Click(removed);
      p.Window().Album().RemovePicture(false);
    } else if (removed == -1) {
      p.dialogs.answers = {true};
      p.Window().Album().DeleteAlbum();
    }
    QCOMPARE(QPoint(other.pending.AlbumKey(), other.pending.PictureNumber()), then_at);
    // The program ends: the other window's edits are stored where they now belong.
    p.Running().CloseRequested();
    QVERIFY(!p.Window().isVisible());
    QStringList stored;
    for (const AlbumPicture& picture : p.Pictures(1))
      stored << QString::fromStdString(p.Title(1, picture.PictureNumber));
    QCOMPARE(stored, titles);
    p.Session().RemoveCaptionSurface(other);
  }

  // A toolbar command ends when the pending captions cannot be stored: no dialog, chooser, question
  // or menu opens and the slide show does not start; only the refusal is told. The sound toggle
  // leaves the captions alone and runs.
  void ToolbarCommandEndsWhenStoringFails_data() {
    QTest::addColumn<QString>("button");
    for (const char* name :
         {"SpeedButton1", "SpeedButton3", "SpeedButton4", "SpeedButton7", "SpeedButton12", "SpeedButton19",
          "SpeedButton9", "SpeedButton10", "SpeedButton11", "SpeedButton8", "SpeedButton5", "SpeedButton6"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void ToolbarCommandEndsWhenStoringFails() {
    QFETCH(QString, button);
    const bool sound = button == QLatin1String("SpeedButton6");
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("Праздник 😀");
    bool dialog_ran = false;
    p.dialogs.dialog_scripts = {[&](QDialog&) {
      dialog_ran = true;
      return 0;
    }};
    p.dialogs.sound_choices = {std::nullopt};
    p.dialogs.pictures = {QStringList{}};
    QSignalSpy slide_show(&p.Window(), &MainWindow::SlideShowWanted);
    p.Window().findChild<QToolButton*>(button)->click();
    QCOMPARE(p.dialogs.shown.size(), sound ? 0 : 1);
    if (!sound) QVERIFY(p.dialogs.shown[0].contains("😀"));
    QVERIFY(!dialog_ran);
    QCOMPARE(p.dialogs.sound_choices.size(), 1);
    QCOMPARE(p.dialogs.pictures.size(), 1);
    QCOMPARE(slide_show.count(), 0);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(p.Session().SoundOn(), !sound);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("Праздник 😀"));
    QVERIFY(p.Captions().CaptionsDirty());
    QCOMPARE(p.Title(1, 1), std::string("A"));
  }

  // A double click selects once: its second release is no second click.
  void DoubleClickSelectsOnce() {
    CaptionsProgram p;
    QSignalSpy clicks(&p.Sheet(), &ThumbnailSheet::CellClicked);
    const QPointF at = ToQRect(p.Sheet().Cell(1).geometry.panel).center();
    const QPointF global = p.Sheet().mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(&p.Sheet(), &event);
    }
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(p.Session().SelectedIndex(), 1);
  }

  // Holding the title's left button for two ticks on "Holiday" leaves "liday"; one tick of
  // the right button brings "Holiday" back. Scrolling only changes what the edit shows.
  void TextScrollButtons() {
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("Holiday");
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kStored);
    p.Click(1);
    p.Click(0);
    auto* timer = p.Window().findChild<QTimer*>("Timer1");
    timer->setProperty("tag", 1);
    p.Window().Captions()->ScrollTick();
    p.Window().Captions()->ScrollTick();
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("liday"));
    QVERIFY(!p.Captions().CaptionsDirty());
    timer->setProperty("tag", 2);
    p.Window().Captions()->ScrollTick();
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("Holiday"));
    QVERIFY(!p.Captions().CaptionsDirty());
  }

  // Scrolling changes only what an edit shows: typed text stays pending and is stored whole,
  // text typed into a scrolled edit is stored behind the part scrolled out of view, and
  // scrolling alone stores nothing.
  void ScrollingNeverChangesWhatIsStored_data() {
    QTest::addColumn<QString>("typed_before");  // typed into the whole text before scrolling
    QTest::addColumn<QString>("typed_after");   // typed at the end of the scrolled edit
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("stored");
    QTest::newRow("typed, then scrolled") << "Holidays"
                                          << "" << true << "Holidays";
    QTest::newRow("scrolled, then typed") << ""
                                          << "!" << true << "Holiday!";
    QTest::newRow("typed, scrolled, typed") << "Holidays"
                                            << "!" << true << "Holidays!";
    QTest::newRow("only scrolled") << ""
                                   << "" << false << "Holiday";
  }
  void ScrollingNeverChangesWhatIsStored() {
    QFETCH(QString, typed_before);
    QFETCH(QString, typed_after);
    QFETCH(bool, dirty);
    QFETCH(QString, stored);
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("Holiday");
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kStored);
    if (!typed_before.isEmpty()) p.Edit(1)->setText(typed_before);
    auto* timer = p.Window().findChild<QTimer*>("Timer1");
    timer->setProperty("tag", 1);
    p.Window().Captions()->ScrollTick();
    p.Window().Captions()->ScrollTick();
    QCOMPARE(p.Edit(1)->text().size(), (typed_before.isEmpty() ? 7 : typed_before.size()) - 2);
    if (!typed_after.isEmpty()) {
      p.Edit(1)->end(false);
      QTest::keyClicks(p.Edit(1), typed_after);
    }
    QCOMPARE(p.Captions().CaptionsDirty(), dirty);
    p.Click(1);
    QCOMPARE(QString::fromStdString(p.Title(1, 1)), stored);
    // Back on the picture, the edit shows the whole stored text.
    p.Click(0);
    QCOMPARE(p.Edit(1)->text(), stored);
  }

  void CalendarWritesShortDate() {
    CaptionsProgram p;
    p.Click(0);
    p.dialogs.dates = {QDate(2003, 3, 25)};
    p.Window().findChild<QToolButton*>("SpeedButton2")->click();
    QCOMPARE(p.Edit(2)->text(), QStringLiteral("25.03.2003"));
    QVERIFY(p.Captions().CaptionsDirty());
    p.dialogs.dates = {};
    p.Window().findChild<QToolButton*>("SpeedButton2")->click();
    QCOMPARE(p.dialogs.calendar_starts, (QList<QDate>{QDate(2003, 3, 25), QDate(2003, 3, 25)}));
  }

  void EscapeInAnEditClosesTheWindow() {
    CaptionsProgram p;
    p.Click(0);
    p.Edit(1)->setText("last words");
    // The edit the Escape is typed in has the focus (one that has not is no edit the user is in).
    p.Window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.Window()));
    p.Edit(1)->setFocus();
    QTest::keyClick(p.Edit(1), Qt::Key_Escape);
    QVERIFY(!p.Window().isVisible());
    QCOMPARE(p.Title(1, 1), std::string("last words"));
  }

  // Pasted into a caption, line breaks and tabs become spaces; a paste that would make the text
  // longer than the database holds is refused whole, with a word in the status bar: nothing is
  // ever cut. Under FileNameDesc the limit is on the description behind the file name.
  void PastedCaptions_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");  // the edit's text after the paste
    QTest::addColumn<bool>("refused");
    const QByteArray file_name_desc("FileNameDesc=1\r\n");
    QTest::newRow("300 characters") << QByteArray() << 1 << QString(300, 'x') << "B" << true;
    QTest::newRow("255 in all") << QByteArray() << 1 << QString(254, 'x') << "B" + QString(254, 'x') << false;
    QTest::newRow("one past the limit") << QByteArray() << 1 << QString(255, 'x') << "B" << true;
    QTest::newRow("line breaks and tabs") << QByteArray() << 2 << "a\r\nb\tc\nd"
                                          << "a  b c d" << false;
    QTest::newRow("255 behind the file name")
        << file_name_desc << 3 << QString(255, 'y') << "b " + QString(255, 'y') << false;
    QTest::newRow("256 behind the file name") << file_name_desc << 3 << QString(256, 'y') << "b " << true;
  }
  void PastedCaptions() {
    QFETCH(QByteArray, options);
    QFETCH(int, edit);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    CaptionsProgram p(options);
    p.Click(1);
    QLineEdit* target = p.Edit(edit);
    target->setFocus();
    target->end(false);
    QApplication::clipboard()->setText(pasted);
    target->paste();
    QCOMPARE(target->text(), shown);
    QCOMPARE(!p.Window().findChild<QStatusBar*>("StatusBar1")->currentMessage().isEmpty(), refused);
    QTest::keyClick(target, Qt::Key_Return);
    const Picture stored = p.Stored(1, 2);
    const std::array<std::string, 3> texts = {stored.Title, stored.Date, stored.Description};
    const QString expected = options.isEmpty() ? shown : shown.mid(2);
    QCOMPARE(QString::fromStdString(texts.at(static_cast<size_t>(edit - 1))), expected);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::CaptionsTest)
#include "captions_test.moc"
