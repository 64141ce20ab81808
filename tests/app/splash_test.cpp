#include <QDialog>
#include <QTest>

#include "app/splash_aware_dialogs.h"
#include "app/splash_window.h"
#include "support/scripted_dialogs.h"

namespace kadrion {
namespace {

// Notes whether the splash was still on screen when each box came up.
class WitnessDialogs : public ScriptedDialogs {
 public:
  explicit WitnessDialogs(const QWidget& splash) : splash_(splash) {}
  void Information(QWidget* parent, const QString& text) override {
    Note();
    ScriptedDialogs::Information(parent, text);
  }
  bool Question(QWidget* parent, const QString& text) override {
    Note();
    return ScriptedDialogs::Question(parent, text);
  }
  std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) override {
    Note();
    return ScriptedDialogs::ChooseDate(parent, start);
  }
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start,
                                      const QString& caption = {}) override {
    Note();
    return ScriptedDialogs::ChooseFolder(parent, start, caption);
  }
  QStringList ChoosePictures(QWidget* parent) override {
    Note();
    return ScriptedDialogs::ChoosePictures(parent);
  }
  int RunDialog(QDialog& dialog) override {
    Note();
    return ScriptedDialogs::RunDialog(dialog);
  }

  QList<bool> splash_visible;

 private:
  void Note() { splash_visible.append(splash_.isVisible()); }
  const QWidget& splash_;
};

}  // namespace

class SplashTest : public QObject {
  Q_OBJECT

 private slots:
  // Without a click: the main window is shown at the second tick and the splash closes.
  void ShowsMainAtSecondTick() {
    int shown = 0;
    SplashWindow splash([&] { ++shown, splash.MainReady(); });
    splash.show();
    splash.SplashTick();
    QCOMPARE(shown, 0);
    QCOMPARE(splash.TickCounter(), 1);
    splash.SplashTick();
    QCOMPARE(shown, 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.TimerActive());
    QCOMPARE(splash.TickCounter(), -2);
  }

  // An early click shows the main window at once; the timer then counts back to zero.
  void ClickShowsMainAtOnce() {
    int shown = 0;
    SplashWindow splash([&] { ++shown, splash.MainReady(); });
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
    int shown = 0;
    SplashWindow splash([&] { ++shown; });
    splash.show();
    splash.SplashTick();
    splash.SplashTick();
    QCOMPARE(shown, 1);
    splash.SplashTick();  // a tick that arrives while the message is open
    QCOMPARE(shown, 2);
    QVERIFY(!splash.isVisible());
  }

  // A start-up message (a changed database version, a damaged database, a folder that cannot be
  // written) would open under the splash, which stays on top: every box closes the splash first.
  void BoxesCloseSplashFirst_data() {
    QTest::addColumn<int>("box");
    QTest::newRow("information") << 0;
    QTest::newRow("question") << 1;
    QTest::newRow("calendar") << 2;
    QTest::newRow("folder") << 3;
    QTest::newRow("pictures") << 4;
    QTest::newRow("own dialog") << 5;
  }
  void BoxesCloseSplashFirst() {
    QFETCH(int, box);
    SplashWindow splash([] {});
    WitnessDialogs inner(splash);
    SplashAwareDialogs dialogs(inner);
    dialogs.SetSplash(&splash);
    splash.show();
    QDialog dialog;
    switch (box) {
      case 0:
        dialogs.Information(nullptr, QStringLiteral("Несоответствие версии базы"));
        break;
      case 1:
        inner.answers = {true};
        dialogs.Question(nullptr, QStringLiteral("?"));
        break;
      case 2:
        dialogs.ChooseDate(nullptr, QDate(2024, 1, 1));
        break;
      case 3:
        dialogs.ChooseFolder(nullptr, QString());
        break;
      case 4:
        dialogs.ChoosePictures(nullptr);
        break;
      default:
        dialogs.RunDialog(dialog);
        break;
    }
    QCOMPARE(inner.splash_visible, QList<bool>{false});
    // The splash may be gone before a later box.
    {
      SplashWindow gone([] {});
      dialogs.SetSplash(&gone);
    }
    dialogs.Information(nullptr, QStringLiteral("Photos.dat"));
    QCOMPARE(inner.splash_visible.size(), 2);
  }

  void HasPictureSize() {
    SplashWindow splash([] {});
    QCOMPARE(splash.size(), QSize(350, 400));
    QCOMPARE(splash.objectName(), QStringLiteral("TForm1"));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::SplashTest)
#include "splash_test.moc"
