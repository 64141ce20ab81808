#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "dialogs/add_album_dialog.h"
#include "mainwindow/album_commands.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/start_page.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "platform/desktop_trash.h"
#include "session/album_session.h"
#include "support/accessibility_walk.h"
#include "support/program_fixture.h"

namespace kadrion {
namespace {

QString MakePicture(const QString& path, const char* format = "JPG") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  image.save(path, format);
  return path;
}

class AlbumsProgram : public TestProgram {
 public:
  AlbumsProgram() { WriteOptions(); }

  // Album `key` i holds `counts[i]` pictures named k<key>_<n>.jpg (GIFs where asked).
  void Albums(const std::vector<int>& counts, int gif_number = 0) {
    std::vector<AlbumRecord> records;
    std::vector<PhotoEntry> entries;
    for (size_t a = 0; a < counts.size(); ++a) {
      const int key = static_cast<int>(a) + 1;
      records.push_back(Album(key, "Album " + std::to_string(a + 1)));
      for (int n = 1; n <= counts[a]; ++n) {
        const bool gif = a == 0 && n == gif_number;
        const QString name = QString("k%1_%2.%3").arg(a + 1).arg(n).arg(gif ? "gif" : "jpg");
        entries.push_back(Entry(key, n, MakePicture(Path(name), gif ? "BMP" : "JPG"), name.toStdString()));
      }
    }
    WriteDatabase(records, entries);
  }
  using TestProgram::Albums;
};

// The picture menu as it opens on the selected cell.
void PrepareMenu(AlbumsProgram& p) {
  const int selected = p.Session().SelectedIndex();
  p.Window().Menu()->PrepareFor(selected, selected >= 0 ? p.Sheet().PathOf(selected) : QString());
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void AddAlbumDialogRules() {
    ScriptedDialogs dialogs;
    AddAlbumDialog dialog(dialogs, WindowTheme{});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавить новый альбом"));
    QCOMPARE(dialog.size(), QSize(572, 207));
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText("x");
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.FolderEdit()->setText("/tmp");
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->clear();
    QVERIFY(!dialog.OkButton()->isEnabled());
    // The label beside the check box toggles it.
    QLabel* label = nullptr;
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
      if (l->text() == QStringLiteral("Включая вложенные папки")) label = l;
    }
    QVERIFY(label);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(dialog.IncludeSubfolders());
  }

  // A dropped file gives its folder and, while the name is empty, its own name.
  void DropOntoAddAlbumDialog() {
    QTemporaryDir dir;
    const QString file = MakePicture(dir.filePath("Sea/img.jpg"));
    ScriptedDialogs dialogs;
    AddAlbumDialog dialog(dialogs, WindowTheme{});
    // The path is looked at off the interface thread; the name is taken at once.
    dialog.TakeDroppedPath(file);
    QCOMPARE(dialog.AlbumName(), QStringLiteral("img.jpg"));
    QTRY_VERIFY(!dialog.CheckingPath());
    QCOMPARE(dialog.Folder(), dir.filePath("Sea"));
    dialog.TakeDroppedPath(dir.path());
    QTRY_VERIFY(!dialog.CheckingPath());
    QCOMPARE(dialog.Folder(), dir.path());
    QCOMPARE(dialog.AlbumName(), QStringLiteral("img.jpg"));
    dialog.TakeDroppedPath(dir.filePath("nothing-here"));
    QTRY_VERIFY(!dialog.CheckingPath());
    QCOMPARE(dialog.Folder(), dir.path());
    dialogs.folders = {dir.filePath("Sea")};
    dialog.NameEdit()->clear();
    dialog.ChooseFolder();
    QCOMPARE(dialog.Folder(), dir.filePath("Sea"));
    QCOMPARE(dialog.AlbumName(), QStringLiteral("Sea"));
  }

  void AddAlbumFromFolderOpensIt() {
    AlbumsProgram p;
    MakePicture(p.Path("Trip/1.jpg"));
    MakePicture(p.Path("Trip/1S/x.bmp"), "BMP");
    MakePicture(p.Path("Trip/2.jpg"));
    QFile(p.Path("Trip/d.txt")).open(QIODevice::WriteOnly);
    MakePicture(p.Path("Trip/日本.jpg"));
    p.Start();
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& add = static_cast<AddAlbumDialog&>(dialog);
      add.NameEdit()->setText("Поездка");
      add.FolderEdit()->setText(p.Path("Trip"));
      add.SubfoldersBox()->setChecked(true);
      return int(QDialog::Accepted);
    }};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    const auto albums = p.Albums();
    QCOMPARE(albums.size(), size_t{1});
    QCOMPARE(albums[0].AlbumName, std::string("Поездка"));
    const auto pictures = p.Pictures(1);
    QCOMPARE(pictures.size(), size_t{3});
    QCOMPARE(pictures[1].FileName, p.Path("Trip/1S/x.bmp").toStdString());
    // The file whose name cannot be stored is named in one message; the album opens at once.
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains("日本.jpg"));
    QCOMPARE(p.Window().findChild<QComboBox*>("ComboBoxEx2")->currentIndex(), 0);
    QCOMPARE(p.Sheet().CellCount(), 3);
  }

  // A first start shows the start page saying how to begin; a folder dropped on it opens the add-album
  // dialog with the folder filled in, and the new album takes the hint's place.
  void FirstStartSaysHowToBegin() {
    AlbumsProgram p;
    MakePicture(p.Path("Trip/1.jpg"));
    p.Start();
    auto* page = p.Window().findChild<StartPage*>("LMDPanelFill1");
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(page->Hint()->isVisible());
    QVERIFY(!page->AlbumList()->isVisible());
    auto* text = page->Hint()->findChild<QLabel*>("StartHintText");
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Альбомов пока нет. Нажмите «Добавить новый альбом» или перетащите "
                                          "сюда папку с картинками."));
    auto* picture = page->Hint()->findChild<QLabel*>("StartHintPicture");
    QVERIFY(picture && !picture->pixmap().isNull());
    QVERIFY(page->Hint()->geometry().intersects(page->rect()));

    QString folder_shown;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& add = static_cast<AddAlbumDialog&>(dialog);
      // The dropped path is looked at while the dialog is up.
      if (!QTest::qWaitFor([&add] { return !add.CheckingPath(); })) return int(QDialog::Rejected);
      folder_shown = add.Folder();
      return int(QDialog::Accepted);
    }};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(p.Path("Trip"))});
    const QPointF at = page->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    QCOMPARE(folder_shown, p.Path("Trip"));
    QCOMPARE(p.Albums().size(), size_t{1});
    QVERIFY(!page->Hint()->isVisible());
  }

  // A screen reader finds every control of the main window named and every label's text, on the
  // start page and with an album open.
  void MainWindowSpeaksToScreenReaders() {
    AlbumsProgram p;
    p.Albums({3});
    p.Start();
    QStringList problems = test::AccessibilityProblems(&p.Window());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    p.Window().Album().OpenAlbum(1);
    p.Session().SetSelectedIndex(1);
    problems = test::AccessibilityProblems(&p.Window());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  // What is dragged over the page without a local path is not taken.
  void StartPageRefusesDragsWithoutAPath() {
    AlbumsProgram p;
    p.Start();
    auto* page = p.Window().findChild<StartPage*>("LMDPanelFill1");
    QMimeData data;
    data.setText("a folder");
    data.setUrls({QUrl("https://example.org/pictures")});
    QDragEnterEvent enter(page->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    QVERIFY(!enter.isAccepted());
  }

  // An album name the database cannot hold is refused at OK with a message that names it; the
  // dialog stays open with the name and folder as typed, and OK takes the name once it is fixed.
  void UnstorableAlbumNameKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("emoji") << QStringLiteral("Море 😀") << QStringLiteral("😀");
    QTest::newRow("300 letters") << QString(300, QChar(u'ж')) << QStringLiteral("255");
  }
  void UnstorableAlbumNameKeepsTheDialogOpen() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    AlbumsProgram p;
    MakePicture(p.Path("Trip/1.jpg"));
    p.Start();
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& add = static_cast<AddAlbumDialog&>(dialog);
      add.NameEdit()->setText(name);
      add.FolderEdit()->setText(p.Path("Trip"));
      add.OkButton()->click();
      // Refused: still open, nothing cut, the message names the name.
      [&] {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(add.AlbumName(), name);
        QCOMPARE(add.Folder(), p.Path("Trip"));
        QCOMPARE(p.dialogs.shown.size(), 1);
        QVERIFY2(p.dialogs.shown[0].contains(name) && p.dialogs.shown[0].contains(problem),
                 qPrintable(p.dialogs.shown[0]));
      }();
      add.NameEdit()->setText(QStringLiteral("Море"));
      add.OkButton()->click();
      return dialog.result();
    }};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    QCOMPARE(p.dialogs.shown.size(), 1);
    const auto albums = p.Albums();
    QCOMPARE(albums.size(), size_t{1});
    QCOMPARE(albums[0].AlbumName, std::string("Море"));
  }

  // A phone's folder while only the classic formats are taken: the dialog counts what they leave
  // out, its button turns every format on (stored at once) and the album takes them all. Adding
  // another album of the same folder offers nothing more.
  void AddAlbumTurnsOnAllFormats() {
    AlbumsProgram p;
    MakePicture(p.Path("Phone/1.jpg"));
    MakePicture(p.Path("Phone/2.jpeg"));
    MakePicture(p.Path("Phone/3.png"), "PNG");
    p.Start();
    QStringList offered;
    const auto add_phone = [&](bool turn_on) {
      return [&p, &offered, turn_on](QDialog& dialog) {
        auto& add = static_cast<AddAlbumDialog&>(dialog);
        add.NameEdit()->setText(QStringLiteral("Телефон"));
        add.FolderEdit()->setText(p.Path("Phone"));
        const bool counted = QTest::qWaitFor([&add] { return !add.Counting(); }, 20000);
        offered << (!counted                                    ? QStringLiteral("not counted")
                    : add.AllFormatsButton()->isVisibleTo(&add) ? add.OtherFormatsLabel()->text()
                                                                : QString());
        if (turn_on) add.AllFormatsButton()->click();
        return int(QDialog::Accepted);
      };
    };
    p.dialogs.dialog_scripts = {add_phone(true)};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    QCOMPARE(OptionsFile(p.Path("PhotoOptions.ini").toStdString()).ReadText(kSettings, "AllFormats", ""),
             std::string("1"));
    QVERIFY(p.Running().Options().AllFormats);
    p.dialogs.dialog_scripts = {add_phone(false)};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    QCOMPARE(offered,
             QStringList({QStringLiteral("В папке есть снимки других форматов: JPEG 1, PNG 1."), QString()}));
    for (int key : {1, 2}) {
      const auto pictures = p.Pictures(key);
      QCOMPARE(pictures.size(), size_t{3});
      QCOMPARE(pictures[1].FileName, p.Path("Phone/2.jpeg").toStdString());
      QCOMPARE(pictures[2].FileName, p.Path("Phone/3.png").toStdString());
    }
  }

  // A name pasted with line breaks and tabs is stored on one line.
  void AlbumNameIsOneLine() {
    AlbumsProgram p;
    MakePicture(p.Path("Trip/1.jpg"));
    p.Start();
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& add = static_cast<AddAlbumDialog&>(dialog);
      add.NameEdit()->setText("Море\r\nГоры\tЛес");
      add.FolderEdit()->setText(p.Path("Trip"));
      add.OkButton()->click();
      return dialog.result();
    }};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    const auto albums = p.Albums();
    QCOMPARE(albums.size(), size_t{1});
    QCOMPARE(albums[0].AlbumName, std::string("Море  Горы Лес"));
  }

  // With StartOpen off, adding an album rebuilds the album list while another album stays open:
  // the selector goes on showing the open album.
  void AddedAlbumKeepsTheSelectorOnTheOpenAlbum() {
    AlbumsProgram p;
    p.WriteOptions("StartOpen=0\r\n");
    p.Albums({2, 1});
    MakePicture(p.Path("Trip/1.jpg"));
    p.Start().Album().OpenAlbum(2);
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& add = static_cast<AddAlbumDialog&>(dialog);
      add.NameEdit()->setText("Поездка");
      add.FolderEdit()->setText(p.Path("Trip"));
      return int(QDialog::Accepted);
    }};
    p.Window().findChild<QToolButton*>("SpeedButton1")->click();
    QCOMPARE(p.Albums().size(), size_t{3});
    auto* selector = p.Window().findChild<QComboBox*>("ComboBoxEx2");
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->currentIndex(), 1);
    QCOMPARE(selector->currentText(), QStringLiteral("Album 2"));
    QCOMPARE(p.Session().OpenAlbumKey(), 2);
    QCOMPARE(p.Sheet().CellCount(), 1);
  }

  void CancelledAddAlbumWritesNothing() {
    AlbumsProgram p;
    p.Start();
    p.Window().Album().AddAlbum();
    QVERIFY(!QFile::exists(p.Path("Photos.dat")));
  }

  // Three pictures added to an album shown with 5 cells in 4 columns.
  void AddPicturesContinuesTheGrid() {
    AlbumsProgram p;
    p.Albums({5});
    QFile ini(p.Path("PhotoOptions.ini"));
    ini.open(QIODevice::Append);
    ini.write("CountWidth=4\r\n");
    ini.close();
    p.Start().Album().OpenAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 5);
    p.dialogs.pictures = {{MakePicture(p.Path("new/a.jpg")), MakePicture(p.Path("new/b.jpg")),
                           MakePicture(p.Path("new/c.jpg"))}};
    p.Window().findChild<QToolButton*>("SpeedButton10")->click();
    // Once a worker has looked at the files.
    QTRY_COMPARE(p.Sheet().CellCount(), 8);
    const int pitch = p.Sheet().Cell(1).geometry.panel.left - p.Sheet().Cell(0).geometry.panel.left;
    for (int i = 5; i < 8; ++i) {
      QCOMPARE(p.Session().Pictures()[static_cast<size_t>(i)].PictureNumber, i + 1);
      QCOMPARE(p.Sheet().Cell(i).geometry.panel.top, p.Sheet().Cell(4).geometry.panel.top);
      QCOMPARE(p.Sheet().Cell(i).geometry.panel.left, (i - 4) * pitch + 2);
    }
    const auto pictures = p.Pictures(1);
    QCOMPARE(pictures.size(), size_t{8});
    QCOMPARE(pictures[7].FileName, p.Path("new/c.jpg").toStdString());
  }

  void DeleteAlbumAsksAndRenumbers() {
    AlbumsProgram p;
    p.Albums({1, 2, 3});
    p.Start().Album().OpenAlbum(2);
    p.dialogs.answers = {false};
    p.Window().findChild<QToolButton*>("SpeedButton4")->click();
    QCOMPARE(p.Albums().size(), size_t{3});
    p.dialogs.answers = {true};
    p.Window().findChild<QToolButton*>("SpeedButton4")->click();
    QCOMPARE(p.dialogs.shown.last(), QStringLiteral("Вы действительно хотите удалить этот альбом?"));
    const auto albums = p.Albums();
    QCOMPARE(albums.size(), size_t{2});
    QCOMPARE(albums[1].AlbumName, std::string("Album 3"));
    QCOMPARE(p.Pictures(2).size(), size_t{3});
    QCOMPARE(p.Sheet().CellCount(), 0);
    QVERIFY(!p.Session().AlbumShown());
    QVERIFY(p.Window().findChild<QWidget*>("LMDPanelFill1")->isVisible());
    QVERIFY(!p.Window().findChild<QWidget*>("Panel3")->isVisible());
    QVERIFY(!p.Window().findChild<QToolButton*>("SpeedButton4")->isEnabled());
    QCOMPARE(p.Window().findChild<QComboBox*>("ComboBoxEx2")->count(), 2);
  }

  void PictureMenuEnabling() {
    AlbumsProgram p;
    p.Albums({2}, 2);
    p.Start().Album().OpenAlbum(1);
    PictureMenu* menu = p.Window().Menu();
    auto item = [&](const char* name) { return menu->findChild<QAction*>(name); };
    QStringList captions;
    for (QAction* action : menu->actions()) captions << action->text();
    QCOMPARE(captions, (QStringList{"Выбрать звук", "Сделать обложкой", "Сделать фоном",
                                    "Отправить на Диск А", "Удалить из альбома", "Удалить файл", "Свойства",
                                    "", "Найти перемещённые картинки…"}));
    PrepareMenu(p);
    QVERIFY(!item("N1")->isEnabled() && !item("N2")->isEnabled() && !item("N3")->isEnabled());
    p.Window().Selection().PressCell(0, Qt::RightButton);
    PrepareMenu(p);
    QVERIFY(item("N1")->isEnabled() && item("N7")->isEnabled());
    p.Window().Selection().PressCell(1, Qt::RightButton);  // a GIF cannot become the background
    PrepareMenu(p);
    QVERIFY(!item("N7")->isEnabled());
  }

  // A right click opens the picture menu on the clicked cell, selected; when the pending captions
  // cannot be stored the cell is not selected and no menu opens, so that its commands never act
  // on the picture selected before.
  void PictureMenuOnlyOnTheClickedCell_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("stored") << "Пирс" << true;
    QTest::newRow("cannot be stored") << "Пирс 😀" << false;
  }
  void PictureMenuOnlyOnTheClickedCell() {
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    AlbumsProgram p;
    p.Albums({3});
    p.Start().Album().OpenAlbum(1);
    p.Window().Selection().SelectCell(0);
    p.Window().findChild<QLineEdit*>("Edit1")->setText(typed);
    const QPoint at = ToQRect(p.Sheet().Cell(2).geometry.panel).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, p.Sheet().mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&p.Sheet(), &press);
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, at, p.Sheet().mapToGlobal(at));
    QApplication::sendEvent(&p.Sheet(), &menu_event);
    QCOMPARE(p.Window().Menu()->isVisible(), opens);
    QCOMPARE(p.Session().SelectedIndex(), opens ? 2 : 0);
    p.Window().Menu()->hide();
  }

  // Removing picture 3 of 5 closes the gap: later cells show the next pictures.
  void RemovePictureClosesTheGap() {
    AlbumsProgram p;
    p.Albums({5, 4});
    p.Start().Album().OpenAlbum(1);
    p.Window().Selection().SelectCell(3);  // the edits hold picture 4's captions
    p.Window().Selection().PressCell(2, Qt::RightButton);
    p.Window().Menu()->findChild<QAction*>("N5")->trigger();
    QCOMPARE(p.Sheet().CellCount(), 4);
    QVERIFY(p.Sheet().PathOf(2).endsWith("k1_4.jpg"));
    QCOMPARE(p.Session().Pictures()[2].PictureNumber, 3);
    QCOMPARE(p.Session().Pictures()[3].PictureNumber, 4);
    QCOMPARE(p.Session().SelectedIndex(), -1);
    QVERIFY(QFile::exists(p.Path("k1_3.jpg")));
    QCOMPARE(p.Pictures(1).size(), size_t{4});
    QCOMPARE(p.Pictures(2).size(), size_t{4});
    // The pending edit of picture 4 goes to that picture, now number 3.
    p.Window().findChild<QLineEdit*>("Edit1")->setText("moved");
    QCOMPARE(p.Window().Captions()->StorePending(), CaptionsOutcome::kStored);
    QCOMPARE(p.Pictures(1)[2].Title, std::string("moved"));
    QCOMPARE(p.Pictures(1)[2].FileName, p.Path("k1_4.jpg").toStdString());
  }

  // The desktop's Trash of these tests is a folder of their own.
  void initTestCase() {
    QVERIFY(data_home_.isValid());
    qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
  }

  // "Удалить файл" moves the file to the Trash, where the user can take it back; where the file
  // system has no trash the question says the file goes for good, and so it does. No keeps it.
  void RemoveFileAsksFirst_data() {
    QTest::addColumn<bool>("trash");
    QTest::addColumn<bool>("yes");
    QTest::newRow("to the trash") << true << true;
    QTest::newRow("to the trash: no") << true << false;
    QTest::newRow("no trash: deleted for good") << false << true;
    QTest::newRow("no trash: no") << false << false;
  }
  void RemoveFileAsksFirst() {
    QFETCH(bool, trash);
    QFETCH(bool, yes);
    AlbumsProgram p;
    p.Albums({3});
    const QString file = p.Path("k1_3.jpg");
    if (trash && !HasTrash(file)) QSKIP("the test folder and the Trash lie on different file systems");
    p.Start().Album().OpenAlbum(1);
    if (!trash) p.Window().Album().Commands().SetTrashFinder([](const QString&) { return false; });
    const QString trashed = data_home_.filePath("Trash/files/k1_3.jpg");
    QFile::remove(trashed);
    p.Window().Selection().PressCell(2, Qt::RightButton);
    p.dialogs.answers = {yes};
    p.Window().Menu()->findChild<QAction*>("N1")->trigger();
    // The question names the file it acts on, and where it goes.
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].startsWith("Вы действительно хотите удалить этот файл?\n" + file + "\n"),
             qPrintable(p.dialogs.shown[0]));
    QVERIFY2(p.dialogs.shown[0].contains(trash ? QStringLiteral("будет перемещён в корзину")
                                               : QStringLiteral("будет удалён навсегда")),
             qPrintable(p.dialogs.shown[0]));
    QCOMPARE(QFile::exists(file), !yes);
    QCOMPARE(QFile::exists(trashed), trash && yes);
    if (trash && yes) QVERIFY(QFile::exists(data_home_.filePath("Trash/info/k1_3.jpg.trashinfo")));
    // Either way the picture leaves the album.
    QCOMPARE(p.Pictures(1).size(), size_t{2});
    QCOMPARE(p.Sheet().CellCount(), 2);
  }

  // A file that can go neither to the Trash nor away for good stays, with a message naming it and
  // why. The album no longer names it by then: the database is stored before the file goes, so that
  // a power cut in between never leaves an album naming a missing file.
  void FileThatCannotBeTrashedStays() {
    AlbumsProgram p;
    p.Albums({3});
    p.Start().Album().OpenAlbum(1);
    p.Window().Album().Commands().SetTrashFinder([](const QString&) { return true; });
    // A trash that cannot be made: its place is taken by a file.
    p.WriteFile("not a folder", "x");
    qputenv("XDG_DATA_HOME", p.Path("not a folder").toUtf8());
    p.Window().Selection().PressCell(1, Qt::RightButton);
    p.dialogs.answers = {true};
    p.Window().Menu()->findChild<QAction*>("N1")->trigger();
    qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
    QVERIFY2(p.dialogs.shown.last().startsWith(
                 QStringLiteral("Картинка убрана из альбома, но файл «%1» удалить не "
                                "удалось: ")
                     .arg(p.Path("k1_2.jpg"))),
             qPrintable(p.dialogs.shown.last()));
    QVERIFY(QFile::exists(p.Path("k1_2.jpg")));
    QCOMPARE(p.Pictures(1).size(), size_t{2});
    QCOMPARE(p.Sheet().CellCount(), 2);
  }

  // "Удалить файл" on a picture whose file has vanished since the album was opened says so,
  // naming the file, and the picture still leaves the album.
  void DeleteVanishedFileSaysSo() {
    AlbumsProgram p;
    p.Albums({3});
    p.Start().Album().OpenAlbum(1);
    QVERIFY(QFile::remove(p.Path("k1_2.jpg")));
    p.Window().Selection().PressCell(1, Qt::RightButton);
    p.dialogs.answers = {true};
    p.Window().Menu()->findChild<QAction*>("N1")->trigger();
    QCOMPARE(p.dialogs.shown.size(), 2);
    QVERIFY2(p.dialogs.shown[1].contains(p.Path("k1_2.jpg")), qPrintable(p.dialogs.shown[1]));
    QVERIFY(p.dialogs.shown[1].contains(QStringLiteral("не было")));
    QCOMPARE(p.Pictures(1).size(), size_t{2});
    QCOMPARE(p.Sheet().CellCount(), 2);
    QVERIFY(p.Sheet().PathOf(1).endsWith("k1_3.jpg"));
  }

  // A write-protected file is not deleted: the message, and nothing else changes.
  void WriteProtectedFileStays() {
    AlbumsProgram p;
    p.Albums({3});
    QFile::setPermissions(p.Path("k1_2.jpg"), QFile::ReadOwner | QFile::ReadGroup);
    p.Start().Album().OpenAlbum(1);
    p.Window().Selection().PressCell(1, Qt::RightButton);
    p.dialogs.answers = {true};
    p.Window().Menu()->findChild<QAction*>("N1")->trigger();
    QCOMPARE(p.dialogs.shown.last(), QStringLiteral("Не могу удалить файл с диска\n\rЕсли эта ошибка будет "
                                                    "повторяться в дальнейшем, обратитесь к разработчику"));
    QVERIFY(QFile::exists(p.Path("k1_2.jpg")));
    QCOMPARE(p.Pictures(1).size(), size_t{3});
    QCOMPARE(p.Sheet().CellCount(), 3);
  }

 private:
  QTemporaryDir data_home_;
};

}  // namespace kadrion

QTEST_MAIN(kadrion::CommandsTest)
#include "commands_test.moc"
