#include "app/program.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "mainwindow/main_window.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "support/program_fixture.h"

namespace kadrion {

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  // Two programs in one process share nothing: each works on its own folder and session.
  void TwoProgramsInOneProcess() {
    TestProgram first;
    TestProgram second;
    first.WriteOptions("CountWidth=3\r\n");
    second.WriteOptions("CountWidth=7\r\n");
    first.Start();
    second.Start();
    QCOMPARE(first.Session().ColumnCount(), 3);
    QCOMPARE(second.Session().ColumnCount(), 7);
    first.Window().findChild<QSpinBox*>("SpinEdit1")->setValue(5);
    QCOMPARE(second.Session().ColumnCount(), 7);
    QCOMPARE(Read(OptionsFile(second.Path("PhotoOptions.ini").toStdString()), kCountWidth), 7);
    QCOMPARE(Read(OptionsFile(first.Path("PhotoOptions.ini").toStdString()), kCountWidth), 5);
  }

  // The program ends when its main window has closed and stored what it keeps.
  void FinishesWhenTheWindowCloses() {
    TestProgram p;
    p.WriteOptions();
    p.Start();
    QSignalSpy finished(&p.Running(), &Program::Finished);
    p.Window().close();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Read(OptionsFile(p.Path("PhotoOptions.ini").toStdString()), IntOption{kWindowWidth.key, 0}),
             p.Window().width());
  }

  // The first showing makes the program folder ready: the default cover is written there.
  void FirstShowingPreparesTheFolder() {
    TestProgram p;
    p.Build();
    QVERIFY(!QFile::exists(p.Path("Obl.dat")));
    p.Window().show();
    QVERIFY(QFile::exists(p.Path("Obl.dat")));
    QVERIFY(p.dialogs.shown.isEmpty());
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ProgramTest)
#include "program_test.moc"
