// The main window over pictures on a slow disk and on one that stops answering (a network disk
// that went away): the window keeps answering, other albums work, and the program ends.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "app/viewer_launcher.h"
#include "cover/cover_window.h"
#include "dialogs/add_album_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/start_page.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "support/heartbeat.h"
#include "support/posted_events.h"
#include "support/program_fixture.h"
#include "support/slow_disk.h"
#include "widgets/wait_off_thread.h"

namespace kadrion {
namespace {

constexpr int kDeadlineMs = 5000;
// A freeze of the window this long is a fault, whatever the machine's load (a busy machine can
// hold the thread a few hundred milliseconds; the file calls this guards against held it seconds).
constexpr int kLongestFreezeMs = 1000;

// Starts the program on an album of one picture on a good disk, opened, its picture selected;
// false when the window did not show.
[[nodiscard]] bool StartOnALocalPicture(TestProgram& p) {
  p.WriteOptions();
  p.WriteDatabase({TestProgram::Album(1, "Сеть")},
                  {TestProgram::Entry(1, 1, p.Picture(QStringLiteral("local/a.jpg"), {40, 30}))});
  p.Start();
  if (!QTest::qWaitForWindowExposed(&p.Window())) return false;
  p.Window().Album().OpenAlbum(1);
  p.Window().Selection().SelectCell(0);
  return true;
}

// Closes the program while the disk hangs, then lets the disk answer again: the program must end
// by the deadline, counted on `clock` from when the test began, without waiting for the disk.
void StopWhileTheDiskHangs(TestProgram& p, SlowDisk& disk, Watchdog& watchdog, const QElapsedTimer& clock) {
  p.Stop();
  const bool fired = watchdog.Fired();
  const qint64 took_ms = clock.elapsed();
  disk.Release();
  QVERIFY2(!fired, "closing the program waited for the disk");
  QVERIFY2(took_ms < kDeadlineMs, qPrintable(QString::number(took_ms)));
}

QProgressDialog* ScanWindow(TestProgram& p) {
  return p.Window().findChild<QProgressDialog*>(QStringLiteral("AddAlbumProgress"));
}

// Clicks "Добавить новый альбом" and answers its dialog with `folder` and sub-folders included.
void AddAlbumFrom(TestProgram& p, const QString& folder) {
  p.dialogs.dialog_scripts = {[folder](QDialog& dialog) {
    auto& add = static_cast<AddAlbumDialog&>(dialog);
    add.NameEdit()->setText(QStringLiteral("Сеть"));
    add.FolderEdit()->setText(folder);
    add.SubfoldersBox()->setChecked(true);
    return int(QDialog::Accepted);
  }};
  p.Window().findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
}

}  // namespace

class SlowDiskWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
  }

  // An album on a disk that stopped answering shows its cells at once; another album on a good
  // disk opens and shows its pictures meanwhile; the program ends without waiting for the disk.
  void HungDiskLeavesTheWindowWorking() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    std::optional<Watchdog> watchdog;  // made before the program, so that it also guards its end
    TestProgram p;
    std::vector<PhotoEntry> entries;
    for (int i = 0; i < 6; ++i) {
      const QString name = QStringLiteral("n%1.jpg").arg(i);
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::darkRed);
      QVERIFY(image.save(disk.Source() + QLatin1Char('/') + name, "JPG"));
      entries.push_back(TestProgram::Entry(1, i + 1, disk.Path(name)));
    }
    entries.push_back(TestProgram::Entry(2, 1, p.Picture(QStringLiteral("local/a.jpg"), {40, 30})));
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Сеть"), TestProgram::Album(2, "Дом")}, entries);
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));

    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY2(!watchdog->Fired(), "opening the album waited for the disk");
    QCOMPARE(p.Sheet().CellCount(), 6);

    auto* selector = p.Window().findChild<QComboBox*>(QStringLiteral("ComboBoxEx2"));
    QVERIFY(selector);
    selector->setCurrentIndex(1);
    p.Window().Album().OpenSelectedAlbum(1);
    QVERIFY2(!watchdog->Fired(), "switching albums waited for the disk");
    QCOMPARE(p.Session().OpenAlbumKey(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Sheet().Cell(0).thumbnail.isNull() || watchdog->Fired(), kDeadlineMs);
    QVERIFY2(!watchdog->Fired(), "the other album's picture waited for the disk");

    StopWhileTheDiskHangs(p, disk, *watchdog, clock);
  }

  // An album whose music, background or a picture's sound lies on a disk that stopped answering
  // opens with its cells, and selecting the picture, viewing the background or opening the viewer
  // waits for nothing; the program ends without waiting for the disk.
  void HungDiskHoldsNoSoundOrBackground_data() {
    QTest::addColumn<QString>("lying");  // which of the album's files lies on the hung disk
    QTest::addColumn<QString>("action");
    QTest::newRow("music") << "music"
                           << "open";
    QTest::newRow("background") << "background"
                                << "open";
    QTest::newRow("background viewed") << "background"
                                       << "view background";
    QTest::newRow("picture sound") << "sound"
                                   << "select";
    QTest::newRow("picture sound in the viewer") << "sound"
                                                 << "viewer";
  }
  void HungDiskHoldsNoSoundOrBackground() {
    QFETCH(QString, lying);
    QFETCH(QString, action);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    std::optional<Watchdog> watchdog;
    TestProgram p;
    QFile music(disk.Source() + QStringLiteral("/music.mp3"));
    QVERIFY(music.open(QIODevice::WriteOnly) && music.write("ID3") == 3);
    music.close();
    QFile sound(disk.Source() + QStringLiteral("/sound.wav"));
    QVERIFY(sound.open(QIODevice::WriteOnly) && sound.write("RIFF") == 4);
    sound.close();
    QImage background(60, 40, QImage::Format_RGB32);
    background.fill(Qt::darkGreen);
    QVERIFY(background.save(disk.Source() + QStringLiteral("/bg.jpg"), "JPG"));
    AlbumRecord album = TestProgram::Album(1, "Сеть");
    std::vector<PhotoEntry> entries{TestProgram::Entry(1, 1, p.Picture(QStringLiteral("a.jpg"), {40, 30})),
                                    TestProgram::Entry(1, 2, p.Picture(QStringLiteral("b.jpg"), {40, 30}))};
    if (lying == QLatin1String("music"))
      album.MusicFile = disk.Path(QStringLiteral("music.mp3")).toStdString();
    if (lying == QLatin1String("background"))
      album.BackgroundFile = disk.Path(QStringLiteral("bg.jpg")).toStdString();
    if (lying == QLatin1String("sound"))
      entries[0].SoundFile = disk.Path(QStringLiteral("sound.wav")).toStdString();
    p.WriteOptions();
    p.WriteDatabase({album}, entries);
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));

    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY2(!watchdog->Fired(), "opening the album waited for the disk");
    QCOMPARE(p.Sheet().CellCount(), 2);
    if (action == QLatin1String("select")) {
      p.Window().Selection().SelectCell(0);
    } else if (action == QLatin1String("viewer")) {
      ViewerWindow* viewer = p.Running().Viewers().OpenOnCell(1);
      QVERIFY(viewer);
      viewer->StepPrevious();  // to the picture with the sound
      QVERIFY(QueuedWorkDone());
      viewer->close();
    } else if (action == QLatin1String("view background")) {
      p.dialogs.dialog_scripts = {[](QDialog&) { return int(QDialog::Accepted); }};
      p.Window().findChild<QAction*>("MenuItem2")->trigger();
      // The window waits for the picture under the busy pointer.
      QVERIFY(QueuedWorkDone());
      QVERIFY2(!watchdog->Fired(), "viewing the background waited for the disk");
      QCOMPARE(p.dialogs.dialog_scripts.size(), 1);
    }
    QVERIFY2(!watchdog->Fired(), qPrintable(action + QStringLiteral(" waited for the disk")));
    // Nothing was played from the hung disk, and the window answers.
    QVERIFY(p.music.calls.filter(QStringLiteral("play")).isEmpty());
    QVERIFY(p.sounds.calls.filter(QStringLiteral("play")).isEmpty());
    QVERIFY(QueuedWorkDone());
    QVERIFY2(!watchdog->Fired(), "the window stopped answering");

    StopWhileTheDiskHangs(p, disk, *watchdog, clock);
  }

  // The user chooses new music (or a new sound for the selected picture) while the old file is still
  // being looked at on a disk that stopped answering: the new one plays, and the old look's answer,
  // when the disk comes back, plays nothing.
  void ChosenSoundWinsOverALateLook_data() {
    QTest::addColumn<bool>("music");
    QTest::newRow("album music") << true;
    QTest::newRow("picture sound") << false;
  }
  void ChosenSoundWinsOverALateLook() {
    QFETCH(bool, music);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QFile old_sound(disk.Source() + QStringLiteral("/old.wav"));
    QVERIFY(old_sound.open(QIODevice::WriteOnly) && old_sound.write("RIFF") == 4);
    old_sound.close();
    const QString old_file = disk.Path(QStringLiteral("old.wav"));
    TestProgram p;
    AlbumRecord album = TestProgram::Album(1, "Сеть");
    std::vector<PhotoEntry> entries{TestProgram::Entry(1, 1, p.Picture(QStringLiteral("a.jpg"), {40, 30}))};
    if (music) {
      album.MusicFile = old_file.toStdString();
    } else {
      entries[0].SoundFile = old_file.toStdString();
    }
    p.WriteOptions();
    p.WriteDatabase({album}, entries);
    p.WriteFile(QStringLiteral("new.wav"), "RIFF");
    const QString chosen = p.Path(QStringLiteral("new.wav"));
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));

    disk.Hang();
    p.Window().Album().OpenAlbum(1);
    if (!music) p.Window().Selection().SelectCell(0);
    QVERIFY(p.Window().Sound().Looking());
    RecordingPlayer& player = music ? p.music : p.sounds;
    p.dialogs.sound_choices = {chosen};
    if (music) {
      p.Window().Tools().Button("SpeedButton19")->click();
    } else {
      p.Window().Menu()->findChild<QAction*>("N2")->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(player.calls.endsWith(QStringLiteral("play")), kDeadlineMs);
    QVERIFY(player.calls.contains(QStringLiteral("file ") + chosen));

    disk.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!p.Window().Sound().Looking(), kDeadlineMs);
    QVERIFY(QueuedWorkDone());
    QVERIFY2(!player.calls.contains(QStringLiteral("file ") + old_file), qPrintable(player.calls.join(", ")));
    QCOMPARE(player.calls.last(), QStringLiteral("play"));
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // "Удалить файл" on a picture whose file lies on a disk that stopped answering: the window goes on
  // answering while the file's disk is waited for, says what it waits for, and once the disk answers
  // the file is gone (to the disk's Trash, or for good) and the picture has left the album.
  void DeleteFileOnAHungDisk_data() {
    QTest::addColumn<bool>("trash");
    QTest::newRow("to the trash") << true;
    QTest::newRow("deleted for good") << false;
  }
  void DeleteFileOnAHungDisk() {
    QFETCH(bool, trash);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(disk.Source() + QStringLiteral("/x.jpg"), "JPG"));
    std::optional<Watchdog> watchdog;
    TestProgram p;
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Сеть")},
                    {TestProgram::Entry(1, 1, p.Picture(QStringLiteral("a.jpg"), {40, 30})),
                     TestProgram::Entry(1, 2, disk.Path(QStringLiteral("x.jpg"))),
                     TestProgram::Entry(1, 3, p.Picture(QStringLiteral("b.jpg"), {40, 30}))});
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));
    p.Window().Album().OpenAlbum(1);
    QTRY_VERIFY(!p.Sheet().Cell(1).thumbnail.isNull());
    if (!trash) p.Window().Album().Commands().SetTrashFinder([](const QString&) { return false; });
    p.Window().Selection().SelectCell(1);
    p.dialogs.answers = {true};

    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    Heartbeat heartbeat;
    bool told = false;
    QTimer::singleShot(kQuietWaitMs + 300, [&] {
      const auto* busy = p.Window().findChild<QProgressDialog*>(QStringLiteral("WaitProgress"));
      told = busy != nullptr && busy->isVisible() && busy->labelText().contains(QStringLiteral("x.jpg"));
      disk.Release();
    });
    p.Window().Menu()->findChild<QAction*>("N1")->trigger();
    QVERIFY2(!watchdog->Fired(), "deleting the file held the interface thread on the disk");
    QVERIFY(told);
    QVERIFY2(heartbeat.LongestMs() < kLongestFreezeMs, qPrintable(QString::number(heartbeat.LongestMs())));
    QVERIFY(!QFile::exists(disk.Source() + QStringLiteral("/x.jpg")));
    QCOMPARE(p.Sheet().CellCount(), 2);
    QVERIFY(p.Sheet().PathOf(1).endsWith(QStringLiteral("b.jpg")));
    QCOMPARE(p.Session().Pictures()[1].PictureNumber, 2);
    QCOMPARE(p.dialogs.shown.size(), 1);  // the question only
  }

  // Pictures chosen to add from a disk that stopped answering: the window goes on answering while
  // they are looked at, and they join the album once the disk answers.
  void AddPicturesFromAHungDisk() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QStringList chosen;
    for (const char* name : {"x.jpg", "y.jpg"}) {
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
      QVERIFY(image.save(disk.Source() + QLatin1Char('/') + QLatin1String(name), "JPG"));
      chosen << disk.Path(QLatin1String(name));
    }
    std::optional<Watchdog> watchdog;
    TestProgram p;
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Дом")},
                    {TestProgram::Entry(1, 1, p.Picture(QStringLiteral("a.jpg"), {40, 30}))});
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));
    p.Window().Album().OpenAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 1);

    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    p.dialogs.pictures = {chosen};
    p.Window().Tools().Button("SpeedButton10")->click();
    QVERIFY(QueuedWorkDone());
    QVERIFY2(!watchdog->Fired(), "the chosen pictures were looked at on the interface thread");
    QCOMPARE(p.Sheet().CellCount(), 1);
    disk.Release();
    QTRY_COMPARE_WITH_TIMEOUT(p.Sheet().CellCount(), 3, kDeadlineMs);
    QVERIFY(!watchdog->Fired());
    QCOMPARE(p.Sheet().PathOf(2), chosen[1]);
  }

  // A folder or picture another copy of the program hands over may lie on a disk that stopped
  // answering: the window goes on answering while it is looked at, and the add-album dialog opens
  // with its folder once the disk answers.
  void HandedOverPathOnAHungDisk() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QVERIFY(QDir().mkpath(disk.Source() + QStringLiteral("/trip")));
    std::optional<Watchdog> watchdog;
    TestProgram p;
    p.WriteOptions();
    QStringList folders;
    p.dialogs.dialog_scripts = {RecordAddAlbumFolders(folders)};
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));
    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    p.Running().OpenRequested(disk.Path(QStringLiteral("trip/a.jpg")));
    QVERIFY(QueuedWorkDone());
    QVERIFY2(!watchdog->Fired(), "the handed-over path was looked at on the interface thread");
    QVERIFY(folders.isEmpty());
    disk.Release();
    QTRY_COMPARE_WITH_TIMEOUT(folders, QStringList{disk.Path(QStringLiteral("trip"))}, kDeadlineMs);
    QVERIFY(!watchdog->Fired());
  }

  // The start page lists albums whose covers lie on a disk that stopped answering at once, and
  // takes clicks: the cover of an album on a good disk comes, and the album opens and shows its
  // pictures, though those covers hold decode threads; the program ends without waiting for them.
  void StartPageOfCoversOnAHungDisk() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    std::optional<Watchdog> watchdog;
    TestProgram p;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    std::vector<AlbumRecord> albums{TestProgram::Album(1, "Дом")};
    std::vector<PhotoEntry> entries{
        TestProgram::Entry(1, 1, p.Picture(QStringLiteral("local/a.jpg"), {40, 30}))};
    for (int key = 2; key <= 4; ++key) {
      const QString name = QStringLiteral("c%1.jpg").arg(key);
      QVERIFY(image.save(disk.Source() + QLatin1Char('/') + name, "JPG"));
      AlbumRecord album = TestProgram::Album(key, "Сеть");
      // Every other album has its cover chosen, the others take their picture 1.
      if (key % 2 == 0) album.CoverFile = disk.Path(name).toStdString();
      albums.push_back(album);
      entries.push_back(TestProgram::Entry(key, 1, disk.Path(name)));
    }
    p.WriteOptions();
    p.WriteDatabase(albums, entries);
    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    p.Start();
    QVERIFY2(!watchdog->Fired(), "the start page waited for the disk");
    auto* page = p.Window().findChild<StartPage*>(QStringLiteral("LMDPanelFill1"));
    QVERIFY(page && page->AlbumList()->isVisible());
    // The good album's cover comes though the covers on the disk hold the decode threads.
    QTRY_VERIFY_WITH_TIMEOUT(page->CoverOf(0).has_value() || watchdog->Fired(), kDeadlineMs);
    QVERIFY2(!watchdog->Fired(), "the good album's cover waited for the disk");
    QCOMPARE(*page->CoverOf(0), p.Path(QStringLiteral("local/a.jpg")));
    QLabel* name = nullptr;
    for (QLabel* label : page->AlbumList()->findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("Дом")) name = label;
    }
    QVERIFY(name);
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(p.Session().OpenAlbumKey(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Sheet().Cell(0).thumbnail.isNull() || watchdog->Fired(), kDeadlineMs);
    QVERIFY2(!watchdog->Fired(), "the album's picture waited for the covers on the disk");
    StopWhileTheDiskHangs(p, disk, *watchdog, clock);
  }

  // Opening an album whose cover lies on a disk that stopped answering: the window goes on
  // answering, the cover window waits unseen for its picture, and the program ends in time.
  void CoverWindowOfAnAlbumOnAHungDisk() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    std::optional<Watchdog> watchdog;
    TestProgram p;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(disk.Source() + QStringLiteral("/cover.jpg"), "JPG"));
    AlbumRecord album = TestProgram::Album(1, "Сеть");
    album.CoverFile = disk.Path(QStringLiteral("cover.jpg")).toStdString();
    p.WriteOptions();
    p.WriteDatabase({album}, {TestProgram::Entry(1, 1, p.Picture(QStringLiteral("local/a.jpg"), {40, 30}))});
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));
    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    Heartbeat heartbeat;
    p.Window().Album().OpenAlbum(1);
    QVERIFY2(!watchdog->Fired(), "showing the cover waited for the disk");
    auto* cover = p.Window().findChild<CoverWindow*>();
    QVERIFY(cover);
    QVERIFY(!cover->isVisible());
    // The album's own picture, on a good disk, shows meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!p.Sheet().Cell(0).thumbnail.isNull() || watchdog->Fired(), kDeadlineMs);
    QVERIFY(!cover->Loaded());
    QVERIFY2(heartbeat.LongestMs() < kLongestFreezeMs, qPrintable(QString::number(heartbeat.LongestMs())));
    StopWhileTheDiskHangs(p, disk, *watchdog, clock);
  }

  // A cover with a valid thumbnail in the shared cache is shown from it at the next start: nothing
  // of the picture is read from its disk, not even its header, and nothing is decoded.
  void StartPageCoverFromTheThumbnailCache() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    TestProgram p;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(disk.Source() + QStringLiteral("/first.jpg"), "JPG"));
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Сеть")},
                    {TestProgram::Entry(1, 1, disk.Path(QStringLiteral("first.jpg")))});
    const auto cover_shown = [&p] {
      auto* page = p.Window().findChild<StartPage*>(QStringLiteral("LMDPanelFill1"));
      return page->CoverOf(0).has_value() && !page->CoverOf(0)->isEmpty();
    };
    p.Start();
    QTRY_VERIFY(cover_shown());
    QTRY_COMPARE(p.Running().Decoder().PendingCacheWrites(), 0);
    QVERIFY(p.Running().Decoder().DecodeCount() > 0);
    p.Stop();

    const qint64 bytes_before = disk.Counted().bytes_read;
    p.Start();
    QTRY_VERIFY(cover_shown());
    QCOMPARE(disk.Counted().bytes_read, bytes_before);
    QCOMPARE(p.Running().Decoder().DecodeCount(), 0);
    QVERIFY(p.Running().Decoder().CacheHitCount() > 0);
  }

  // The folder of a new album is scanned off the interface thread under a progress window that
  // counts what it found; the window answers throughout, and the album holds every picture.
  void AddAlbumScansOffTheInterfaceThread() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    constexpr int kFolders = 6;
    for (int f = 0; f < kFolders; ++f) {
      for (int i = 0; i < 2; ++i) {
        QVERIFY(QDir().mkpath(disk.Source() + QStringLiteral("/trip/%1").arg(f)));
        QFile file(disk.Source() + QStringLiteral("/trip/%1/p%2.jpg").arg(f).arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
      }
    }
    std::optional<Watchdog> watchdog;
    TestProgram p;
    // The new album is not opened: this is about the scan, the opening has a test of its own.
    p.WriteOptions("StartOpen=0\r\n");
    p.Start();
    disk.Hang();
    watchdog.emplace(disk, 6 * kDeadlineMs);  // only a guard: the scan runs at 50 ms an operation
    Heartbeat heartbeat;
    QStringList told;
    bool shown_while_hung = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      QProgressDialog* progress = ScanWindow(p);
      if (progress == nullptr || !progress->isVisible()) return;
      const QString text = progress->labelText();
      if (told.isEmpty() || told.last() != text) told.append(text);
      if (!shown_while_hung) {
        // The disk holds the scan: the window shows its progress and answers. Now let it go on, slowly.
        shown_while_hung = true;
        disk.SetDelay(50);
        disk.Release();
      }
    });
    look.start(10);
    AddAlbumFrom(p, disk.Path(QStringLiteral("trip")));
    look.stop();
    QVERIFY2(!watchdog->Fired(), "the scan never finished");
    QVERIFY(shown_while_hung);
    QVERIFY2(heartbeat.LongestMs() < kLongestFreezeMs, qPrintable(QString::number(heartbeat.LongestMs())));
    QVERIFY2(std::any_of(told.begin(), told.end(),
                         [](const QString& text) {
                           return text.contains(QStringLiteral("Найдено картинок: ")) &&
                                  !text.endsWith(QStringLiteral(": 0"));
                         }),
             qPrintable(told.join(" | ")));
    QCOMPARE(p.Pictures(1).size(), size_t{2 * kFolders});
    QVERIFY(ScanWindow(p) == nullptr);
  }

  // "Отмена" in the progress window ends the command at once, though the disk does not answer,
  // and nothing is stored.
  void AddAlbumScanCanBeStopped() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QVERIFY(QDir().mkpath(disk.Source() + QStringLiteral("/trip")));
    std::optional<Watchdog> watchdog;
    TestProgram p;
    p.WriteOptions();
    p.Start();
    disk.Hang();
    watchdog.emplace(disk, kDeadlineMs);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      QProgressDialog* progress = ScanWindow(p);
      if (progress == nullptr || !progress->isVisible()) return;
      if (auto* cancel = progress->findChild<QPushButton*>(); cancel != nullptr) cancel->click();
    });
    look.start(10);
    AddAlbumFrom(p, disk.Path(QStringLiteral("trip")));
    look.stop();
    QVERIFY2(!watchdog->Fired(), "stopping the scan waited for the disk");
    QVERIFY(p.Albums().empty());
    p.Stop();
    QVERIFY(!watchdog->Fired());
    disk.Release();
  }

  // Adding an album from a folder on the disk, while another album's pictures lie there too: the
  // folder is read, the album stored, the album list read again for the start page and the new album
  // opened with its pictures, and the interface thread asks the disk for nothing throughout.
  void AddAlbumLeavesTheDiskToWorkers() {
    SlowDisk disk(20);
    QVERIFY(disk.Mounted());
    TestProgram p;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(QDir().mkpath(disk.Source() + QStringLiteral("/trip")));
    for (const QString& name :
         {QStringLiteral("far.jpg"), QStringLiteral("trip/a.jpg"), QStringLiteral("trip/b.jpg")})
      QVERIFY(image.save(disk.Source() + QLatin1Char('/') + name, "JPG"));
    p.WriteOptions();
    AlbumRecord far = TestProgram::Album(1, "Сеть");
    far.CoverFile = disk.Path(QStringLiteral("gone.jpg")).toStdString();  // missing: picture 1 stands in
    p.WriteDatabase({far}, {TestProgram::Entry(1, 1, disk.Path(QStringLiteral("far.jpg")))});
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));

    disk.WatchThisThread();
    AddAlbumFrom(p, disk.Path(QStringLiteral("trip")));
    QCOMPARE(p.Session().OpenAlbumKey(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(p.Sheet().CellCount() == 2 && !p.Sheet().Cell(1).thumbnail.isNull(), 30'000);
    QCOMPARE(disk.Counted().watched_operations, 0);
    QCOMPARE(p.Pictures(2).size(), size_t{2});
  }

  // Choosing an album's music, a picture's sound or a cover from a disk where every operation takes
  // 50 ms leaves the disk to workers, the program's own players included: the file is looked at,
  // handed to the media system and found wanting, or its header read, off the interface thread,
  // and the failure is told naming the file.
  void ChoosingFromASlowDiskLeavesTheDiskToWorkers_data() {
    QTest::addColumn<QString>("command");  // the button or menu item that opens the chooser
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");  // a part of the message that ends the command
    QTest::newRow("album music") << "SpeedButton19"
                                 << "music.wav"
                                 << "Не удаётся воспроизвести";
    QTest::newRow("picture sound") << "N2"
                                   << "sound.wav"
                                   << "Не удаётся воспроизвести";
    QTest::newRow("cover") << "N13"
                           << "cover.jpg"
                           << "Обложка выбрана, но показать её нельзя";
  }
  void ChoosingFromASlowDiskLeavesTheDiskToWorkers() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, said);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    // Neither a picture nor a sound that can be played: a WAV header naming a codec no one knows
    // (0x9999), which the media system refuses once it has read the header.
    QFile file(disk.Source() + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray::fromHex("52494646240000005741564566"
                                           "6d7420100000009999010040"
                                           "1f0000803e00000200100064617461"
                                           "00000000")) == 44);
    file.close();
    TestProgram p;
    p.qt_players = true;
    QVERIFY(StartOnALocalPicture(p));
    const QString path = disk.Path(name);
    p.dialogs.sound_choices = {path};
    p.dialogs.picture_choices = {path};
    disk.SetDelay(50);
    disk.WatchThisThread();
    if (command.startsWith(QLatin1String("SpeedButton"))) {
      p.Window().Tools().Button(command.toLatin1())->click();
    } else if (command == QLatin1String("N2")) {
      p.Window().Menu()->findChild<QAction*>("N2")->trigger();
    } else {
      p.Window().findChild<QAction*>(command)->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!p.dialogs.shown.isEmpty(), 30'000);
    QVERIFY2(p.dialogs.shown[0].contains(said) && p.dialogs.shown[0].contains(path),
             qPrintable(p.dialogs.shown[0]));
    QCOMPARE(disk.Counted().watched_operations, 0);
  }

  // Choosing music or a sound on a slow disk leaves the window answering while the player reads
  // the file, and the program ends in time when the disk stops answering in the middle of it, with
  // the player's thread stuck there.
  void EndsWhileAPlayerIsStuckOnTheDisk_data() {
    QTest::addColumn<bool>("music");
    QTest::newRow("album music") << true;
    QTest::newRow("picture sound") << false;
  }
  void EndsWhileAPlayerIsStuckOnTheDisk() {
    QFETCH(bool, music);
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QFile file(disk.Source() + QStringLiteral("/noise.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray("just some words\n").repeated(64)) > 0);
    file.close();
    std::optional<Watchdog> watchdog;
    TestProgram p;
    p.qt_players = true;
    QVERIFY(StartOnALocalPicture(p));
    const QString path = disk.Path(QStringLiteral("noise.wav"));
    p.dialogs.sound_choices = {path};
    disk.SetDelay(50);
    watchdog.emplace(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    Heartbeat heartbeat;
    const auto stored = [&] {
      if (music) return FindAlbum(p.Path("Photos.dat").toStdString(), 1)->MusicFile == path.toStdString();
      return p.Stored(1, 1).SoundFile == path.toStdString();
    };
    if (music) {
      p.Window().Tools().Button("SpeedButton19")->click();
    } else {
      p.Window().Menu()->findChild<QAction*>("N2")->trigger();
    }
    // Once the choice is stored the player has the file; the disk hangs while it reads it.
    QTRY_VERIFY_WITH_TIMEOUT(stored() || watchdog->Fired(), kDeadlineMs);
    const qint64 before = disk.Counted().operations;
    QTRY_VERIFY_WITH_TIMEOUT(disk.Counted().operations > before + 2 || watchdog->Fired(), kDeadlineMs);
    disk.Hang();
    QVERIFY2(!watchdog->Fired(), "the command waited for the disk");
    QVERIFY2(heartbeat.LongestMs() < kLongestFreezeMs, qPrintable(QString::number(heartbeat.LongestMs())));
    QVERIFY(p.dialogs.shown.isEmpty());
    StopWhileTheDiskHangs(p, disk, *watchdog, clock);
  }

  // Opening an album on a disk where every operation takes 50 ms never freezes the window.
  void SlowDiskOpenKeepsAnswering() {
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    TestProgram p;
    std::vector<PhotoEntry> entries;
    constexpr int kPictures = 12;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    for (int i = 0; i < kPictures; ++i) {
      const QString name = QStringLiteral("s%1.jpg").arg(i);
      QVERIFY(image.save(disk.Source() + QLatin1Char('/') + name, "JPG"));
      entries.push_back(TestProgram::Entry(1, i + 1, disk.Path(name)));
    }
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "Медленно")}, entries);
    p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Window()));
    disk.SetDelay(50);
    disk.WatchThisThread();
    Heartbeat heartbeat;
    p.Window().Album().OpenAlbum(1);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Sheet().Decoding() && !p.Sheet().Cell(0).thumbnail.isNull(), 60'000);
    QVERIFY2(heartbeat.LongestMs() < kLongestFreezeMs, qPrintable(QString::number(heartbeat.LongestMs())));
    QCOMPARE(disk.Counted().watched_operations, 0);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SlowDiskWindowTest)
#include "slow_disk_window_test.moc"
