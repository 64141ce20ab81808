#include <QTest>

#include "app/splash_window.h"

namespace kadrion {

class SplashTest : public QObject {
  Q_OBJECT

 private slots:
  // Without a click: the main window is shown at the second tick and the splash closes.
  void ShowsMainAtSecondTick() {
    bool ready = false;
    int shown = 0;
    SplashWindow splash([&] { ++shown, ready = true; }, ready);
    splash.show();
    splash.SplashTick();
    QCOMPARE(shown, 0);
    QCOMPARE(splash.TickCounter(), 1);
    splash.SplashTick();
    QCOMPARE(shown, 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.TimerActive());
    QCOMPARE(splash.TickCounter(), -2);
    QVERIFY(!ready);
  }

  // An early click shows the main window at once; the timer then counts back to zero.
  void ClickShowsMainAtOnce() {
    bool ready = false;
    int shown = 0;
    SplashWindow splash([&] { ++shown, ready = true; }, ready);
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton);
    QCOMPARE(shown, 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(splash.TimerActive());
    const QList<int> counters = {-2, -1, 0};
    for (int expected : counters) {
      splash.SplashTick();
      QCOMPARE(splash.TickCounter(), expected);
    }
    QVERIFY(!splash.TimerActive());
    QCOMPARE(shown, 1);
  }

  // While a start-up message is open the main window is not ready yet: the third tick
  // closes the splash behind the message.
  void ThirdTickClosesBehindMessage() {
    bool ready = false;
    int shown = 0;
    SplashWindow splash([&] { ++shown; }, ready);
    splash.show();
    splash.SplashTick();
    splash.SplashTick();
    QCOMPARE(shown, 1);
    splash.SplashTick();  // a tick that arrives while the message is open
    QCOMPARE(shown, 2);
    QVERIFY(!splash.isVisible());
  }

  void HasPictureSize() {
    bool ready = false;
    SplashWindow splash([] {}, ready);
    QCOMPARE(splash.size(), QSize(350, 400));
    QCOMPARE(splash.objectName(), QStringLiteral("TForm1"));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SplashTest)
#include "splash_test.moc"
