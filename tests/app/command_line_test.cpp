/*
 * Tests PathToOpen, which picks from a command line the path the program should open.
 * PathToOpen_data lists rows whose arguments use "@" for the temporary folder. PathToOpen fills
 * that folder in, puts the program name first, and passes the folder as the working folder.
 * initTestCase must run first, because it creates the folders and picture file the rows expect to
 * exist. The hung-disk case calls PathToOpen on another thread with a 300 ms limit.
 */
#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <future>

#include "support/slow_disk.h"

namespace kadrion {

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // mkpath creates both "Фото с моря" and its "2024" subfolder, and the rows refer to both.
    QVERIFY(QDir(dir_.path()).mkpath("Фото с моря/2024"));
    QFile picture(dir_.filePath("Фото с моря/img 1.jpg"));
    // Opening for writing creates an empty file; the rows need only that it exists.
    QVERIFY(picture.open(QIODevice::WriteOnly));
  }

  // Arguments after the program's name, with "@" standing for the temporary folder; the expected
  // path likewise ("" for none).
  void PathToOpen_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("absolute folder") << QStringList{"@/Фото с моря"} << "@/Фото с моря";
    QTest::newRow("trailing separator") << QStringList{"@/Фото с моря/"} << "@/Фото с моря";
    QTest::newRow("picture") << QStringList{"@/Фото с моря/img 1.jpg"} << "@/Фото с моря/img 1.jpg";
    QTest::newRow("relative to the working folder")
        << QStringList{"Фото с моря/2024"} << "@/Фото с моря/2024";
    QTest::newRow("dot-dot cleaned") << QStringList{"Фото с моря/2024/.."} << "@/Фото с моря";
    QTest::newRow("options passed over")
        << QStringList{"--verbose", "-x", "@/Фото с моря"} << "@/Фото с моря";
    QTest::newRow("missing passed over")
        << QStringList{"@/нет такой", "@/Фото с моря/2024"} << "@/Фото с моря/2024";
    QTest::newRow("only missing") << QStringList{"@/нет такой"} << "";
    // "file-url" is a marker that PathToOpen replaces with the encoded URL, because the folder is
    // known only at run time.
    QTest::newRow("file URL") << QStringList{"file-url"} << "@/Фото с моря/img 1.jpg";
    QTest::newRow("remote URL") << QStringList{"https://example.org/a.jpg"} << "";
  }
  void PathToOpen() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    for (QString& argument : arguments) {
      argument.replace('@', dir_.path());
      if (argument == "file-url")
        argument = QUrl::fromLocalFile(dir_.filePath("Фото с моря/img 1.jpg")).toString(QUrl::FullyEncoded);
    }
    // PathToOpen receives the whole argument list, so the program's name comes first.
    arguments.prepend("kadrion");
    expected.replace('@', dir_.path());
    QCOMPARE(kadrion::PathToOpen(arguments, dir_.path()), expected);
  }

  // A path on a disk that stopped answering does not hold the start: it is taken as given once the
  // disk has had its time, and the running copy looks at it off its interface thread.
  void HungDiskDoesNotHoldTheStart() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QVERIFY(QDir().mkpath(disk.Source() + QStringLiteral("/trip")));
    const QString path = disk.Path(QStringLiteral("trip"));
    disk.Hang();
    std::future<QString> found = std::async(std::launch::async, [&] {
      return kadrion::PathToOpen({"kadrion", path}, dir_.path(), std::chrono::milliseconds(300));
    });
    // Five seconds is far above the 300 ms limit, and the result is taken before Release, so only
    // an answer given while the disk hung counts.
    const bool answered = found.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released before asserting, so the thread can finish and the future's wait does not block
    // forever if the check fails.
    disk.Release();
    QVERIFY2(answered, "the start waited for the disk");
    QCOMPARE(found.get(), path);
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace kadrion

QTEST_MAIN(kadrion::CommandLineTest)
#include "command_line_test.moc"
