#include "platform/media_player.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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
