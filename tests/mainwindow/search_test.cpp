#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/viewer_launcher.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/search_command.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/start_page.h"
#include "mainwindow/tool_bar.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "viewer/viewer_window.h"

namespace kadrion {
namespace {

// Two albums whose numbers meet: "Дача" holds 1 "Ёлка у дома", 2 "Река" and 3 "Закат" described
// "ЕЛКА в снегу"; "Море" holds 1 "Пляж", 2 "елка на берегу" and 3 "ёлочка", whose file is gone.
class SearchProgram : public TestProgram {
 public:
  SearchProgram() {
    WriteOptions({}, {1200, 650});
    PhotoEntry sunset = Entry(1, 3, Picture("dacha/3.jpg"), "Закат");
    sunset.Description = "ЕЛКА в снегу";
    WriteDatabase(
        {Album(1, "Дача"), Album(2, "Море")},
        {Entry(1, 1, Picture("dacha/1.jpg"), "Ёлка у дома"), Entry(1, 2, Picture("dacha/2.jpg"), "Река"),
         sunset, Entry(2, 1, Picture("sea/1.jpg"), "Пляж"),
         Entry(2, 2, Picture("sea/2.jpg"), "елка на берегу"), Entry(2, 3, Path("sea/3.jpg"), "ёлочка")});
    Start();
  }

  QLineEdit* Field() { return Window().findChild<QLineEdit*>(QStringLiteral("SearchEdit")); }
  QComboBox* Selector() { return Window().findChild<QComboBox*>(QStringLiteral("ComboBoxEx2")); }
  QLabel* NothingFound() { return Window().findChild<QLabel*>(QStringLiteral("NothingFoundLabel")); }

  // Types `text` into the search field and presses Enter, as a user does.
  void TypeAndEnter(const QString& text) {
    Field()->setFocus();
    Field()->selectAll();
    // Key by key, with the letters' text as a keyboard of any layout sends it.
    for (const QChar letter : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(Field(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(Field(), &release);
    }
    if (Field()->text() != text) qWarning("the field holds %s", qPrintable(Field()->text()));
    QTest::keyClick(Field(), Qt::Key_Return);
  }
  // The same; true once the results are on the sheet.
  bool Search(const QString& text) {
    TypeAndEnter(text);
    return QTest::qWaitFor([this] { return Session().ResultsShown() && !Window().Search().Running(); });
  }
  void Escape() { QTest::keyClick(Field(), Qt::Key_Escape); }

  QStringList NumberTexts() {
    QStringList texts;
    for (int i = 0; i < Sheet().CellCount(); ++i) texts << Sheet().NumberText(i);
    return texts;
  }
  void Select(int cell) {
    Window().Selection().PressCell(cell, Qt::LeftButton);
    Window().Selection().SelectCell(cell);
  }
  ViewerWindow* DoubleClick(int cell) {
    emit Sheet().CellDoubleClicked(cell);
    ViewerWindow* viewer = Running().Viewers().OpenViewerWindow();
    if (viewer != nullptr && !QTest::qWaitForWindowExposed(viewer)) qWarning("the viewer was not exposed");
    return viewer;
  }
};

// The album commands a search result has no album for.
constexpr ToolCommand kAlbumOnlyCommands[] = {ToolCommand::kRenameAlbum, ToolCommand::kDeleteAlbum,
                                              ToolCommand::kCoverMenu,   ToolCommand::kBackgroundMenu,
                                              ToolCommand::kAlbumMusic,  ToolCommand::kAddPictures};

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT

 private slots:
  void FieldIsInTheToolbar() {
    SearchProgram p;
    QLineEdit* field = p.Field();
    QVERIFY(field != nullptr);
    p.Window().resize(1200, 650);
    QCOMPARE(field->accessibleName(), QStringLiteral("Поиск по подписям"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Поиск"));
    QVERIFY(field->isVisible());
    // In the free space: after the last album button, before the web album and export buttons.
    const QToolButton* last_album_button = p.Window().Tools().Button(ToolCommand::kAddPictures);
    const QToolButton* export_button = p.Window().Tools().Button(ToolCommand::kWebAlbum);
    QVERIFY(field->geometry().left() > last_album_button->geometry().right());
    QVERIFY(field->geometry().right() < export_button->geometry().left());
    // A window too narrow for it has no room: the field does not cover the buttons.
    p.Window().resize(900, 650);
    QVERIFY(!field->isVisible());
    p.Window().resize(1100, 650);
    QVERIFY(field->isVisible());
    QVERIFY(field->geometry().left() > last_album_button->geometry().right());
    QVERIFY(field->geometry().right() < export_button->geometry().left());
  }

  // Every album's captions and file names are searched, letter case and "ё" aside; each cell names
  // its album and its number there, and a picture whose file is gone gets no cell.
  void ResultsAsATemporaryAlbum_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("ё against е, title and description")
        << QStringLiteral("ёлка") << QStringList{"Дача: 1", "Дача: 3", "Море: 2"};
    QTest::newRow("capitals") << QStringLiteral("ЕЛКА НА") << QStringList{"Море: 2"};
    QTest::newRow("file name") << QStringLiteral("2.JPG") << QStringList{"Дача: 2", "Море: 2"};
    QTest::newRow("only a missing file's") << QStringLiteral("ёлочка") << QStringList{};
  }
  void ResultsAsATemporaryAlbum() {
    QFETCH(QString, text);
    QFETCH(QStringList, labels);
    SearchProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Search(text));
    QCOMPARE(p.NumberTexts(), labels);
    QCOMPARE(p.Session().OpenAlbumKey(), 0);
    // The selector says how many were found, naming no album.
    QCOMPARE(p.Selector()->currentIndex(), -1);
    QCOMPARE(p.Selector()->placeholderText(), QStringLiteral("Найдено: %1").arg(labels.size()));
    QCOMPARE(p.NothingFound()->isVisible(), labels.isEmpty());
    QCOMPARE(p.NothingFound()->text(), QStringLiteral("Ничего не найдено"));
    // Nothing of it is stored: the albums are as they were.
    QCOMPARE(p.Albums().size(), size_t{2});
  }

  // Escape in the field, or an album chosen in the selector, ends the results; the commands of an
  // album come back, and Escape there does not close the window.
  void LeavingTheResults_data() {
    QTest::addColumn<int>("shown_before");  // 0: the start page
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("expected_key");
    QTest::newRow("Escape, back to the album") << 2 << true << 2;
    QTest::newRow("Escape, back to the start page") << 0 << true << 0;
    QTest::newRow("another album chosen") << 2 << false << 1;
  }
  void LeavingTheResults() {
    QFETCH(int, shown_before);
    QFETCH(bool, escape);
    QFETCH(int, expected_key);
    SearchProgram p;
    if (shown_before > 0) p.Window().Album().OpenAlbum(shown_before);
    QVERIFY(p.Search(QStringLiteral("река")));
    for (ToolCommand command : kAlbumOnlyCommands)
      QVERIFY2(!p.Window().Tools().Button(command)->isEnabled(),
               qPrintable(p.Window().Tools().Button(command)->objectName()));
    QVERIFY(p.Window().Tools().Button(ToolCommand::kSlideShow)->isEnabled());
    if (escape) {
      p.Escape();
    } else {
      p.Selector()->setCurrentIndex(0);
      emit p.Selector()->activated(0);
    }
    QVERIFY(!p.Session().ResultsShown());
    QVERIFY(p.Window().isVisible());
    QCOMPARE(p.Session().OpenAlbumKey(), expected_key);
    QCOMPARE(p.Selector()->currentIndex(), expected_key - 1);
    QCOMPARE(p.Selector()->placeholderText(), QString());
    QCOMPARE(p.Window().findChild<StartPage*>()->isVisible(), expected_key == 0);
    for (ToolCommand command : kAlbumOnlyCommands)
      QCOMPARE(p.Window().Tools().Button(command)->isEnabled(), expected_key > 0);
    if (expected_key > 0) {
      // A missing file's cell leaves once the file has been looked at.
      QVERIFY(p.WaitForCells());
      QCOMPARE(p.Session().PictureCount(),
               static_cast<int>(p.Pictures(expected_key).size()) - (expected_key == 2));
      QCOMPARE(p.Sheet().NumberText(0), QStringLiteral("1"));
    }
  }

  // The picture menu offers nothing that changes an album on a result, and everything again after.
  void PictureMenuOnAResult() {
    SearchProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Search(QStringLiteral("ёлка")));
    p.Select(0);
    const auto prepare = [&p] {
      p.Window().Menu()->PrepareFor(0, p.Sheet().PathOf(0), p.Session().ResultsShown());
    };
    prepare();
    for (const char* name : {"N1", "N2", "N4", "N5", "N7"})
      QVERIFY2(!p.Window().Menu()->Item(name)->isEnabled(), name);
    for (const char* name : {"N3", "N6"}) QVERIFY2(p.Window().Menu()->Item(name)->isEnabled(), name);
    // Nor does the removal run from there: no question, no file gone.
    p.dialogs.answers = {true};
    p.Window().Album().RemovePicture(true);
    QCOMPARE(p.dialogs.shown, QStringList());
    QVERIFY(QFileInfo::exists(p.Sheet().PathOf(0)));
    QCOMPARE(p.Pictures(1).size(), size_t{3});
    p.Escape();
    p.Select(0);
    prepare();
    for (const char* name : {"N1", "N2", "N3", "N4", "N5", "N6", "N7"})
      QVERIFY2(p.Window().Menu()->Item(name)->isEnabled(), name);
  }

  // Captions edited on a result are stored to its own picture of its own album, whichever window
  // they were typed in; the picture with the same number in the other album, and the result's
  // place on the sheet, are left alone.
  void CaptionEditedOnAResult_data() {
    QTest::addColumn<bool>("in_viewer");
    QTest::newRow("main window") << false;
    QTest::newRow("viewer") << true;
  }
  void CaptionEditedOnAResult() {
    QFETCH(bool, in_viewer);
    SearchProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Search(QStringLiteral("ёлка")));
    QCOMPARE(p.Sheet().NumberText(2), QStringLiteral("Море: 2"));
    if (in_viewer) {
      ViewerWindow* viewer = p.DoubleClick(2);
      QVERIFY(viewer != nullptr);
      QCOMPARE(viewer->findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("елка на берегу"));
      viewer->findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("Ель у моря"));
      viewer->StepPrevious();
    } else {
      p.Select(2);
      QCOMPARE(p.Window().Captions()->Edit(0)->text(), QStringLiteral("елка на берегу"));
      p.Window().Captions()->Edit(0)->setText(QStringLiteral("Ель у моря"));
      p.Select(0);
    }
    QCOMPARE(p.Stored(2, 2).Title, std::string("Ель у моря"));
    QCOMPARE(p.Stored(1, 2).Title, std::string("Река"));
    QCOMPARE(p.Stored(1, 3).Title, std::string("Закат"));
    QCOMPARE(p.Stored(1, 1).Title, std::string("Ёлка у дома"));
    // A window that opens on it afterwards shows what was stored.
    if (!in_viewer) {
      ViewerWindow* viewer = p.DoubleClick(2);
      QVERIFY(viewer != nullptr);
      QCOMPARE(viewer->findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("Ель у моря"));
      viewer->close();
    }
  }

  // The viewer opens on the result double-clicked and steps through the results, across albums.
  void ViewerStepsThroughTheResults() {
    SearchProgram p;
    p.Window().Album().OpenAlbum(2);
    QVERIFY(p.Search(QStringLiteral("ёлка")));
    ViewerWindow* viewer = p.DoubleClick(0);
    QVERIFY(viewer != nullptr);
    QLineEdit* title = viewer->findChild<QLineEdit*>("Edit1");
    QCOMPARE(title->text(), QStringLiteral("Ёлка у дома"));
    viewer->StepNext();
    QCOMPARE(viewer->CurrentIndex(), 1);
    QCOMPARE(title->text(), QStringLiteral("Закат"));
    viewer->StepNext();
    QCOMPARE(viewer->CurrentIndex(), 2);
    QCOMPARE(title->text(), QStringLiteral("елка на берегу"));
    QCOMPARE(viewer->Captions().AlbumKey(), 2);
    QCOMPARE(viewer->Captions().PictureNumber(), 2);
    viewer->StepNext();
    QCOMPARE(viewer->CurrentIndex(), 2);
  }

  // The slide show runs through the results, round again after the last; what is typed under a
  // slide is stored to that picture of its album.
  void SlideShowThroughTheResults() {
    SearchProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Search(QStringLiteral("ёлка")));
    ViewerWindow* viewer = p.DoubleClick(0);
    QVERIFY(viewer != nullptr);
    viewer->ToggleSlideShow();
    QVERIFY(viewer->SlideShowRunning());
    QLineEdit* title = viewer->findChild<QLineEdit*>("Edit1");
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
      viewer->SlideTick();
      seen << title->text();
    }
    QCOMPARE(seen, (QStringList{"Закат", "елка на берегу", "Ёлка у дома"}));
    title->setText(QStringLiteral("Ёлка во дворе"));
    viewer->SlideTick();
    QCOMPARE(title->text(), QStringLiteral("Закат"));
    QCOMPARE(p.Stored(1, 1).Title, std::string("Ёлка во дворе"));
    QCOMPARE(p.Stored(2, 1).Title, std::string("Пляж"));
  }

  // A search still under way when the user goes elsewhere shows nothing when it ends.
  void LeftBeforeTheResultsCame_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape in the field") << true;
    QTest::newRow("an album opened") << false;
  }
  void LeftBeforeTheResultsCame() {
    QFETCH(bool, escape);
    SearchProgram p;
    p.Window().Album().OpenAlbum(1);
    // The store's search waits until the user has gone elsewhere.
    auto gate = std::make_shared<QSemaphore>();
    // Opened whatever happens, so that no worker is left waiting when the test ends.
    const auto open_gate = qScopeGuard([gate] { gate->release(); });
    p.Window().Search().SetStoreSearch(
        [gate](const std::filesystem::path& db, std::string_view text, const PathMapping& paths) {
          gate->acquire();
          return SearchCaptions(db, text, paths);
        });
    p.TypeAndEnter(QStringLiteral("ёлка"));
    QVERIFY(p.Window().Search().Running());
    if (escape) {
      p.Escape();
    } else {
      p.Window().Album().OpenAlbum(2);
    }
    // The search came back, and was dropped.
    gate->release();
    QTRY_COMPARE(p.Window().Search().HandedBack(), 1);
    QVERIFY(!p.Session().ResultsShown());
    QVERIFY(!p.Window().Search().Running());
    const int key = escape ? 1 : 2;
    QCOMPARE(p.Session().OpenAlbumKey(), key);
    QCOMPARE(p.Sheet().NumberText(0), QStringLiteral("1"));
    QVERIFY(p.WaitForCells());
    QCOMPARE(p.Session().PictureCount(), key == 1 ? 3 : 2);
  }

  // A second search while results are shown replaces them; Escape still returns to the album
  // shown before the first.
  void SearchingAgainKeepsTheWayBack() {
    SearchProgram p;
    p.Window().Album().OpenAlbum(2);
    QVERIFY(p.Search(QStringLiteral("ёлка")));
    QVERIFY(p.Search(QStringLiteral("закат")));
    QCOMPARE(p.NumberTexts(), QStringList{"Дача: 3"});
    p.Escape();
    QCOMPARE(p.Session().OpenAlbumKey(), 2);
    QVERIFY(!p.NothingFound()->isVisible());
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SearchTest)
#include "search_test.moc"
