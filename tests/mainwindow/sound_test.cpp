#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/viewer_launcher.h"
#include "dialogs/settings_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/main_window.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/album_session.h"
#include "support/program_fixture.h"

namespace kadrion {
namespace {

// Album "Море" (key 1) with music, its first picture with a sound and its second without; album
// "Горы" (key 2) whose music file is gone.
class SoundProgram : public TestProgram {
 public:
  explicit SoundProgram(const QByteArray& options = {}) {
    WriteOptions(options);
    WriteFile("music.mp3", "ID3");
    WriteFile("sound.wav", "RIFF");
    AlbumRecord sea = Album(1, "Море");
    sea.MusicFile = Music().toStdString();
    AlbumRecord hills = Album(2, "Горы");
    hills.MusicFile = Path("gone.mp3").toStdString();
    std::vector<PhotoEntry> entries{Entry(1, 1, Picture("1.jpg")), Entry(1, 2, Picture("2.jpg")),
                                    Entry(2, 1, Picture("3.jpg"))};
    entries[0].SoundFile = Sound().toStdString();
    WriteDatabase({sea, hills}, entries);
  }
  QString Music() const { return Path("music.mp3"); }
  QString Sound() const { return Path("sound.wav"); }
  QToolButton* SoundButton() { return Window().Tools().SoundButton(); }
  QString SoundLabel() { return Window().Tools().SoundLabel()->text(); }
  void Forget() {
    music.calls.clear();
    sounds.calls.clear();
  }
  // Whether every look at a music or sound file has been answered (they are looked at off the
  // interface thread).
  bool Settled() {
    return QTest::qWaitFor([this] { return !Window().Sound().Looking(); });
  }
};

}  // namespace

class SoundTest : public QObject {
  Q_OBJECT

 private slots:
  // Showing an album closes the music, then plays the album's music only when its file exists,
  // the sound is on and it is not kept for the viewer.
  void AlbumMusic_data() {
    QTest::addColumn<int>("album");
    QTest::addColumn<bool>("sound_on");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("plays");
    QTest::newRow("plays") << 1 << true << QByteArray() << true;
    QTest::newRow("sound off") << 1 << false << QByteArray() << false;
    QTest::newRow("sound only in the viewer") << 1 << true << QByteArray("SoundOnly=1\r\n") << false;
    QTest::newRow("music file gone") << 2 << true << QByteArray() << false;
  }
  void AlbumMusic() {
    QFETCH(int, album);
    QFETCH(bool, sound_on);
    QFETCH(QByteArray, options);
    QFETCH(bool, plays);
    SoundProgram p(options);
    p.Start();
    p.Session().SetSoundOn(sound_on);
    p.Forget();
    p.Window().Album().OpenAlbum(album);
    QVERIFY(p.Settled());
    QCOMPARE(p.music.calls, plays ? RecordingPlayer::Played(p.Music()) : QStringList{"close"});
    QVERIFY(p.sounds.calls.isEmpty());
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  // Selecting a picture closes the previous sound and plays the picture's own on the same terms.
  void PictureSound_data() {
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("sound_on");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("plays");
    QTest::newRow("with a sound") << 0 << true << QByteArray() << true;
    QTest::newRow("without a sound") << 1 << true << QByteArray() << false;
    QTest::newRow("sound off") << 0 << false << QByteArray() << false;
    QTest::newRow("sound only in the viewer") << 0 << true << QByteArray("SoundOnly=1\r\n") << false;
  }
  void PictureSound() {
    QFETCH(int, cell);
    QFETCH(bool, sound_on);
    QFETCH(QByteArray, options);
    QFETCH(bool, plays);
    SoundProgram p(options);
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Settled());
    p.Session().SetSoundOn(sound_on);
    p.Forget();
    p.Window().Selection().SelectCell(cell);
    QVERIFY(p.Settled());
    QCOMPARE(p.sounds.calls, plays ? RecordingPlayer::Played(p.Sound()) : QStringList{"close"});
    QVERIFY(p.music.calls.isEmpty() || !sound_on);
  }

  // The switch stops the music and plays it on from where it stopped; the label follows, the
  // picture's sound is left alone.
  void ToggleStopsAndResumes() {
    SoundProgram p;
    p.Start();
    p.Window().Album().OpenAlbum(1);
    p.Window().Selection().SelectCell(0);
    QVERIFY(p.Settled());
    p.music.position = 400;
    p.Forget();
    p.SoundButton()->click();
    QVERIFY(!p.Session().SoundOn());
    QCOMPARE(p.SoundLabel(), QStringLiteral("выкл"));
    QCOMPARE(p.music.calls, QStringList{"stop"});
    p.SoundButton()->click();
    QCOMPARE(p.SoundLabel(), QStringLiteral("вкл"));
    QCOMPARE(p.music.calls, (QStringList{"stop", "play"}));
    QCOMPARE(p.music.position, 400);
    QVERIFY(p.sounds.calls.isEmpty());
    // The label stays centred under the button.
    QLabel* label = p.Window().Tools().SoundLabel();
    QCOMPARE(label->x(), p.SoundButton()->x() + (p.SoundButton()->width() - label->width()) / 2);
  }

  // With SoundOnly no music starts, but the switch still plays and stops music loaded before.
  void ToggleWithSoundOnly() {
    SoundProgram p;
    p.Start();
    p.Window().Album().OpenAlbum(1);  // plays: SoundOnly is off yet
    QVERIFY(p.Settled());
    OptionsFile options(p.Path("PhotoOptions.ini").toStdString());
    Write(options, kSoundOnly, true);
    p.Window().ApplyOptions();
    p.Forget();
    p.SoundButton()->click();
    QCOMPARE(p.music.calls, QStringList{"stop"});
    p.SoundButton()->click();
    QCOMPARE(p.music.calls, (QStringList{"stop", "play"}));
    // Another album: no music is loaded now, and the switch has nothing to play.
    p.Window().Tools().AlbumSelector()->setCurrentIndex(1);
    p.Window().Album().OpenSelectedAlbum(1);
    QVERIFY(p.Settled());
    p.Forget();
    p.SoundButton()->click();
    p.SoundButton()->click();
    QVERIFY(p.music.calls.isEmpty());
    QCOMPARE(p.SoundLabel(), QStringLiteral("вкл"));
  }

  // The viewer's switch moves the music and the main window's label the same way.
  void ViewerSwitchMovesTheMusic() {
    SoundProgram p;
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Settled());
    ViewerWindow* viewer = p.Running().Viewers().OpenOnCell(1);
    QVERIFY(viewer);
    p.Forget();
    viewer->ToggleSound();
    QCOMPARE(p.music.calls, QStringList{"stop"});
    QCOMPARE(p.SoundLabel(), QStringLiteral("выкл"));
    viewer->close();
  }

  // With SongRound the music starts again from its beginning each time it ends; without, once.
  void SongRound_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QStringList>("after_end");
    QTest::newRow("once") << QByteArray() << QStringList{};
    QTest::newRow("in a loop") << QByteArray("SongRound=1\r\n") << QStringList{"play"};
  }
  void SongRound() {
    QFETCH(QByteArray, options);
    QFETCH(QStringList, after_end);
    SoundProgram p(options);
    p.Start();
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.Settled());
    QCOMPARE(p.music.auto_rewind, !after_end.isEmpty());
    p.Forget();
    p.music.Finish();
    QCOMPARE(p.music.calls, after_end);
    QCOMPARE(p.music.position, after_end.isEmpty() ? p.music.length : 0);
    // A notification that is not the end does nothing.
    p.Forget();
    p.music.position = 10;
    emit p.music.Notify();
    QVERIFY(p.music.calls.isEmpty());
  }

  // A look at a file that is answered after another album or picture was shown is not acted on:
  // only the last one asked for may play.
  void LateAnswerIsDropped_data() {
    QTest::addColumn<bool>("music");
    QTest::newRow("album music") << true;
    QTest::newRow("picture sound") << false;
  }
  void LateAnswerIsDropped() {
    QFETCH(bool, music);
    SoundProgram p;
    p.Start();
    if (!music) {
      p.Window().Album().OpenAlbum(1);
      QVERIFY(p.Settled());
    }
    p.Forget();
    if (music) {
      p.Window().Album().OpenAlbum(1);  // with music
      p.Window().Tools().AlbumSelector()->setCurrentIndex(1);
      p.Window().Album().OpenSelectedAlbum(1);  // its music file is gone
    } else {
      p.Window().Selection().SelectCell(0);  // with a sound
      p.Window().Selection().SelectCell(1);  // without
    }
    QVERIFY(p.Settled());
    QCOMPARE(music ? p.music.calls : p.sounds.calls, (QStringList{"close", "close"}));
  }

  // Switched off while the album's music file is looked at: the music is loaded but waits for the
  // switch, which then plays it.
  void SwitchedOffWhileLooking() {
    SoundProgram p;
    p.Start();
    p.Forget();
    p.Window().Album().OpenAlbum(1);
    p.SoundButton()->click();
    QVERIFY(p.Settled());
    QCOMPARE(p.music.calls, (QStringList{"close", "file " + p.Music(), "open"}));
    QVERIFY(!p.music.playing);
    p.SoundButton()->click();
    QVERIFY(p.music.playing);
  }

  // The viewer's picture sounds play whatever the switch says.
  void PlayPictureSoundIgnoresTheSwitch() {
    SoundProgram p;
    p.Start();
    p.Session().SetSoundOn(false);
    p.Forget();
    p.Window().Sound().PlayPictureSound(p.Sound());
    QVERIFY(p.Settled());
    QCOMPARE(p.sounds.calls, RecordingPlayer::Played(p.Sound()));
    p.Forget();
    p.Window().Sound().PlayPictureSound(p.Path("gone.wav"));
    QVERIFY(p.Settled());
    QVERIFY(p.sounds.calls.isEmpty());
  }

  // The stored volume reaches both players; while a picture's sound plays the music is at a third.
  void VolumeAndDucking() {
    SoundProgram p("Volume=60\r\n");
    p.Start();
    QCOMPARE(p.music.volume, 60);
    QCOMPARE(p.sounds.volume, 60);
    p.Window().Album().OpenAlbum(1);
    p.Window().Selection().SelectCell(0);
    QVERIFY(p.Settled());
    QVERIFY(p.sounds.playing);
    QCOMPARE(p.music.volume, 20);
    p.sounds.Finish();
    QCOMPARE(p.music.volume, 60);
    p.Window().Selection().SelectCell(0);
    QVERIFY(p.Settled());
    QCOMPARE(p.music.volume, 20);
    p.Window().Selection().SelectCell(1);  // no sound: the previous one stops
    QCOMPARE(p.music.volume, 60);
  }

  // The volume slider is heard while it moves; Cancel brings the stored volume back, OK keeps it.
  void VolumeSlider_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("volume_after");
    QTest::newRow("cancel") << int(QDialog::Rejected) << 50;
    QTest::newRow("ok") << int(QDialog::Accepted) << 90;
  }
  void VolumeSlider() {
    QFETCH(int, result);
    QFETCH(int, volume_after);
    SoundProgram p;
    p.Start();
    int heard = -1;
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      static_cast<SettingsDialog&>(dialog).Slider(5)->setValue(90);
      heard = p.music.volume;
      return result;
    }};
    p.Window().Tools().Button("SpeedButton8")->click();
    QCOMPARE(heard, 90);
    QCOMPARE(p.music.volume, volume_after);
    QCOMPARE(p.sounds.volume, volume_after);
  }

  // A player's failure is told once, in its own words, and the program carries on.
  void FailureIsTold() {
    SoundProgram p;
    p.Start();
    emit p.music.Failed(QStringLiteral("Не удаётся воспроизвести «x.mp3»: файл пуст."));
    QVERIFY(p.dialogs.shown.isEmpty());  // not in the middle of what the player was doing
    QTRY_COMPARE(p.dialogs.shown,
                 QStringList{QStringLiteral("Не удаётся воспроизвести «x.mp3»: файл пуст.")});
    p.Window().Album().OpenAlbum(1);
    QCOMPARE(p.Sheet().CellCount(), 2);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SoundTest)
#include "sound_test.moc"
