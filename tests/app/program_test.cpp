#include "app/program.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <csignal>

#include "app/close_signals.h"
#include "mainwindow/main_window.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "support/posted_events.h"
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

  // A folder or picture the program is given opens the add-album dialog with its folder filled in,
  // once the main window is up (a start with a path) or at once (a later start's path); never on
  // top of a dialog the user is answering.
  void GivenPathFillsTheAddAlbumDialog() {
    TestProgram p;
    p.WriteOptions();
    p.Picture("Поездка в лес/a.jpg");
    QStringList folders;
    // The given path is looked at off the interface thread: the folder is filled once it was.
    const auto record = RecordAddAlbumFolders(folders, true);
    p.dialogs.dialog_scripts = {record, record, record};  // a third would be a dialog too many
    p.Build();
    p.Running().OpenRequested(p.Path("Поездка в лес/a.jpg"));
    QVERIFY(QueuedWorkDone());
    QVERIFY(folders.isEmpty());  // the main window is not up yet
    p.Window().show();
    // A picture stands for its folder, which names the album.
    QTRY_COMPARE(folders, QStringList{p.Path("Поездка в лес") + "|Поездка в лес"});

    p.Running().OpenRequested(p.Path("Поездка в лес"));
    QTRY_COMPARE(folders.size(), 2);
    QCOMPARE(folders.last(), p.Path("Поездка в лес") + "|Поездка в лес");

    QDialog busy(&p.Window());
    busy.setModal(true);
    busy.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &busy);
    p.Running().OpenRequested(p.Path("Поездка в лес"));
    QVERIFY(QueuedWorkDone());
    QCOMPARE(folders.size(), 2);
  }

  // Started as a user starts it, through the splash: a path a later start hands over once the
  // splash has gone still opens the add-album dialog.
  void PathHandedOverAfterTheSplash() {
    TestProgram p;
    p.WriteOptions();
    p.Picture("Море/a.jpg");
    QStringList folders;
    p.dialogs.dialog_scripts = {RecordAddAlbumFolders(folders)};
    p.Build().Start();
    QTRY_VERIFY_WITH_TIMEOUT(p.Window().isVisible(), 5000);
    QVERIFY(QueuedWorkDone());
    p.Running().OpenRequested(p.Path("Море"));
    QTRY_COMPARE(folders, QStringList{p.Path("Море")});
  }

  // SIGTERM and SIGINT close the program as its close button does: the window's place is written.
  void SignalClosesLikeTheCloseButton_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void SignalClosesLikeTheCloseButton() {
    QFETCH(int, signal_number);
    TestProgram p;
    p.WriteOptions({}, {700, 500});
    p.Start();
    p.Window().resize(820, 560);
    CloseSignals signals_;
    connect(&signals_, &CloseSignals::CloseRequested, &p.Running(), &Program::CloseRequested);
    QSignalSpy finished(&p.Running(), &Program::Finished);
    QCOMPARE(std::raise(signal_number), 0);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!p.Window().isVisible());
    QCOMPARE(Read(OptionsFile(p.Path("PhotoOptions.ini").toStdString()), IntOption{kWindowWidth.key, 0}),
             820);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ProgramTest)
#include "program_test.moc"
