#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include "app/viewer_launcher.h"
#include "dialogs/settings_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_bar.h"
#include "support/posted_events.h"
#include "support/program_fixture.h"

namespace kadrion {

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  // The icon is there exactly while the option is on, from the start and at once after OK.
  void IconFollowsTheOption() {
    TestProgram p;
    p.WriteOptions("Tray=1\r\n");
    p.Start();
    QVERIFY(p.tray.shown);
    QTRY_VERIFY(!p.tray.taskbar_button);
    p.dialogs.dialog_scripts = {[](QDialog& dialog) {
      static_cast<SettingsDialog&>(dialog).Box(7)->setChecked(false);
      return int(QDialog::Accepted);
    }};
    p.Window().Tools().Button("SpeedButton8")->click();
    QVERIFY(!p.tray.shown);
    QVERIFY(p.tray.taskbar_button);
    p.Window().close();
    QVERIFY(!p.tray.shown);
  }

  // Minimising hides the window only with the option on and a notification area to come back
  // from; a left click on the icon brings it back.
  void MinimiseHides_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("tray") << QByteArray("Tray=1\r\n") << true << true;
    QTest::newRow("no tray option") << QByteArray() << true << false;
    QTest::newRow("no notification area") << QByteArray("Tray=1\r\n") << false << false;
  }
  void MinimiseHides() {
    QFETCH(QByteArray, options);
    QFETCH(bool, available);
    QFETCH(bool, hidden);
    TestProgram p;
    p.WriteOptions(options);
    p.tray.available = available;
    MainWindow& window = p.Start();
    QVERIFY(QueuedWorkDone());
    // Without a notification area the taskbar button stays, or nothing would show the window.
    QCOMPARE(p.tray.taskbar_button, !hidden);
    window.showMinimized();
    QVERIFY(QueuedWorkDone());
    QCOMPARE(window.isVisible(), !hidden);
    if (!hidden) return;
    p.tray.Click();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
  }

  // With a viewer opened on a cell, the click brings the window back with the viewer in front.
  void ClickRaisesTheViewer() {
    TestProgram p;
    p.WriteOptions("Tray=1\r\n");
    p.WriteDatabase({TestProgram::Album(1, "Море")}, {TestProgram::Entry(1, 1, p.Picture("1.jpg"))});
    MainWindow& window = p.Start();
    window.Album().OpenAlbum(1);
    ViewerWindow* viewer = p.Running().Viewers().OpenOnCell(0);
    QVERIFY(viewer);
    window.showMinimized();
    viewer->showMinimized();
    QVERIFY(QueuedWorkDone());
    QVERIFY(!window.isVisible());
    p.tray.Click();
    QVERIFY(window.isVisible());
    QVERIFY(!viewer->isMinimized());
    viewer->close();
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::TrayTest)
#include "tray_test.moc"
