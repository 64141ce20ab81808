#include "mainwindow/attribute_commands.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/viewer_launcher.h"
#include "cover/cover_window.h"
#include "dialogs/background_window.h"
#include "dialogs/medium_chooser.h"
#include "dialogs/properties_window.h"
#include "dialogs/rename_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/start_page.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "mainwindow/window_commands.h"
#include "picture/fixtures.h"
#include "picture/pool_gate.h"
#include "session/album_session.h"
#include "support/program_fixture.h"
#include "widgets/textured_panel.h"

namespace kadrion {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// One album "Море" (key 1) of three pictures, the second a GIF, opened with a picture selected;
// a second album "Горы" after it.
class AttributesProgram : public TestProgram {
 public:
  explicit AttributesProgram(const QByteArray& options = {}) {
    WriteOptions(options);
    AlbumRecord sea = Album(1, "Море");
    sea.MusicFile = "/music/old.mp3";
    std::vector<PhotoEntry> entries{Entry(1, 1, Picture("1.jpg", {300, 200})),
                                    Entry(1, 2, Picture("2.gif", {8, 6}, "BMP")),
                                    Entry(1, 3, Picture("3.jpg", {200, 300})), Entry(2, 1, Picture("4.jpg"))};
    entries[0].SoundFile = "/sounds/old.wav";
    WriteDatabase({sea, Album(2, "Горы")}, entries);
  }

  MainWindow& Open(int selected = 0) {
    Start();
    Window().Album().OpenAlbum(1);
    // The pictures' files are looked at off the interface thread: the commands find them known.
    if (!WaitForCells()) QTest::qFail("the pictures' files were never looked at", __FILE__, __LINE__);
    Session().SetSelectedIndex(selected);
    return Window();
  }
  AlbumRecord Record(int key) const {
    return FindAlbum(Path("Photos.dat").toStdString(), key).value_or(AlbumRecord{});
  }
  QAction* MenuItem(const char* name) { return Window().Menus().Item(name); }
  QAction* PictureItem(const char* name) { return Window().Menu()->Item(name); }
  QToolButton* Button(const char* name) { return Window().Tools().Button(name); }
};

}  // namespace

class AttributeCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void RenameChangesTheStoreAndTheSelector_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << true;
    QTest::newRow("closed") << false;
  }
  void RenameChangesTheStoreAndTheSelector() {
    QFETCH(bool, accepted);
    AttributesProgram p;
    p.Open();
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& rename = static_cast<RenameDialog&>(dialog);
      rename.NameEdit()->setText(QStringLiteral("Тёплое море"));
      if (!accepted) return int(QDialog::Rejected);
      rename.OkButton()->click();
      return dialog.result();
    }};
    p.Button("SpeedButton3")->click();
    QComboBox* selector = p.Window().Tools().AlbumSelector();
    if (accepted) {
      QCOMPARE(p.Record(1).AlbumName, std::string("Тёплое море"));
      QCOMPARE(selector->itemText(0), QStringLiteral("Тёплое море"));
      QCOMPARE(selector->currentText(), QStringLiteral("Тёплое море"));
    } else {
      QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
      QCOMPARE(selector->itemText(0), QStringLiteral("Море"));
    }
    QCOMPARE(p.Record(2).AlbumName, std::string("Горы"));
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // A cover changed with the album open shows at once: on the start page and as the selector's icon.
  void CoverChangeShowsAtOnce() {
    AttributesProgram p;
    const QString red = p.Picture("red.jpg", {30, 20}, "JPG", QColor(220, 20, 20));
    p.Open(2);
    auto* start_page = p.Window().findChild<StartPage*>();
    const auto icon_colour = [&p] {
      return p.Window().Tools().AlbumSelector()->itemIcon(0).pixmap(15, 15).toImage().pixelColor(7, 7);
    };
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
             std::abs(a.blue() - b.blue()) < 40;
    };
    p.dialogs.picture_choices = {red};
    p.MenuItem("N13")->trigger();
    QTRY_COMPARE(start_page->CoverOf(0), std::optional<QString>(red));
    QTRY_VERIFY(near(icon_colour(), QColor(220, 20, 20)));
    p.PictureItem("N4")->trigger();
    QTRY_COMPARE(start_page->CoverOf(0), std::optional<QString>(p.Path("3.jpg")));
    QTRY_VERIFY(near(icon_colour(), QColor(40, 120, 200)));
    // Without a chosen cover, picture 1 is the cover.
    p.MenuItem("N15")->trigger();
    QTRY_COMPARE(start_page->CoverOf(0), std::optional<QString>(p.Path("1.jpg")));
  }

  // The cover menu: choose (cancelled changes nothing), make the selected picture the cover, remove.
  void CoverCommands() {
    AttributesProgram p;
    p.Open(2);
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    p.dialogs.picture_choices = {std::nullopt, p.Path("1.jpg")};
    p.MenuItem("N13")->trigger();
    QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
    p.MenuItem("N13")->trigger();
    QTRY_COMPARE(p.Record(1).CoverFile, p.Path("1.jpg").toStdString());
    p.PictureItem("N4")->trigger();
    QCOMPARE(p.Record(1).CoverFile, p.Path("3.jpg").toStdString());
    p.MenuItem("N15")->trigger();
    QCOMPARE(p.Record(1).CoverFile, std::string());
    QVERIFY(p.dialogs.shown.isEmpty());
    // A file that is no picture is kept as chosen, and said.
    WriteAll(p.Path("bad.jpg"), "not a picture");
    p.dialogs.picture_choices = {p.Path("bad.jpg")};
    p.MenuItem("N13")->trigger();
    QTRY_COMPARE(p.dialogs.shown.size(), 1);
    QCOMPARE(p.Record(1).CoverFile, p.Path("bad.jpg").toStdString());
    QVERIFY(p.dialogs.shown[0].contains(p.Path("bad.jpg")));
  }

  // A background chosen wider than the sheet shows at once scaled to its width; removing it gives
  // the sheet the start page's texture back.
  void ChosenBackgroundShowsAtOnce() {
    AttributesProgram p;
    p.Open();
    p.Window().resize(820, 600);
    const int sheet_width = p.Sheet().width();
    p.dialogs.picture_choices = {p.Picture("wide.jpg", {2000, 400})};
    p.MenuItem("MenuItem1")->trigger();
    QTRY_COMPARE(p.Record(1).BackgroundFile, p.Path("wide.jpg").toStdString());
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QCOMPARE(p.Window().Album().BackgroundBitmap().size(), QSize(2000, 400));
    // The nearest-neighbour scaler gives one column and one row more than asked.
    QCOMPARE(p.Sheet().Fill().width(), sheet_width + 1);
    QCOMPARE(p.Sheet().Fill().height(), qRound(400.0 * sheet_width / 2000) + 1);

    p.MenuItem("N16")->trigger();
    QCOMPARE(p.Record(1).BackgroundFile, std::string());
    QVERIFY(!p.Session().AlbumHasBackground());
    QVERIFY(p.Window().Album().BackgroundBitmap().isNull());
    QCOMPARE(p.Sheet().Fill(), p.Window().findChild<StartPage*>()->Fill());
  }

  // When the open album's record has gone from the store, a command that changes it says so once
  // and nothing changes on screen: no background laid or taken away, no music started or stopped.
  void MissingAlbumRecordChangesNothing_data() {
    QTest::addColumn<QString>("command");  // a toolbar button or a menu item
    QTest::addColumn<QString>("choice");   // what the chooser gives; empty: cancelled
    QTest::newRow("background chosen") << "MenuItem1"
                                       << "other.jpg";
    QTest::newRow("background removed") << "N16"
                                        << "";
    QTest::newRow("music chosen") << "SpeedButton19"
                                  << "new.wav";
    QTest::newRow("music taken away") << "SpeedButton19"
                                      << "";
    QTest::newRow("cover chosen") << "N13"
                                  << "not-a-picture.jpg";
  }
  void MissingAlbumRecordChangesNothing() {
    QFETCH(QString, command);
    QFETCH(QString, choice);
    AttributesProgram p;
    p.Open();
    p.dialogs.picture_choices = {p.Picture("bg.jpg", {40, 30})};
    p.MenuItem("MenuItem1")->trigger();
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QCOMPARE(p.Window().Album().BackgroundBitmap().size(), QSize(40, 30));
    // The store lost its albums behind the program's back: album 1 is no more.
    p.WriteDatabase({}, {});
    p.music.calls.clear();
    const QString chosen = choice.isEmpty() ? QString() : p.Path(choice);
    if (choice.endsWith(".jpg")) {
      if (command == QLatin1String("N13")) {
        p.WriteFile(choice, "not a picture");
      } else {
        p.Picture(choice);
      }
      p.dialogs.picture_choices = {chosen};
    } else {
      if (!choice.isEmpty()) p.WriteFile(choice, "RIFF");
      p.dialogs.sound_choices = {choice.isEmpty() ? std::nullopt : std::optional<QString>(chosen)};
    }
    if (command.startsWith("SpeedButton")) {
      p.Button(command.toLatin1().constData())->click();
    } else {
      p.MenuItem(command.toLatin1().constData())->trigger();
    }
    // A chosen file is looked at off the interface thread first: the message follows.
    QTRY_COMPARE(p.dialogs.shown, QStringList{p.Path("Photos.dat") +
                                              QStringLiteral(": альбома 1 в базе нет; ничего не изменено.")});
    QVERIFY(p.Session().AlbumHasBackground());
    QCOMPARE(p.Window().Album().BackgroundBitmap().size(), QSize(40, 30));
    QCOMPARE(p.music.calls, QStringList());
  }

  // "Сделать фоном" on a GIF stores its path and shows no picture; the menu item is off for a GIF.
  void GifBackgroundIsStoredButNotShown() {
    AttributesProgram p;
    p.Open(1);
    p.Window().Menu()->PrepareFor(1, p.Sheet().PathOf(1));
    QVERIFY(!p.PictureItem("N7")->isEnabled());
    p.Window().Attributes().SetBackground();
    QCOMPARE(p.Record(1).BackgroundFile, p.Path("2.gif").toStdString());
    // Once the file has been looked at off the interface thread.
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QVERIFY(p.Sheet().Fill().isNull());
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // The sound chooser: a chosen file is stored and played when the sound is on (what played before
  // stops either way); cancelling takes the sound (or the music) away and stops the player.
  void SoundAndMusic_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("sound_on");
    QTest::addColumn<bool>("plays");
    QTest::newRow("sound on") << QByteArray() << true << true;
    QTest::newRow("sound off") << QByteArray() << false << false;
    QTest::newRow("sounds only in the viewer") << QByteArray("SoundOnly=1\r\n") << true << false;
  }
  void SoundAndMusic() {
    QFETCH(QByteArray, options);
    QFETCH(bool, sound_on);
    QFETCH(bool, plays);
    AttributesProgram p(options);
    p.Open(0);
    p.Session().SetSoundOn(sound_on);
    const QString sound = p.Path("new.wav");
    WriteAll(sound, "RIFF");
    const QStringList played = plays ? RecordingPlayer::Played(sound) : QStringList{"close"};

    p.dialogs.sound_choices = {sound};
    p.PictureItem("N2")->trigger();
    QTRY_COMPARE(p.Stored(1, 1).SoundFile, sound.toStdString());
    QTRY_VERIFY(!p.Window().Sound().Looking());
    QCOMPARE(p.sounds.calls, played);
    p.sounds.calls.clear();
    p.PictureItem("N2")->trigger();  // cancelled
    QCOMPARE(p.Stored(1, 1).SoundFile, std::string());
    QCOMPARE(p.sounds.calls, QStringList{"close"});

    p.music.calls.clear();
    p.dialogs.sound_choices = {sound};
    p.Button("SpeedButton19")->click();
    QTRY_COMPARE(p.Record(1).MusicFile, sound.toStdString());
    QTRY_VERIFY(!p.Window().Sound().Looking());
    QCOMPARE(p.music.calls, played);
    p.music.calls.clear();
    p.Button("SpeedButton19")->click();  // cancelled
    QCOMPARE(p.Record(1).MusicFile, std::string());
    QCOMPARE(p.music.calls, QStringList{"close"});
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // A sound chosen for a picture plays when the viewer steps to the picture; the sound of the picture
  // left behind stops.
  void ViewerPlaysThePictureSound() {
    AttributesProgram p;
    p.Open(0);
    const QString sound = p.Path("wave.wav");
    WriteAll(sound, "RIFF");
    p.dialogs.sound_choices = {sound};
    p.PictureItem("N2")->trigger();
    QTRY_COMPARE(p.Stored(1, 1).SoundFile, sound.toStdString());
    p.sounds.calls.clear();
    ViewerWindow* viewer = p.Running().Viewers().OpenOnCell(1);
    QVERIFY(viewer);
    p.sounds.calls.clear();
    viewer->StepPrevious();
    QTRY_COMPARE(p.sounds.calls, QStringList{"close"} + RecordingPlayer::Played(sound));
    viewer->close();
  }

  // A path the database cannot hold is refused with its reason; nothing is written or played.
  void UnstorableSoundIsRefused() {
    AttributesProgram p;
    p.Open(0);
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    WriteAll(p.Path("песня 😀.wav"), "RIFF");
    p.dialogs.sound_choices = {p.Path("песня 😀.wav")};
    p.PictureItem("N2")->trigger();
    QTRY_COMPARE(p.dialogs.shown.size(), 1);
    QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
    QVERIFY(p.sounds.calls.isEmpty());
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("😀")), qPrintable(p.dialogs.shown[0]));
  }

  // A chosen file that cannot be read is named to the user and changes nothing: neither the stored
  // field (the old music and sound stay) nor the players. Only cancelling means "none".
  void UnreadableChoiceChangesNothing_data() {
    QTest::addColumn<QString>("command");  // the menu item or button that opens the chooser
    QTest::addColumn<QString>("file");     // what is chosen: gone, a folder or a FIFO
    QTest::newRow("music, gone") << "SpeedButton19"
                                 << "gone.mp3";
    QTest::newRow("music, folder") << "SpeedButton19"
                                   << "folder.mp3";
    QTest::newRow("music, fifo") << "SpeedButton19"
                                 << "fifo.mp3";
    QTest::newRow("picture sound, gone") << "N2"
                                         << "gone.wav";
    QTest::newRow("picture sound, fifo") << "N2"
                                         << "fifo.wav";
    QTest::newRow("cover, gone") << "N13"
                                 << "gone.jpg";
    QTest::newRow("background, fifo") << "MenuItem1"
                                      << "fifo.jpg";
  }
  void UnreadableChoiceChangesNothing() {
    QFETCH(QString, command);
    QFETCH(QString, file);
    AttributesProgram p;
    p.Open(0);
    const QString path = p.Path(file);
    if (file.startsWith("folder")) QVERIFY(QDir().mkpath(path));
    if (file.startsWith("fifo")) QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    p.music.calls.clear();
    p.sounds.calls.clear();
    p.dialogs.sound_choices = {path};
    p.dialogs.picture_choices = {path};
    if (command.startsWith("SpeedButton")) {
      p.Button(command.toLatin1())->click();
    } else if (command == "N2") {
      p.PictureItem("N2")->trigger();
    } else {
      p.MenuItem(command.toLatin1())->trigger();
    }
    QTRY_COMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].contains(path), qPrintable(p.dialogs.shown[0]));
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("не читается")), qPrintable(p.dialogs.shown[0]));
    QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
    QCOMPARE(p.Record(1).MusicFile, std::string("/music/old.mp3"));
    QCOMPARE(p.Stored(1, 1).SoundFile, std::string("/sounds/old.wav"));
    QCOMPARE(p.music.calls, QStringList());
    QCOMPARE(p.sounds.calls, QStringList());
  }

  // The copy is made off the interface thread under the busy pointer, and its end is said, naming
  // where the picture went.
  void SendToDriveA_data() {
    QTest::addColumn<bool>("there_before");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("copied");
    QTest::newRow("new file") << false << QList<bool>{} << true;
    QTest::newRow("replace: yes") << true << QList<bool>{true} << true;
    QTest::newRow("replace: no") << true << QList<bool>{false} << false;
  }
  void SendToDriveA() {
    QFETCH(bool, there_before);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, copied);
    AttributesProgram p;
    p.Open(0);
    QTemporaryDir medium;
    // The media are listed only once the busy pointer has been seen: a worker done before the
    // command returns would take the pointer away again at once.
    const auto looked = std::make_shared<QSemaphore>();
    const auto let_go = qScopeGuard([looked] { looked->release(); });
    p.Window().Commands().SetMediumFinder([path = medium.path(), looked] {
      looked->acquire();
      return std::vector<QString>{path};
    });
    const QString target = medium.filePath("1.jpg");
    if (there_before) WriteAll(target, "old");
    p.dialogs.answers = answers;
    p.PictureItem("N3")->trigger();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    looked->release();
    QStringList said;
    if (there_before) said << "Заменить существующий файл?";
    if (copied) said << QStringLiteral("Картинка скопирована: «%1».").arg(target);
    QTRY_COMPARE(p.dialogs.shown, said);
    if (!copied) QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY(!QApplication::overrideCursor());
    QCOMPARE(ReadAll(target), copied ? ReadAll(p.Path("1.jpg")) : QByteArray("old"));
    QCOMPARE(QDir(medium.path()).entryList(QDir::Files), QStringList{"1.jpg"});
  }

  // With several media in, the user picks one in a small list; cancelling it copies nothing.
  void SendToDriveAPicksAmongSeveral_data() {
    QTest::addColumn<int>("pick");  // -1: cancelled
    QTest::newRow("the second") << 1;
    QTest::newRow("cancelled") << -1;
  }
  void SendToDriveAPicksAmongSeveral() {
    QFETCH(int, pick);
    AttributesProgram p;
    p.Open(0);
    QTemporaryDir first;
    QTemporaryDir second;
    p.Window().Commands().SetMediumFinder([a = first.path(), b = second.path()] {
      return std::vector<QString>{a, b};
    });
    QStringList listed;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& chooser = dynamic_cast<MediumChooser&>(dialog);
      for (int i = 0; i < chooser.List()->count(); ++i) listed << chooser.List()->item(i)->text();
      if (pick < 0) return int(QDialog::Rejected);
      chooser.List()->setCurrentRow(pick);
      return int(QDialog::Accepted);
    }};
    p.PictureItem("N3")->trigger();
    QTRY_VERIFY(p.dialogs.dialog_scripts.isEmpty());
    QCOMPARE(listed.size(), 2);
    QVERIFY2(listed[0].contains(first.path()) && listed[1].contains(second.path()),
             qPrintable(listed.join('|')));
    if (pick < 0) {
      QVERIFY(!QApplication::overrideCursor());
      QVERIFY(p.dialogs.shown.isEmpty());
    } else {
      QTRY_COMPARE(p.dialogs.shown,
                   QStringList{QStringLiteral("Картинка скопирована: «%1».").arg(second.filePath("1.jpg"))});
    }
    QCOMPARE(QFile::exists(second.filePath("1.jpg")), pick == 1);
    QVERIFY(QDir(first.path()).entryList(QDir::Files).isEmpty());
  }

  // No medium, or a copy that fails, is said: a silent failure would pass for a copy made.
  void SendToDriveAFailuresAreSaid() {
    AttributesProgram p;
    p.Open(0);
    p.Window().Commands().SetMediumFinder([] { return std::vector<QString>(); });
    p.PictureItem("N3")->trigger();
    QTRY_COMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains(QStringLiteral("Съёмный диск не найден")));
    p.Window().Commands().SetMediumFinder(
        [path = p.Path("no such medium")] { return std::vector<QString>{path}; });
    p.PictureItem("N3")->trigger();
    QTRY_COMPARE(p.dialogs.shown.size(), 2);
    QVERIFY(p.dialogs.shown[1].contains(QStringLiteral("не скопирована")));
    QVERIFY(p.dialogs.shown[1].contains(p.Path("no such medium")));
    QTRY_VERIFY(!QApplication::overrideCursor());
  }

  void PropertiesOfTheSelectedPicture() {
    AttributesProgram p;
    p.Open(0);
    p.PictureItem("N6")->trigger();
    auto* window = p.Window().findChild<PropertiesWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("1.jpg"));
    QCOMPARE(window->DimensionsLabel()->text(), QStringLiteral("Размеры: 300 X 200"));
    const qint64 bytes = QFileInfo(p.Path("1.jpg")).size();
    QCOMPARE(window->SizeLabel()->text(),
             QStringLiteral("Размер: %1 Кб   (%2)").arg(bytes / 1024).arg(bytes));
    QCOMPARE(window->PictureLabel()->size(), QSize(100, 67));
    QTRY_COMPARE(window->PictureLabel()->pixmap().size(), QSize(100, 67));
    window->close();
  }

  // The properties asked before the sheet has looked at the file (a slow disk): the file is looked at
  // off the interface thread and the window opens with its real size and bytes, never "-1 X -1".
  void PropertiesBeforeTheSheetLookedAtTheFile() {
    AttributesProgram p;
    p.Start();
    PoolGate gate(p.Running().Decoder());
    p.Window().Album().OpenAlbum(1);
    p.Session().SetSelectedIndex(0);
    QVERIFY(p.Session().PictureAt(0) && !p.Session().PictureAt(0)->facts);
    p.PictureItem("N6")->trigger();
    QVERIFY(QApplication::overrideCursor());
    QTRY_VERIFY(p.Window().findChild<PropertiesWindow*>());
    auto* window = p.Window().findChild<PropertiesWindow*>();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window->DimensionsLabel()->text(), QStringLiteral("Размеры: 300 X 200"));
    const qint64 bytes = QFileInfo(p.Path("1.jpg")).size();
    QCOMPARE(window->SizeLabel()->text(),
             QStringLiteral("Размер: %1 Кб   (%2)").arg(bytes / 1024).arg(bytes));
    gate.Open();
    QTRY_COMPARE(window->PictureLabel()->pixmap().size(), QSize(100, 67));
    window->close();
  }

  // "Просмотреть" shows the cover without holding the main window; it closes after the time is up.
  void ViewCoverLeavesTheWindowInUse() {
    AttributesProgram p;
    p.Open(0);
    QTRY_VERIFY(p.Window().findChild<CoverWindow*>() == nullptr);
    p.MenuItem("N14")->trigger();
    auto* cover = p.Window().findChild<CoverWindow*>();
    QVERIFY(cover);
    QVERIFY(!p.Session().CoverMayClose());
    // Back at once: the main window takes commands while the cover shows.
    p.Session().SetSelectedIndex(2);
    QCOMPARE(p.Session().SelectedIndex(), 2);
    p.Window().Commands().EndCoverView();
    QVERIFY(p.Session().CoverMayClose());
    cover->CoverTick();
    cover->CoverTick();
    QTRY_VERIFY(p.Window().findChild<CoverWindow*>() == nullptr);
  }

  // "Просмотреть" of the background: the picture is decoded at the size the window shows it, off
  // the interface thread, with the busy pointer meanwhile; the window opens when it is ready.
  void ViewBackground_data() {
    QTest::addColumn<QSize>("background");  // invalid: none chosen
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("none") << QSize() << QSize(542, 364) << QSize();
    QTest::newRow("twice as wide") << QSize(1084, 400) << QSize(542, 200) << QSize(542, 200);
    QTest::newRow("ten times as wide") << QSize(5420, 1000) << QSize(542, 100) << QSize(542, 100);
  }
  void ViewBackground() {
    QFETCH(QSize, background);
    QFETCH(QSize, window);
    QFETCH(QSize, shown);
    AttributesProgram p;
    p.Open(0);
    if (background.isValid()) {
      p.dialogs.picture_choices = {p.Picture("bg.jpg", background)};
      p.MenuItem("MenuItem1")->trigger();
      QTRY_VERIFY(p.Session().AlbumHasBackground());
    }
    QSize window_size;
    QSize picture_size;
    bool label_covered = false;
    bool busy_while_shown = true;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& view = dynamic_cast<BackgroundWindow&>(dialog);
      window_size = view.size();
      picture_size = view.PictureControl()->pixmap().size();
      label_covered = !view.PictureControl()->isHidden();
      busy_while_shown = QApplication::overrideCursor() != nullptr;
      return int(QDialog::Accepted);
    }};
    {
      PoolGate gate(p.Running().Decoder());
      p.MenuItem("MenuItem2")->trigger();
      if (background.isValid()) {
        // Nothing was decoded on this thread: the window waits for the picture, under a busy pointer.
        QCOMPARE(p.dialogs.dialog_scripts.size(), 1);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      }
    }
    QTRY_VERIFY(p.dialogs.dialog_scripts.isEmpty());
    QCOMPARE(window_size, window);
    QCOMPARE(picture_size, shown.isValid() ? shown : QSize(0, 0));
    QCOMPARE(label_covered, background.isValid());
    QVERIFY(!busy_while_shown);
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // A background whose file is not there (gone, or a folder of that name) is as good as none: the
  // album shows the plain sheet and "Просмотреть" an empty window, with no message. One that cannot
  // be decoded is named, when the album opens and when the background is viewed.
  void BackgroundFileNotThere_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("told");
    QTest::newRow("gone") << "gone.jpg" << false;
    QTest::newRow("a folder") << "folder.jpg" << false;
    QTest::newRow("damaged") << "bad.jpg" << true;
  }
  void BackgroundFileNotThere() {
    QFETCH(QString, name);
    QFETCH(bool, told);
    AttributesProgram p;
    if (name == QLatin1String("folder.jpg")) QVERIFY(QDir().mkpath(p.Path(name)));
    if (name == QLatin1String("bad.jpg")) p.WriteFile(name, QByteArray(400, 'x'));
    p.WriteDatabase({TestProgram::Album(1, "Море", p.Path(name))},
                    {TestProgram::Entry(1, 1, p.Picture("1.jpg", {300, 200}))});
    p.Start();
    auto* area = p.Window().findChild<SheetArea*>();
    QVERIFY(area);
    QSignalSpy laid(area, &SheetArea::BackgroundLoaded);
    p.Window().Album().OpenAlbum(1);
    QTRY_COMPARE(laid.count(), 1);
    QVERIFY(laid[0][0].value<QImage>().isNull());
    QCOMPARE(p.dialogs.shown.size(), told ? 1 : 0);
    if (told) QVERIFY2(p.dialogs.shown[0].contains(p.Path(name)), qPrintable(p.dialogs.shown[0]));
    QVERIFY(!p.Session().AlbumHasBackground());
    QCOMPARE(p.Sheet().Fill(), p.Window().findChild<TexturedPanel*>("LMDPanelFill1")->Fill());

    p.dialogs.shown.clear();
    bool empty = false;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      empty = dynamic_cast<BackgroundWindow&>(dialog).PictureControl()->isHidden();
      return int(QDialog::Accepted);
    }};
    p.MenuItem("MenuItem2")->trigger();
    QTRY_VERIFY(p.dialogs.dialog_scripts.isEmpty());
    QVERIFY(empty);
    QCOMPARE(p.dialogs.shown.size(), told ? 1 : 0);
  }

  // The properties of an animated GIF play the animation from the bytes its cell plays: the file is
  // not read on the interface thread (here it is gone since the cell read it).
  void PropertiesPlayTheCellsAnimation() {
    TestProgram p;
    p.WriteOptions();
    const test::GifFrame red{std::vector<unsigned char>(16 * 12, 0)};
    const test::GifFrame blue{std::vector<unsigned char>(16 * 12, 1)};
    p.WriteFile(QStringLiteral("anim.gif"), test::EncodeGif(16, 12, {red, blue}));
    p.WriteDatabase({TestProgram::Album(1, "A")}, {TestProgram::Entry(1, 1, p.Path("anim.gif"))});
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QTRY_VERIFY(p.Sheet().CellCount() == 1 && p.Sheet().Cell(0).movie != nullptr);
    QVERIFY(QFile::remove(p.Path("anim.gif")));
    p.Session().SetSelectedIndex(0);
    p.Window().Menu()->Item("N6")->trigger();
    auto* window = p.Window().findChild<PropertiesWindow*>();
    QVERIFY(window);
    QCOMPARE(window->PictureLabel()->objectName(), QStringLiteral("Animate1"));
    QMovie* movie = window->PictureLabel()->movie();
    QVERIFY(movie != nullptr);
    QVERIFY(movie->isValid());
    QTRY_VERIFY(movie->frameCount() == 2 || movie->currentFrameNumber() > 0);
    window->close();
  }

  // The properties of a picture whose thumbnail the memory budget let go: the window opens at once
  // and its picture follows, decoded at the 100 pixels shown off the interface thread.
  void PropertiesDecodeOffTheInterfaceThread() {
    AttributesProgram p;
    p.Open(0);
    PoolGate gate(p.Running().Decoder());
    p.Running().Decoder().ForgetPictures();
    QTRY_VERIFY(p.Sheet().CellImage(0).isNull());
    p.PictureItem("N6")->trigger();
    auto* window = p.Window().findChild<PropertiesWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->PictureLabel()->pixmap().isNull());
    gate.Open();
    QTRY_COMPARE(window->PictureLabel()->pixmap().size(), QSize(100, 67));
    window->close();
  }

  // While the album's background is decoded and scaled to the sheet the pointer is busy; it is back
  // once the background is laid.
  void BackgroundShowsTheBusyPointer() {
    AttributesProgram p;
    p.Open(0);
    const QString wide = p.Picture("wide.jpg", {3000, 600});
    QVERIFY(!QApplication::overrideCursor());
    {
      PoolGate gate(p.Running().Decoder());
      p.Window().Album().LayBackground(wide.toStdString());
      QVERIFY(QApplication::overrideCursor());
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QTRY_VERIFY(p.Session().AlbumHasBackground());
    QVERIFY(!QApplication::overrideCursor());
  }

  // The cover and background menus open below the toolbar at their button's left edge.
  void MenusOpenUnderTheirButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu");
    QTest::newRow("cover") << "SpeedButton7"
                           << "PopupMenu3";
    QTest::newRow("background") << "SpeedButton12"
                                << "PopupMenu4";
  }
  void MenusOpenUnderTheirButtons() {
    QFETCH(QString, button);
    QFETCH(QString, menu);
    AttributesProgram p;
    p.Open(0);
    QToolButton* pressed = p.Button(button.toLatin1().constData());
    pressed->click();
    auto* opened = p.Window().findChild<QMenu*>(menu);
    QVERIFY(opened);
    QTRY_VERIFY(opened->isVisible());
    const QPoint expected = p.Window().mapToGlobal(QPoint(pressed->x(), p.Window().Tools().height()));
    QCOMPARE(opened->pos(), expected);
    opened->close();
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::AttributeCommandsTest)
#include "attribute_commands_test.moc"
