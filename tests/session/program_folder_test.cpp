#include "session/program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace kadrion {

class ProgramFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void Decision_data() {
    QTest::addColumn<bool>("holds_data");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("system_prefix");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("xdg_data_home");
    QTest::addColumn<QString>("chosen");
    const QString portable = "/home/anna/kadrion";
    const QString data = "/home/anna/.local/share/kadrion";
    QTest::newRow("portable folder with data") << true << true << false << false << "" << portable;
    QTest::newRow("writable folder without data") << false << true << false << false << "" << portable;
    QTest::newRow("read-only folder with data (a burnt disc)")
        << true << false << false << false << "" << portable;
    QTest::newRow("read-only folder without data") << false << false << false << false << "" << data;
    QTest::newRow("system prefix, writable (root)") << false << true << true << true << "" << data;
    QTest::newRow("system prefix holding data") << true << true << true << true << "" << portable;
    QTest::newRow("installed into ~/.local") << false << true << false << true << "" << data;
    QTest::newRow("installed, holding data") << true << true << false << true << "" << portable;
    QTest::newRow("XDG_DATA_HOME set") << false << false << true << true << "/data/anna"
                                       << "/data/anna/kadrion";
    QTest::newRow("XDG_DATA_HOME relative is ignored") << false << false << true << true << "data" << data;
  }
  void Decision() {
    QFETCH(bool, holds_data);
    QFETCH(bool, writable);
    QFETCH(bool, system_prefix);
    QFETCH(bool, installed);
    QFETCH(QString, xdg_data_home);
    QFETCH(QString, chosen);
    FolderFacts facts{"/home/anna/kadrion", holds_data,  writable, system_prefix, installed,
                      xdg_data_home,        "/home/anna"};
    QCOMPARE(ChooseProgramFolder(facts), chosen);
  }

  void SystemPrefixes_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/opt/kadrion") << "/opt/kadrion" << true;
    QTest::newRow("/bin") << "/bin" << true;
    QTest::newRow("home") << "/home/anna/dist" << false;
    QTest::newRow("a name that only begins alike") << "/usrdata/kadrion" << false;
    QTest::newRow("a stick") << "/media/anna/STICK/kadrion" << false;
  }
  void SystemPrefixes() {
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(IsSystemPrefix(folder), system);
  }

  // The facts as the file system gives them, and where the shipped files are found.
  void FromTheFileSystem() {
    QTemporaryDir dir;
    const QString bin = dir.filePath("prefix/bin");
    QVERIFY(QDir().mkpath(bin));
    FolderFacts facts = ReadFolderFacts(bin);
    QVERIFY(!facts.holds_data);
    QVERIFY(facts.writable);
    QVERIFY(!facts.system_prefix);
    QVERIFY(QDir(bin)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());  // no probe left
    QFile(bin + "/PhotoOptions.ini").open(QIODevice::WriteOnly);
    QVERIFY(ReadFolderFacts(bin).holds_data);

    // Installed: share/kadrion of the prefix; portable: beside the executable.
    QCOMPARE(ShippedFilesFolder(bin), bin);
    QVERIFY(!ReadFolderFacts(bin).installed);
    QVERIFY(QDir().mkpath(dir.filePath("prefix/share/kadrion")));
    QCOMPARE(ShippedFilesFolder(bin), dir.filePath("prefix/share/kadrion"));
    QVERIFY(ReadFolderFacts(bin).installed);
    QFile(bin + "/Cant Open.jpg").open(QIODevice::WriteOnly);
    QCOMPARE(ShippedFilesFolder(bin), bin);
  }

  void DataFolderIsPrivate() {
    QTemporaryDir dir;
    const QString folder = UserDataFolder(dir.path(), "/nowhere");
    QCOMPARE(folder, dir.filePath("kadrion"));
    QString problem;
    QVERIFY(MakeProgramFolder(folder, &problem));
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(MakeProgramFolder(folder, &problem));  // already there
    QVERIFY(!MakeProgramFolder("/proc/kadrion-cannot-be-here", &problem));
    QVERIFY(problem.contains("/proc/kadrion-cannot-be-here"));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ProgramFolderTest)
#include "program_folder_test.moc"
