#include "platform/media_player.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>
#include <optional>

#include "support/slow_disk.h"

namespace kadrion {
namespace {

// A mono 16-bit WAV of `milliseconds` of a 440 Hz tone at 8000 samples a second.
QByteArray Wave(int milliseconds) {
  const int rate = 8000;
  const int samples = rate * milliseconds / 1000;
  QByteArray data;
  for (int i = 0; i < samples; ++i) {
    const auto value = static_cast<qint16>((i / 9) % 2 ? 6000 : -6000);
    data.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
  }
  const auto le32 = [](quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
  };
  const auto le16 = [](quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
  };
  QByteArray wav = "RIFF" + le32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                   le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" +
                   le32(static_cast<quint32>(data.size())) + data;
  return wav;
}

// A deadline that proves a player's thread was left behind on a hung disk, and more than enough for
// a call that does not wait for the disk.
constexpr int kDeadlineMs = 5000;

}  // namespace

class MediaPlayerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
    return file.fileName();
  }

 private slots:
  // A short WAV plays to its end, says so, and with automatic rewind the next Play starts it again
  // from the beginning, as the music's loop does.
  void PlaysToTheEndAndAgain() {
    const QString wav = Write("tone.wav", Wave(300));
    QtMediaPlayer player;
    player.SetAutoRewind(true);
    QSignalSpy ends(&player, &MediaPlayer::Notify);
    QSignalSpy failures(&player, &MediaPlayer::Failed);
    player.PlayFile(wav);
    const bool settled = QTest::qWaitFor([&] { return ends.count() == 1 || failures.count() > 0; }, 10000);
    if (!failures.isEmpty() || (!settled && QMediaDevices::audioOutputs().isEmpty())) {
      QSKIP(qPrintable(QStringLiteral("no audio output to play on here: ") +
                       (failures.isEmpty() ? QStringLiteral("none listed") : failures[0][0].toString())));
    }
    QVERIFY(player.Length() > 0);
    QCOMPARE(player.Position(), player.Length());
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() < player.Length(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
    QCOMPARE(failures.count(), 0);
  }

  // Giving the player a sound on a disk that stopped answering, or on one where every operation
  // takes 50 ms, returns at once: the interface thread asks the disk for nothing. On the slow disk
  // the sound then plays to its end; on the hung one the player ends without waiting for its thread,
  // which is stuck in the kernel.
  void PlayingFromASlowOrHungDiskWaitsForNothing_data() {
    QTest::addColumn<bool>("hung");
    QTest::newRow("hung disk") << true;
    QTest::newRow("50 ms disk") << false;
  }
  void PlayingFromASlowOrHungDiskWaitsForNothing() {
    QFETCH(bool, hung);
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QFile wav(disk.Source() + QStringLiteral("/tone.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly) && wav.write(Wave(300)) > 0);
    wav.close();
    auto player = std::make_unique<QtMediaPlayer>();
    QSignalSpy ends(player.get(), &MediaPlayer::Notify);
    QSignalSpy failures(player.get(), &MediaPlayer::Failed);
    if (hung) {
      disk.Hang();
    } else {
      disk.SetDelay(50);
    }
    disk.WatchThisThread();
    Watchdog watchdog(disk, kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    player->PlayFile(disk.Path(QStringLiteral("tone.wav")));
    QVERIFY2(!watchdog.Fired(), "the player waited for the disk");
    QCOMPARE(player->Position(), 0);
    QCOMPARE(player->Length(), 0);
    if (hung) {
      player.reset();
      QVERIFY2(!watchdog.Fired(), "the player's end waited for the disk");
      QVERIFY2(clock.elapsed() < kDeadlineMs / 2, qPrintable(QString::number(clock.elapsed())));
      QCOMPARE(failures.count(), 0);
    } else {
      const bool settled = QTest::qWaitFor([&] { return ends.count() == 1 || failures.count() > 0; }, 30'000);
      // Where nothing can play, the file was still read off this thread (counted below).
      if (!QMediaDevices::audioOutputs().isEmpty()) {
        QVERIFY(settled);
        QCOMPARE(failures.count(), 0);
        QVERIFY(player->Length() > 0);
        QCOMPARE(player->Position(), player->Length());
      }
      player.reset();
    }
    QCOMPARE(disk.Counted().watched_operations, 0);
    disk.Release();
  }

  // What the media thread finds out about a file is dropped once another file was opened or the
  // player closed meanwhile: the one failure told names the file the player holds now, though the
  // first file's answer came after it had been replaced.
  void LateFailureOfAReplacedFileIsDropped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("then");  // how the next file takes its place
    QTest::addColumn<int>("delay_ms");  // of the disk the files lie on; -1: a local folder
    const QByteArray words = QByteArray("just some words, no sound at all\n").repeated(40);
    for (const int delay : {-1, 50}) {
      const QByteArray disk = delay < 0 ? "local" : "50 ms disk";
      for (const char* then : {"PlayFile", "SetFileName and Open", "Close, then PlayFile"}) {
        QTest::addRow("missing, %s, %s", then, disk.data())
            << "gone.wav" << QByteArray() << false << then << delay;
        QTest::addRow("empty, %s, %s", then, disk.data())
            << "empty.wav" << QByteArray() << true << then << delay;
        QTest::addRow("not a sound, %s, %s", then, disk.data())
            << "text.mp3" << words << true << then << delay;
      }
    }
  }
  void LateFailureOfAReplacedFileIsDropped() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QString, then);
    QFETCH(int, delay_ms);
    std::optional<SlowDisk> disk;
    QString folder = dir_.path();
    if (delay_ms >= 0) {
      if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
      disk.emplace(delay_ms);
      QVERIFY(disk->Mounted());
      folder = disk->MountPoint();
    }
    const QString first = folder + QLatin1Char('/') + name;
    if (exists) {
      QFile file(delay_ms >= 0 ? disk->Source() + QLatin1Char('/') + name : first);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QCOMPARE(file.write(bytes), bytes.size());
    }
    // Missing, so that its failure comes whatever the machine can play.
    const QString next = folder + QStringLiteral("/next.wav");
    QtMediaPlayer player;
    QSignalSpy failures(&player, &MediaPlayer::Failed);
    player.PlayFile(first);
    if (then == QLatin1String("PlayFile")) {
      player.PlayFile(next);
    } else if (then == QLatin1String("SetFileName and Open")) {
      player.SetFileName(next);
      player.Open();
    } else {
      player.Close();
      player.PlayFile(next);
    }
    // The next file's answer comes after every answer about the first.
    QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 10'000);
    QCOMPARE(failures[0][0].toString(),
             QStringLiteral("Не удаётся воспроизвести «%1»: файла нет.").arg(next));
    // Nothing else was told by the time the player has settled on the next file.
    player.Close();
    QSignalSpy settled(&player, &MediaPlayer::Failed);
    player.PlayFile(folder + QStringLiteral("/last.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 10'000);
    QCOMPARE(failures.count(), 2);
  }

  // The end of a sound that was replaced while the news of it was on its way to this thread is
  // not told as the end of the next one (the music's loop would take it for its own), nor are its
  // length and position.
  void EndOfAReplacedSoundIsDropped() {
    const QString wav = Write("short.wav", Wave(100));
    QtMediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::Notify);
    QSignalSpy failures(&player, &MediaPlayer::Failed);
    QSignalSpy playing(&player, &MediaPlayer::PlayingChanged);
    player.PlayFile(wav);
    if (!QTest::qWaitFor([&] { return !playing.isEmpty() || !failures.isEmpty(); }, 10'000) ||
        !failures.isEmpty()) {
      QSKIP("no audio output to play on here");
    }
    // The sound plays to its end while this thread looks away: the news waits in its queue, and
    // the next file takes the player before it is read. (Were the wait too short, the news would
    // come after the next file's and the test would prove nothing, but not fail.)
    QTest::qSleep(1000);
    const QString next = dir_.filePath("gone.wav");
    player.PlayFile(next);
    // The next file's failure comes after every word about the first.
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10'000);
    QCOMPARE(failures[0][0].toString(),
             QStringLiteral("Не удаётся воспроизвести «%1»: файла нет.").arg(next));
    QCOMPARE(ends.count(), 0);
    QCOMPARE(player.Length(), 0);
    QCOMPARE(player.Position(), 0);
  }

  // Sounds stepped through faster than a slow disk answers: the files replaced before the player's
  // thread came to them are not read at all, only the one asked for last (here a missing one, whose
  // failure is the one told).
  void ReplacedSoundsAreNotRead() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    constexpr int kSounds = 6;
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    for (int i = 0; i < kSounds; ++i) {
      QFile wav(disk.Source() + QStringLiteral("/tone%1.wav").arg(i));
      QVERIFY(wav.open(QIODevice::WriteOnly) && wav.write(Wave(300)) > 0);
    }
    disk.SetDelay(50);
    QtMediaPlayer player;
    QSignalSpy failures(&player, &MediaPlayer::Failed);
    const qint64 before = disk.Counted().operations;
    for (int i = 0; i < kSounds; ++i) player.PlayFile(disk.Path(QStringLiteral("tone%1.wav").arg(i)));
    const QString last = disk.Path(QStringLiteral("gone.wav"));
    player.PlayFile(last);
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 30'000);
    QCOMPARE(failures[0][0].toString(),
             QStringLiteral("Не удаётся воспроизвести «%1»: файла нет.").arg(last));
    // Reading one of the sounds alone takes more than this (its look, its opening and its reads).
    const qint64 used = disk.Counted().operations - before;
    QVERIFY2(used < kSounds, qPrintable(QString::number(used)));
  }

  // Files that cannot be played are told once, naming the file; the player stays silent.
  void BadFilesAreToldOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << "gone.wav" << QByteArray() << false;
    QTest::newRow("empty") << "empty.wav" << QByteArray() << true;
    QTest::newRow("not a sound") << "text.mp3"
                                 << QByteArray("just some words, no sound at all\n").repeated(40) << true;
    QTest::newRow("damaged wma") << "noise.wma" << QByteArray(4096, '\x5a') << true;
  }
  void BadFilesAreToldOnce() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    const QString file = exists ? Write(name, bytes) : dir_.filePath(name);
    QtMediaPlayer player;
    QSignalSpy failures(&player, &MediaPlayer::Failed);
    QSignalSpy ends(&player, &MediaPlayer::Notify);
    player.PlayFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
    QVERIFY2(failures[0][0].toString().contains(file), qPrintable(failures[0][0].toString()));
    player.Play();
    player.Stop();
    player.Play();
    QCOMPARE(player.FileName(), file);
    // The same kind of file under another name goes through the player after the first one: once
    // its failure is told, the first file has had its say, and it was told no second time.
    const QString next = exists ? Write("next-" + name, bytes) : dir_.filePath("next-" + name);
    player.PlayFile(next);
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 2, 10000);
    QVERIFY2(failures[1][0].toString().contains(next), qPrintable(failures[1][0].toString()));
    QVERIFY2(!failures[1][0].toString().contains(file), qPrintable(failures[1][0].toString()));
    QCOMPARE(ends.count(), 0);
    player.Close();
    QCOMPARE(player.FileName(), QString());
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::MediaPlayerTest)
#include "media_player_test.moc"
