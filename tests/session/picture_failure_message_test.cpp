#include <QTest>
#include <cerrno>

#include "session/error_message.h"

namespace kadrion {

class PictureFailureMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void Words_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("system_error");
    QTest::addColumn<int>("decoder_code");
    QTest::addColumn<QString>("message");
    const auto r = [](PictureFailureReason reason) { return int(reason); };
    QTest::newRow("missing") << r(PictureFailureReason::kMissing) << 0LL << 0LL << 0LL << 0 << 0
                             << "/фото/a.jpg: файл не найден";
    QTest::newRow("cannot open") << r(PictureFailureReason::kCannotOpen) << 0LL << 0LL << 0LL << EACCES << 0
                                 << "/фото/a.jpg: файл не открывается: нет прав доступа";
    QTest::newRow("too large") << r(PictureFailureReason::kTooLarge) << 60000LL << 40000LL << 0LL << 0 << 0
                               << "/фото/a.jpg: картинка слишком велика (60000 x 40000 точек)";
    QTest::newRow("damaged, with libjpeg's number")
        << r(PictureFailureReason::kDamaged) << 0LL << 0LL << 0LL << 0 << 55
        << "/фото/a.jpg: файл повреждён (ошибка декодера 55)";
    QTest::newRow("memory limit")
        << r(PictureFailureReason::kNoMemory) << 20000LL << 20000LL << 512LL << 0 << 0
        << "/фото/a.jpg: для картинки 20000 x 20000 точек нужно больше 512 МБ памяти";
    QTest::newRow("too many scans") << r(PictureFailureReason::kTooManyScans) << 0LL << 0LL << 500LL << 0 << 0
                                    << "/фото/a.jpg: в картинке больше 500 проходов: файл повреждён";
    QTest::newRow("no failure") << r(PictureFailureReason::kNone) << 0LL << 0LL << 0LL << 0 << 0 << "";
  }
  void Words() {
    QFETCH(int, reason);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, limit);
    QFETCH(int, system_error);
    QFETCH(int, decoder_code);
    QFETCH(QString, message);
    PictureFailure failure{static_cast<PictureFailureReason>(reason)};
    failure.width = width;
    failure.height = height;
    failure.limit = limit;
    failure.system_error = system_error;
    failure.decoder_code = decoder_code;
    QCOMPARE(PictureFailureMessage(QStringLiteral("/фото/a.jpg"), failure), message);
  }

  // Every reason has words of its own.
  void EveryReasonIsWorded() {
    QStringList seen;
    for (int reason = 1; reason <= int(PictureFailureReason::kCancelled); ++reason) {
      const QString message = PictureFailureMessage(
          QStringLiteral("a.jpg"), PictureFailure{static_cast<PictureFailureReason>(reason)});
      QVERIFY2(message.startsWith(QStringLiteral("a.jpg: ")) && message.size() > 12, qPrintable(message));
      QVERIFY2(!seen.contains(message), qPrintable(message));
      seen.append(message);
    }
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PictureFailureMessageTest)
#include "picture_failure_message_test.moc"
