#include "widgets/caption_fields.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "support/scripted_dialogs.h"

namespace kadrion {
namespace {

const CaptionFieldsLayout kLayout{{5, 29, 53},           {3, 27, 51},    88,      22, 15, {},
                                  QRect(64, 27, 22, 22), "SpeedButton2", "Timer1"};

}  // namespace

class CaptionFieldsTest : public QObject {
  Q_OBJECT

 private slots:
  // A script of arrow ticks ('<' hides one character, '>' brings back up to two) and typing
  // (anything else, typed at the end of the edit) over the title "Holiday": what the edit shows,
  // what the fields hold whole, and whether the user edited anything.
  void ScrollingOnlyChangesWhatIsShown_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<bool>("edited");
    QTest::newRow("two left ticks") << "<<"
                                    << "liday"
                                    << "Holiday" << false;
    QTest::newRow("back to the whole text") << "<<>"
                                            << "Holiday"
                                            << "Holiday" << false;
    QTest::newRow("empty, then two back") << "<<<<<<<<>"
                                          << "ay"
                                          << "Holiday" << false;
    QTest::newRow("right tick with nothing hidden") << ">"
                                                    << "Holiday"
                                                    << "Holiday" << false;
    QTest::newRow("typed into the scrolled edit") << "<<!"
                                                  << "liday!"
                                                  << "Holiday!" << true;
    QTest::newRow("typed, scrolled, back") << "!<<<>>"
                                           << "Holiday!"
                                           << "Holiday!" << true;
  }
  void ScrollingOnlyChangesWhatIsShown() {
    QFETCH(QString, script);
    QFETCH(QString, shown);
    QFETCH(QString, whole);
    QFETCH(bool, edited);
    ScriptedDialogs dialogs;
    CaptionFields fields(kLayout, dialogs);
    fields.ShowTexts({QStringLiteral("Holiday"), QStringLiteral("25.03.2003"), QString()});
    QSignalSpy edits(&fields, &CaptionFields::Edited);
    QLineEdit* title = fields.Edit(0);
    for (const QChar c : script) {
      if (c == '<' || c == '>') {
        fields.ScrollTimer()->setProperty("tag", c == '<' ? 1 : 2);
        fields.ScrollTick();
      } else {
        title->end(false);
        QTest::keyClick(title, c.toLatin1());
      }
    }
    QCOMPARE(title->text(), shown);
    QCOMPARE(fields.Texts().Title, whole);
    QCOMPARE(fields.Texts().Date, QStringLiteral("25.03.2003"));
    QCOMPARE(edits.count() > 0, edited);
  }

  // The limit counts the part scrolled out of view: a change that would make the whole text
  // longer than the database holds is refused.
  void LimitCountsTheHiddenPart() {
    ScriptedDialogs dialogs;
    CaptionFields fields(kLayout, dialogs);
    fields.ShowTexts({QString(kCaptionLimit, 'a'), {}, {}});
    QSignalSpy refused(&fields, &CaptionFields::TextRefused);
    fields.ScrollTimer()->setProperty("tag", 1);
    for (int i = 0; i < 10; ++i) fields.ScrollTick();
    fields.Edit(0)->end(false);
    QTest::keyClick(fields.Edit(0), 'b');
    QCOMPARE(refused.count(), 1);
    QCOMPARE(fields.Texts().Title, QString(kCaptionLimit, 'a'));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::CaptionFieldsTest)
#include "caption_fields_test.moc"
