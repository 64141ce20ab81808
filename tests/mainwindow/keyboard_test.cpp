// The main window with the keyboard alone and in narrow windows: Tab's way through the window, the
// sheet's keys, and the toolbar's overflow button "Ещё".
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "cover/cover_window.h"
#include "dialogs/export_wizard.h"
#include "mainwindow/album_view.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "viewer/viewer_tool_bar.h"
#include "widgets/toolbar_more.h"

namespace kadrion {
namespace {

// An album of 20 pictures in 3 columns and 2 rows a page.
class KeyboardProgram : public TestProgram {
 public:
  explicit KeyboardProgram(QSize window = {1100, 650}) {
    WriteOptions("CountWidth=3\r\nCountHeight=2\r\n", window);
    std::vector<PhotoEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back(Entry(1, i + 1, Picture(QString("p%1.jpg").arg(i))));
    // Two more albums of one picture each, for walking the selector.
    entries.push_back(Entry(2, 1, Picture("hills.jpg")));
    entries.push_back(Entry(3, 1, Picture("woods.jpg")));
    WriteDatabase({Album(1, "Море"), Album(2, "Горы"), Album(3, "Лес")}, entries);
    Start();
    Window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Window()));
    Window().Album().OpenAlbum(1);
    QVERIFY(WaitForCells());
    QVERIFY(CloseCover());
  }
  // The album's cover window comes and goes by itself; it is let go of, so that it takes no focus
  // from the window while the keys are pressed.
  bool CloseCover() {
    QPointer<CoverWindow> cover = Window().findChild<CoverWindow*>();
    if (!QTest::qWaitFor([&cover] { return cover.isNull() || cover->Loaded(); })) return false;
    if (cover) cover->close();
    Window().activateWindow();
    return QTest::qWaitForWindowActive(&Window());
  }
  QWidget* Named(const char* name) { return Window().findChild<QWidget*>(QString::fromLatin1(name)); }
  QScrollBar& Scroll() { return *Window().findChild<QScrollBar*>("ScrollBar1"); }
  ToolbarMore& More() { return *Window().Tools().More(); }
};

// Whether two widgets' rectangles in the window meet.
bool Overlap(const QWidget* a, const QWidget* b) {
  const QRect ra(a->mapTo(a->window(), QPoint()), a->size());
  const QRect rb(b->mapTo(b->window(), QPoint()), b->size());
  return ra.intersects(rb);
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Tab goes through the toolbar's commands ("Ещё" among them while it shows), the selector, the
  // search field, the sheet and the caption edits, and round again; Shift+Tab goes back the same way.
  void TabOrder_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("toolbar");
    QTest::newRow("wide") << 1100
                          << QStringList{"SpeedButton10", "WebAlbumButton", "SpeedButton11", "SpeedButton8",
                                         "SpeedButton5",  "ComboBoxEx2",    "SearchEdit"};
    // No room for the search field either.
    QTest::newRow("narrow") << 800 << QStringList{"ToolbarMore", "ComboBoxEx2"};
  }
  void TabOrder() {
    QFETCH(int, width);
    QFETCH(QStringList, toolbar);
    KeyboardProgram p;
    p.Window().resize(width, 600);
    const QStringList expected =
        QStringList{"SpeedButton1", "SpeedButton3", "SpeedButton4",  "SpinEdit1",     "SpinEdit2",
                    "SpeedButton6", "SpeedButton7", "SpeedButton12", "SpeedButton19", "SpeedButton9"} +
        toolbar + QStringList{"Panel2", "Edit3", "Edit1", "SpeedButton2", "Edit2", "SpeedButton1"};
    p.Named("SpeedButton1")->setFocus();
    QStringList forward = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, expected);
    QStringList backward = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward.append(QApplication::focusWidget()->objectName());
    }
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, expected);
  }

  // Every toolbar command is reached by Tab, run by Space and says its hint as tooltip and
  // accessible description.
  void SpaceRunsTheFocusedCommand() {
    KeyboardProgram p;
    int runs = 0;
    p.dialogs.dialog_scripts.append([&runs](QDialog&) {
      ++runs;
      return int(QDialog::Rejected);
    });
    auto* settings = qobject_cast<QToolButton*>(p.Named("SpeedButton8"));
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Space);
    QTRY_COMPARE(runs, 1);
    for (QToolButton* button : p.Window().Tools().Buttons()) {
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
      QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
      QCOMPARE(button->accessibleDescription(), button->toolTip());
    }
  }

  // A button's accessible name is its name on one line, which a screen reader reads as the name;
  // the hint with its line break is the tooltip and the description. "Ещё" lists it by that name.
  void ButtonNamesReadAsOneLine_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("music") << "SpeedButton19"
                           << "Выбрать музыкальное сопровождение для альбома"
                           << "Выбрать музыкальное сопровождение\nдля альбома";
    QTest::newRow("add pictures") << "SpeedButton10"
                                  << "Добавить картинки из другой папки"
                                  << "Добавить картинки\nиз другой папки";
    QTest::newRow("one line") << "SpeedButton8"
                              << "Настройки"
                              << "Настройки";
  }
  void ButtonNamesReadAsOneLine() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, hint);
    KeyboardProgram p(QSize(560, 600));
    auto* control = qobject_cast<QToolButton*>(p.Named(button.toLatin1().constData()));
    QCOMPARE(control->accessibleName(), name);
    QCOMPARE(control->accessibleDescription(), hint);
    QCOMPARE(control->toolTip(), hint);
    QVERIFY(control->isHidden());
    QAction* item = p.More().menu()->findChild<QAction*>(button);
    QVERIFY(item);
    QCOMPARE(item->text(), name);
  }

  // The sheet's keys move the selection through the session and scroll it into view.
  void SheetKeysMoveTheSelection() {
    KeyboardProgram p;
    ThumbnailSheet& sheet = p.Sheet();
    sheet.setFocus();
    QVERIFY(sheet.hasFocus());
    const auto press = [&](Qt::Key key) {
      QTest::keyClick(&sheet, key);
      return p.Session().SelectedIndex();
    };
    QCOMPARE(press(Qt::Key_Right), 0);  // nothing selected: the first cell
    QCOMPARE(press(Qt::Key_Right), 1);
    QCOMPARE(press(Qt::Key_Down), 4);
    QCOMPARE(press(Qt::Key_Left), 3);
    QCOMPARE(press(Qt::Key_PageDown), 9);
    QCOMPARE(press(Qt::Key_End), 19);
    // The last cell is in view.
    const int shown = p.Window().findChild<SheetArea*>()->height();
    QVERIFY(p.Scroll().value() > 0);
    QVERIFY2(sheet.Cell(19).geometry.panel.Bottom() <= p.Scroll().value() + shown,
             qPrintable(QString("cell bottom %1, view %2 + %3, maximum %4")
                            .arg(sheet.Cell(19).geometry.panel.Bottom())
                            .arg(p.Scroll().value())
                            .arg(shown)
                            .arg(p.Scroll().maximum())));
    QCOMPARE(press(Qt::Key_PageUp), 13);
    QCOMPARE(press(Qt::Key_Home), 0);
    QCOMPARE(p.Scroll().value(), 0);
    QCOMPARE(press(Qt::Key_Up), 0);
    // The selected cell's captions are in the edits, as after a click.
    QCOMPARE(p.Captions().PictureNumber(), 1);
  }

  // Walking the album selector with the keys opens each album in turn and leaves the focus on the
  // selector for the next key; an album chosen from the selector's open list gives the sheet the
  // focus, as the start page's covers do.
  void SelectorKeepsTheFocusWhileWalked_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("from_list");
    QTest::addColumn<int>("album");
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << false << 2;
    QTest::newRow("down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << false << 3;
    QTest::newRow("end, up") << QList<int>{Qt::Key_End, Qt::Key_Up} << false << 2;
    QTest::newRow("from the open list") << QList<int>{Qt::Key_Down, Qt::Key_Return} << true << 2;
  }
  void SelectorKeepsTheFocusWhileWalked() {
    QFETCH(QList<int>, keys);
    QFETCH(bool, from_list);
    QFETCH(int, album);
    KeyboardProgram p;
    QComboBox* selector = p.Window().Tools().AlbumSelector();
    selector->setFocus();
    QVERIFY(selector->hasFocus());
    if (from_list) {
      selector->showPopup();
      QTRY_VERIFY(selector->view()->isVisible());
    }
    for (int key : keys) {
      QTest::keyClick(from_list ? static_cast<QWidget*>(selector->view()) : selector, Qt::Key(key));
      // Each album opened shows its cover window, which the offscreen platform makes the active
      // window: it is let go of, and the main window gets back the focus it kept inside.
      QVERIFY(p.CloseCover());
      if (!from_list) QCOMPARE(QApplication::focusWidget(), selector);
    }
    QCOMPARE(p.Session().OpenAlbumKey(), album);
    QTRY_VERIFY(!selector->view()->isVisible());
    QCOMPARE(p.Sheet().hasFocus(), from_list);
    QCOMPARE(selector->hasFocus(), !from_list);
  }

  void EnterOpensTheViewer() {
    KeyboardProgram p;
    QSignalSpy wanted(&p.Window(), &MainWindow::ViewerWanted);
    p.Sheet().setFocus();
    QTest::keyClick(&p.Sheet(), Qt::Key_Return);
    QCOMPARE(wanted.count(), 0);  // nothing selected yet
    QTest::keyClick(&p.Sheet(), Qt::Key_Down);
    QTest::keyClick(&p.Sheet(), Qt::Key_Down);
    QTest::keyClick(&p.Sheet(), Qt::Key_Return);
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.at(0).at(0).toInt(), 3);
    // A title typed for the picture is stored before the viewer opens on it, as a click stores it.
    auto* title = p.Window().findChild<QLineEdit*>("Edit1");
    title->setFocus();
    QTest::keyClicks(title, "sea");
    std::string stored_when_wanted;
    connect(&p.Window(), &MainWindow::ViewerWanted, this,
            [&] { stored_when_wanted = p.Pictures(1)[3].Title; });
    p.Sheet().setFocus();
    QTest::keyClick(&p.Sheet(), Qt::Key_Return);
    QCOMPARE(wanted.count(), 2);
    QCOMPARE(stored_when_wanted, std::string("sea"));
  }

  void MenuKeyOpensThePictureMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  }
  void MenuKeyOpensThePictureMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    KeyboardProgram p;
    p.Sheet().setFocus();
    QTest::keyClick(&p.Sheet(), Qt::Key_Right);
    QTest::keyClick(&p.Sheet(), Qt::Key_Right);
    QTest::keyClick(&p.Sheet(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    PictureMenu* menu = p.Window().Menu();
    QTRY_VERIFY(menu->isVisible());
    // At the selected cell, for it.
    const Rect panel = p.Sheet().Cell(1).geometry.panel;
    const QRect cell(p.Sheet().mapToGlobal(QPoint(panel.left, panel.top)), QSize(panel.width, panel.height));
    QVERIFY(cell.contains(menu->pos()));
    QVERIFY(menu->findChild<QAction*>("N5")->isEnabled());
    menu->hide();
  }

  // Delete asks before the picture leaves the album; No keeps it.
  void DeleteAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void DeleteAsksFirst() {
    QFETCH(bool, yes);
    KeyboardProgram p;
    p.Sheet().setFocus();
    QTest::keyClick(&p.Sheet(), Qt::Key_Right);
    p.dialogs.answers.append(yes);
    QTest::keyClick(&p.Sheet(), Qt::Key_Delete);
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown.first().contains("p0.jpg"), qPrintable(p.dialogs.shown.first()));
    QCOMPARE(p.Pictures(1).size(), size_t(yes ? 19 : 20));
    QVERIFY(QFile::exists(p.Path("p0.jpg")));
  }

  // Escape in a caption edit closes the window only while the edit has the focus: a click on the
  // search field moves the focus first, and Escape keys that were routed to the edit while the
  // interface was busy (they arrive after the click) close nothing.
  void EscapeAfterAClickElsewhere() {
    KeyboardProgram p;
    p.Window().resize(1100, 600);
    p.Sheet().setFocus();
    QTest::keyClick(&p.Sheet(), Qt::Key_Right);
    auto* edit = p.Window().findChild<QLineEdit*>("Edit3");
    edit->setFocus();
    QTest::keyClicks(edit, "sea");
    QLineEdit* search = p.Window().Tools().SearchEdit();
    QVERIFY(search->isVisible());
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, search->rect().center());
    QVERIFY(search->hasFocus());
    QCoreApplication::processEvents();
    QVERIFY(p.Window().isVisible());
    QVERIFY(search->hasFocus());
    // With the focus in the edit, Escape closes the window as it always did.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!p.Window().isVisible());
  }

  // However narrow the window, no two toolbar controls meet and every command stays: on the bar or
  // in "Ещё"'s menu, with its hint, icon and enabled state.
  void NarrowWindowsKeepEveryCommand_data() {
    QTest::addColumn<int>("width");
    for (int width : {1280, 950, 949, 800, 700, 520})
      QTest::newRow(qPrintable(QString::number(width))) << width;
  }
  void NarrowWindowsKeepEveryCommand() {
    QFETCH(int, width);
    KeyboardProgram p;
    p.Window().resize(width, 600);
    ToolBar& tools = p.Window().Tools();
    std::vector<QWidget*> shown;
    for (QWidget* control : tools.TabOrder()) {
      if (control->isVisible()) shown.push_back(control);
    }
    if (tools.SearchEdit()->isVisible()) shown.push_back(tools.SearchEdit());
    shown.push_back(tools.AlbumSelector());
    for (size_t i = 0; i < shown.size(); ++i) {
      QVERIFY2(shown[i]->geometry().right() < tools.width(), qPrintable(shown[i]->objectName()));
      for (size_t j = i + 1; j < shown.size(); ++j) {
        QVERIFY2(!Overlap(shown[i], shown[j]),
                 qPrintable(shown[i]->objectName() + " over " + shown[j]->objectName()));
      }
    }
    QMenu* menu = p.More().menu();
    QStringList in_menu;
    for (QAction* action : menu->actions()) in_menu.append(action->objectName());
    for (QToolButton* button : tools.Buttons()) {
      QAction* action = menu->findChild<QAction*>(button->objectName());
      const bool taken = in_menu.contains(button->objectName());
      QVERIFY2(button->isVisible() != taken, qPrintable(button->objectName()));
      if (!taken) continue;
      QVERIFY(action != nullptr);
      QCOMPARE(action->toolTip(), button->toolTip());
      QCOMPARE(action->isEnabled(), button->isEnabled());
      QVERIFY(!action->icon().isNull());
    }
    QCOMPARE(p.More().isVisible(), !in_menu.isEmpty());
    // The right-hand group (web album, export, settings, about) clears the album buttons from 950 on.
    QCOMPARE(!in_menu.isEmpty(), width < 950);
  }

  // The viewer's bar does the same: what does not fit goes into its "Ещё", in order, and runs
  // from there.
  void ViewerBarOverflows() {
    ViewerToolBar bar;
    bar.resize(600, 41);
    bar.ApplyPlaces(ToolBarPlaces{143, 150, 192});
    bar.show();
    QVERIFY(!bar.More()->isVisible());
    QVERIFY(bar.ZoomComboBox()->isVisible());
    bar.resize(150, 41);
    QVERIFY(bar.More()->isVisible());
    QStringList taken;
    for (QToolButton* button : bar.More()->Taken()) taken.append(button->objectName());
    QCOMPARE(taken, (QStringList{"SpeedButton4", "SpeedButton6"}));
    QVERIFY(!bar.ZoomComboBox()->isVisible());
    QVERIFY(bar.findChild<QWidget*>("SpeedButton2")->isVisible());
    QSignalSpy slide_show(&bar, &ViewerToolBar::SlideShowClicked);
    bar.More()->menu()->findChild<QAction*>("SpeedButton4")->trigger();
    QCOMPARE(slide_show.count(), 1);
    bar.resize(600, 41);
    QVERIFY(!bar.More()->isVisible());
    QVERIFY(bar.ZoomComboBox()->isVisible());
  }

  // A command in "Ещё" runs as its button's: the export wizard starts; a menu of a button in it
  // opens at "Ещё".
  void MoreRunsTheCommand() {
    KeyboardProgram p(QSize(800, 600));
    ToolbarMore& more = p.More();
    QVERIFY(more.isVisible());
    QStringList dialogs;
    p.dialogs.dialog_scripts.append([&dialogs](QDialog& dialog) {
      dialogs.append(dialog.metaObject()->className());
      return int(QDialog::Rejected);
    });
    QAction* export_item = more.menu()->findChild<QAction*>("SpeedButton11");
    QVERIFY(export_item);
    export_item->trigger();
    QCOMPARE(dialogs, QStringList{"kadrion::ExportStartDialog"});
    p.Window().resize(560, 600);
    QVERIFY(p.Window().Tools().Button(ToolCommand::kCoverMenu)->isHidden());
    QAction* cover_item = more.menu()->findChild<QAction*>("SpeedButton7");
    QVERIFY(cover_item && cover_item->isEnabled());
    cover_item->trigger();
    QMenu* cover_menu = p.Window().findChild<QMenu*>("PopupMenu3");
    QTRY_VERIFY(cover_menu->isVisible());
    QCOMPARE(cover_menu->pos().x(), more.mapToGlobal(QPoint()).x());
    cover_menu->hide();
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::KeyboardTest)
#include "keyboard_test.moc"
