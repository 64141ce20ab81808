#include "app/single_instance.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace kadrion {

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  // A copy of the program in a folder of its own, as a user's folder would hold it.
  static QString InstallCopy(const QTemporaryDir& dir) {
    const QString program = qEnvironmentVariable("KADRION_BINARY_DIR") + QStringLiteral("/src/app/kadrion");
    const QString copy = dir.filePath(QStringLiteral("kadrion"));
    if (!QFile::copy(program, copy)) return {};
    return copy;
  }

 private slots:
  void SecondCopyAsksFirst() {
    const QString name = QStringLiteral("kadrion-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(!first.AskRunningCopy());
    QVERIFY(first.Listen());
    QSignalSpy restore(&first, &SingleInstance::RestoreRequested);
    SingleInstance second(name);
    QVERIFY(second.AskRunningCopy());
    QTRY_COMPARE(restore.count(), 1);
  }

  // A second start of the real program finds the first one, leaves its own folder untouched
  // and exits at once.
  void SecondProgramExitsWithoutTouchingItsFolder() {
    QTemporaryDir sockets, first_folder, second_folder;
    const QString first_program = InstallCopy(first_folder);
    const QString second_program = InstallCopy(second_folder);
    QVERIFY(!first_program.isEmpty() && !second_program.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), sockets.path());  // where the local socket lives
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(first_program, {});
    QVERIFY(first.waitForStarted());
    // The first copy is listening once its socket exists.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(sockets.path()).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty(),
                             10000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(second_program, {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QDir(second_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("kadrion")});
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::SingleInstanceTest)
#include "single_instance_test.moc"
