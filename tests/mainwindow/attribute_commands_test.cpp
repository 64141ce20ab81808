#include "mainwindow/attribute_commands.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/viewer_launcher.h"
#include "cover/cover_window.h"
#include "dialogs/background_window.h"
#include "dialogs/properties_window.h"
#include "dialogs/rename_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/start_page.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "mainwindow/window_commands.h"
#include "session/album_session.h"
#include "support/program_fixture.h"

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

  // The cover menu: choose (cancelled changes nothing), make the selected picture the cover, remove.
  void CoverCommands() {
    AttributesProgram p;
    p.Open(2);
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    p.dialogs.picture_choices = {std::nullopt, p.Path("1.jpg")};
    p.MenuItem("N13")->trigger();
    QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
    p.MenuItem("N13")->trigger();
    QCOMPARE(p.Record(1).CoverFile, p.Path("1.jpg").toStdString());
    p.PictureItem("N4")->trigger();
    QCOMPARE(p.Record(1).CoverFile, p.Path("3.jpg").toStdString());
    p.MenuItem("N15")->trigger();
    QCOMPARE(p.Record(1).CoverFile, std::string());
    QVERIFY(p.dialogs.shown.isEmpty());
    // A file that is no picture is kept as chosen, and said.
    WriteAll(p.Path("bad.jpg"), "not a picture");
    p.dialogs.picture_choices = {p.Path("bad.jpg")};
    p.MenuItem("N13")->trigger();
    QCOMPARE(p.Record(1).CoverFile, p.Path("bad.jpg").toStdString());
    QCOMPARE(p.dialogs.shown.size(), 1);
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
    QCOMPARE(p.Record(1).BackgroundFile, p.Path("wide.jpg").toStdString());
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
      p.dialogs.sound_choices = {choice.isEmpty() ? std::nullopt : std::optional<QString>(chosen)};
    }
    if (command.startsWith("SpeedButton")) {
      p.Button(command.toLatin1().constData())->click();
    } else {
      p.MenuItem(command.toLatin1().constData())->trigger();
    }
    QCOMPARE(p.dialogs.shown, QStringList{p.Path("Photos.dat") +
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
    QVERIFY(p.Session().AlbumHasBackground());
    QVERIFY(p.Sheet().Fill().isNull());
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // The sound chooser: a chosen file is stored and played when the sound is on; cancelling takes
  // the sound (or the music) away and stops the player.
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
    const QStringList played = plays ? RecordingPlayer::Played(sound) : QStringList{};

    p.dialogs.sound_choices = {sound};
    p.PictureItem("N2")->trigger();
    QCOMPARE(p.Stored(1, 1).SoundFile, sound.toStdString());
    QCOMPARE(p.sounds.calls, played);
    p.sounds.calls.clear();
    p.PictureItem("N2")->trigger();  // cancelled
    QCOMPARE(p.Stored(1, 1).SoundFile, std::string());
    QCOMPARE(p.sounds.calls, QStringList{"close"});

    p.music.calls.clear();
    p.dialogs.sound_choices = {sound};
    p.Button("SpeedButton19")->click();
    QCOMPARE(p.Record(1).MusicFile, sound.toStdString());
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
    p.sounds.calls.clear();
    ViewerWindow* viewer = p.Running().Viewers().OpenOnCell(1);
    QVERIFY(viewer);
    p.sounds.calls.clear();
    viewer->StepPrevious();
    QCOMPARE(p.sounds.calls, QStringList{"close"} + RecordingPlayer::Played(sound));
    viewer->close();
  }

  // A path the database cannot hold is refused with its reason; nothing is written or played.
  void UnstorableSoundIsRefused() {
    AttributesProgram p;
    p.Open(0);
    const QByteArray before = ReadAll(p.Path("Photos.dat"));
    p.dialogs.sound_choices = {p.Path("песня 😀.wav")};
    p.PictureItem("N2")->trigger();
    QCOMPARE(ReadAll(p.Path("Photos.dat")), before);
    QVERIFY(p.sounds.calls.isEmpty());
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("😀")), qPrintable(p.dialogs.shown[0]));
  }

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
    p.Window().Commands().SetMediumFinder([&] { return std::optional<QString>(medium.path()); });
    const QString target = medium.filePath("1.jpg");
    if (there_before) WriteAll(target, "old");
    p.dialogs.answers = answers;
    p.PictureItem("N3")->trigger();
    QCOMPARE(p.dialogs.shown, there_before ? QStringList{"Заменить существующий файл?"} : QStringList{});
    QCOMPARE(ReadAll(target), copied ? ReadAll(p.Path("1.jpg")) : QByteArray("old"));
    QCOMPARE(QDir(medium.path()).entryList(QDir::Files), QStringList{"1.jpg"});
  }

  // No medium, or a copy that fails, is said: a silent failure would pass for a copy made.
  void SendToDriveAFailuresAreSaid() {
    AttributesProgram p;
    p.Open(0);
    p.Window().Commands().SetMediumFinder([] { return std::optional<QString>(); });
    p.PictureItem("N3")->trigger();
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains(QStringLiteral("Съёмный диск не найден")));
    p.Window().Commands().SetMediumFinder([&] { return std::optional<QString>(p.Path("no such medium")); });
    p.PictureItem("N3")->trigger();
    QCOMPARE(p.dialogs.shown.size(), 2);
    QVERIFY(p.dialogs.shown[1].contains(QStringLiteral("не скопирована")));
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
    QCOMPARE(window->PictureLabel()->pixmap().size(), QSize(100, 67));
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

  void ViewBackground_data() {
    QTest::addColumn<bool>("has_background");
    QTest::newRow("none") << false;
    QTest::newRow("chosen") << true;
  }
  void ViewBackground() {
    QFETCH(bool, has_background);
    AttributesProgram p;
    p.Open(0);
    if (has_background) {
      p.dialogs.picture_choices = {p.Picture("bg.jpg", {1084, 400})};
      p.MenuItem("MenuItem1")->trigger();
    }
    QSize shown;
    bool label_covered = false;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& window = dynamic_cast<BackgroundWindow&>(dialog);
      shown = window.size();
      label_covered = !window.PictureControl()->isHidden();
      return int(QDialog::Accepted);
    }};
    p.MenuItem("MenuItem2")->trigger();
    QCOMPARE(shown, has_background ? QSize(542, 200) : QSize(542, 364));
    QCOMPARE(label_covered, has_background);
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
