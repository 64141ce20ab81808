#include "widgets/error_boundary.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include "common/system_error_text.h"
#include "mainwindow/album_view.h"
#include "options/options_file.h"
#include "store/store_error.h"
#include "store/text255.h"
#include "support/program_fixture.h"

namespace kadrion {

using Thrower = std::function<void()>;

}  // namespace kadrion

Q_DECLARE_METATYPE(kadrion::Thrower)

namespace kadrion {

class ErrorBoundaryTest : public QObject {
  Q_OBJECT

 private slots:
  // Whatever a layer throws through a command becomes one message naming the file and the
  // problem; the window lives on.
  void EveryKindGivesOneMessage_data() {
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QStringList>("parts");  // what the message names
    QTest::newRow("store") << Thrower([] {
      throw StoreError(StoreError::Kind::kDamaged, "/x/Photos.dat", 5160, "the text ends early");
    }) << QStringList{"/x/Photos.dat", "5160", "the text ends early"};
    QTest::newRow("text") << Thrower([] { EncodeStoredText("Праздник 🎉"); })
                          << QStringList{"Photos.dat", "Праздник 🎉", "🎉"};
    QTest::newRow("options write") << Thrower([] {
      throw OptionsWriteError("/x/PhotoOptions.ini", "нет места на диске");
    }) << QStringList{"/x/PhotoOptions.ini", "Не удаётся сохранить настройки"};
    QTest::newRow("options text") << Thrower([] {
      const QTemporaryDir folder;
      OptionsFile(folder.filePath("PhotoOptions.ini").toStdString())
          .WriteText("Settings", "FontName", "a\nb");
    }) << QStringList{"PhotoOptions.ini", "нельзя сохранить", "перевод строки"};
    QTest::newRow("file system") << Thrower([] {
      throw std::filesystem::filesystem_error("copy", "/x/a.jpg",
                                              std::make_error_code(std::errc::no_space_on_device));
    }) << QStringList{"/x/a.jpg", QString::fromStdString(SystemErrorText(ENOSPC))};
    QTest::newRow("system") << Thrower([] {
      throw std::system_error(std::make_error_code(std::errc::io_error));
    }) << QStringList{"Ошибка системы", QString::fromStdString(SystemErrorText(EIO))};
    QTest::newRow("memory") << Thrower([] { throw std::bad_alloc(); }) << QStringList{"Не хватает памяти"};
    QTest::newRow("any other") << Thrower([] { throw std::runtime_error("odd"); })
                               << QStringList{"Команда не выполнена", "odd"};
    QTest::newRow("not even an exception") << Thrower([] { throw 42; }) << QStringList{"неизвестная ошибка"};
  }
  void EveryKindGivesOneMessage() {
    QFETCH(Thrower, thrower);
    QFETCH(QStringList, parts);
    TestProgram p;
    p.WriteOptions();
    MainWindow& window = p.Start();
    QVERIFY(!p.Running().Boundary().Run(&window, thrower));
    QCOMPARE(p.dialogs.shown.size(), 1);
    for (const QString& part : parts)
      QVERIFY2(p.dialogs.shown[0].contains(part), qPrintable(p.dialogs.shown[0]));
    QVERIFY(window.isVisible());
    QVERIFY(p.Running().Boundary().Run(&window, [] {}));
    QCOMPARE(p.dialogs.shown.size(), 1);
  }

  // A store failure inside a real command: the message, and the window goes on.
  void DamagedDatabaseInACommand() {
    TestProgram p;
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "A")}, {TestProgram::Entry(1, 1, p.Picture("a.jpg"))});
    MainWindow& window = p.Start();
    p.WriteFile("Photos.dat", QByteArray("\x05\x00\x00\x00garbage", 11));
    window.Album().OpenAlbum(1);
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains("Photos.dat"));
    QVERIFY(window.isVisible());
  }

  // A database that ends inside an entry, as an append cut off by a power cut left it: the message
  // offers the repair, which keeps every picture before the damage; refused, nothing changes.
  void DamagedTailIsRepairedOnRequest_data() {
    QTest::addColumn<bool>("repair");
    QTest::newRow("repaired") << true;
    QTest::newRow("refused") << false;
  }
  void DamagedTailIsRepairedOnRequest() {
    QFETCH(bool, repair);
    TestProgram p;
    p.WriteOptions();
    p.WriteDatabase({TestProgram::Album(1, "A")}, {TestProgram::Entry(1, 1, p.Picture("a.jpg"))});
    QFile db(p.Path("Photos.dat"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    const QByteArray sound = db.readAll();
    db.close();
    MainWindow& window = p.Start();
    p.WriteFile("Photos.dat", sound + QByteArray(300, '\1'));
    p.dialogs.answers = {repair};
    window.Album().OpenAlbum(1);
    QVERIFY(!p.dialogs.shown.isEmpty());
    QVERIFY2(p.dialogs.shown[0].contains("Восстановить базу?"), qPrintable(p.dialogs.shown[0]));
    QVERIFY2(p.dialogs.shown[0].contains("картинок: 1"), qPrintable(p.dialogs.shown[0]));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), repair ? sound : sound + QByteArray(300, '\1'));
    QCOMPARE(p.dialogs.shown.size(), repair ? 2 : 1);
    QVERIFY(window.isVisible());
  }

  // Every write to the options file that fails is told, each time: a failure met earlier in the
  // run does not make a later command fail in silence.
  void EveryOptionsWriteFailureIsTold() {
    TestProgram p;
    p.WriteOptions();
    MainWindow& window = p.Start();
    for (int i = 0; i < 3; ++i)
      p.Running().Boundary().Run(
          &window, [] { throw OptionsWriteError("/x/PhotoOptions.ini", "нет места на диске"); });
    QCOMPARE(p.dialogs.shown.size(), 3);
    // One operation that writes several files says it once.
    {
      const ErrorBoundary::OneReport one_report(p.Running().Boundary());
      for (int i = 0; i < 3; ++i)
        p.Running().Boundary().Run(
            &window, [] { throw OptionsWriteError("/x/PhotoOptions.ini", "нет места на диске"); });
      p.Running().Boundary().ReportProgramFolderWrite(&window, "/x/Obl.dat");
    }
    QCOMPARE(p.dialogs.shown.size(), 4);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ErrorBoundaryTest)
#include "error_boundary_test.moc"
