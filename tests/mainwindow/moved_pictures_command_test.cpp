/*
 * Tests the command that finds pictures whose folder was moved. The fixture writes two albums with
 * files under old and renames old to new before the program starts. It then finds the
 * missing-files strip, its label and the find button by object name. Each test opens an album,
 * waits for its cells, drives the folder chooser and the question dialog through scripted dialogs,
 * and compares the stored file names. The chooser's folder and the question script must be set
 * before the button is clicked, because the command consumes them while it runs.
 */
#include "mainwindow/moved_pictures_command.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialogs/moved_pictures_question.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_menu.h"
#include "support/program_fixture.h"

namespace kadrion {
namespace {

// Album "Sea" holds a.jpg and b.jpg of old/Sea; album "Other" holds old/Sea/Deep/c.jpg and a file
// that stays. The folder old is then moved to new, as with mv.
class MovedProgram : public TestProgram {
 public:
  MovedProgram() {
    WriteOptions();
    WriteDatabase({Album(1, "Sea"), Album(2, "Other")},
                  {Entry(1, 1, Picture("old/Sea/a.jpg"), "Заголовок"), Entry(1, 2, Picture("old/Sea/b.jpg")),
                   Entry(2, 1, Picture("old/Sea/Deep/c.jpg")), Entry(2, 2, Picture("kept/d.jpg"))});
    // The rename comes before Start, so the program first sees these albums with their files
    // already gone.
    QVERIFY(QDir().rename(Path("old"), Path("new")));
    Start();
  }
  QWidget* Strip() { return Window().findChild<QWidget*>(QStringLiteral("MissingStrip")); }
  QString StripText() {
    // The label's accessible name carries the count text compared by the tests.
    return Window().findChild<QLabel*>(QStringLiteral("MissingLabel"))->accessibleName();
  }
  QPushButton* FindButton() { return Window().findChild<QPushButton*>(QStringLiteral("FindMovedButton")); }
  std::vector<std::string> StoredFiles(int key) {
    std::vector<std::string> files;
    for (const AlbumPicture& picture : Pictures(key)) files.push_back(picture.FileName);
    return files;
  }
  // Gives a fixture-relative name as a full path string, so it compares directly with the stored
  // FileName values.
  std::string P(const char* name) { return Path(QString::fromUtf8(name)).toStdString(); }
};

}  // namespace

class MovedPicturesCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // The strip and the picture menu's item tell an album whose folder moved from an empty one.
  void StripTellsWhatIsMissing() {
    MovedProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.WaitForCells());
    QVERIFY(p.Strip()->isVisible());
    // Both a.jpg and b.jpg lie under the renamed folder, hence 2 of 2; album 2 shows 1 of 2
    // because kept/d.jpg never moved.
    QCOMPARE(p.StripText(), QStringLiteral("Не найдено картинок: 2 из 2."));
    QCOMPARE(p.FindButton()->accessibleName(), QStringLiteral("Найти перемещённые картинки…"));
    PictureMenu& menu = *p.Window().findChild<PictureMenu*>();
    const QList<QAction*> actions = menu.actions();
    // The item N8 must stand last, right after a separator.
    QCOMPARE(actions.last()->objectName(), QStringLiteral("N8"));
    QVERIFY(actions.at(actions.size() - 2)->isSeparator());
    QVERIFY(menu.findChild<QAction*>("N8")->isEnabled());

    p.Window().Album().OpenAlbum(2);
    QVERIFY(p.WaitForCells());
    QCOMPARE(p.StripText(), QStringLiteral("Не найдено картинок: 1 из 2."));
    // Writing c.jpg back at its old path makes album 2 whole again, so reopening it hides the
    // strip and disables N8.
    p.WriteFile(QStringLiteral("old/Sea/Deep/c.jpg"), "x");
    p.Window().Album().OpenAlbum(2);
    QVERIFY(p.WaitForCells());
    QVERIFY(!p.Strip()->isVisible());
    QVERIFY(!menu.findChild<QAction*>("N8")->isEnabled());
  }

  // The chooser, the search, one question: "Нет" changes nothing; "Да" fixes the open album's
  // paths, and with the tick the other album's too; the sheet shows the pictures at once.
  void FindAndFix_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("tick");
    QTest::newRow("no") << false << false;
    QTest::newRow("yes") << true << false;
    QTest::newRow("yes, other albums too") << true << true;
  }
  void FindAndFix() {
    QFETCH(bool, yes);
    QFETCH(bool, tick);
    MovedProgram p;
    p.Window().Album().OpenAlbum(1);
    QVERIFY(p.WaitForCells());
    // No picture of album 1 counts while both files are missing; after a "Да" the count becomes 2.
    QCOMPARE(p.Session().PictureCount(), 0);
    p.dialogs.folders = {p.Path("new")};
    QString question;
    // The script reads the question, ticks the other-albums box when asked, clicks a button and
    // returns the result; the emptied script list shows it ran.
    p.dialogs.dialog_scripts = {[&](QDialog& dialog) {
      auto& asked = dynamic_cast<MovedPicturesQuestion&>(dialog);
      question = asked.findChild<QLabel*>(QStringLiteral("QuestionLabel"))->text();
      if (tick) asked.OtherAlbumsBox()->setChecked(true);
      (yes ? asked.YesButton() : asked.NoButton())->click();
      return dialog.result();
    }};
    p.FindButton()->click();
    QCOMPARE(p.dialogs.folder_captions, QStringList{QStringLiteral("Где теперь картинки?")});
    // The search runs in the background, so the checks wait until it has ended.
    QTRY_VERIFY(!p.Window().MovedPictures().Running());
    QVERIFY(p.dialogs.dialog_scripts.isEmpty());
    QCOMPARE(question, QStringLiteral("Найдено 2 из 2. Исправить пути?"));
    // No message box may appear; on failure the shown texts are printed.
    QVERIFY2(p.dialogs.shown.isEmpty(), qPrintable(p.dialogs.shown.join('\n')));

    const std::vector<std::string> album1 =
        yes ? std::vector<std::string>{p.P("new/Sea/a.jpg"), p.P("new/Sea/b.jpg")}
            : std::vector<std::string>{p.P("old/Sea/a.jpg"), p.P("old/Sea/b.jpg")};
    QCOMPARE(p.StoredFiles(1), album1);
    // Only with the tick is c.jpg of album Other rewritten; kept/d.jpg stays as it is.
    const std::vector<std::string> album2 = {p.P(tick ? "new/Sea/Deep/c.jpg" : "old/Sea/Deep/c.jpg"),
                                             p.P("kept/d.jpg")};
    QCOMPARE(p.StoredFiles(2), album2);
    // Fixing the paths keeps entry 1's title.
    QCOMPARE(p.Stored(1, 1).Title, std::string("Заголовок"));
    QCOMPARE(p.Session().PictureCount(), yes ? 2 : 0);
    QCOMPARE(p.Strip()->isVisible(), !yes);
  }

  // A cancelled chooser searches nothing.
  void CancelledChooser() {
    MovedProgram p;
    p.Window().Album().OpenAlbum(1);
    // With no folder scripted, the chooser yields none, so no search runs and no dialog is shown.
    p.FindButton()->click();
    QVERIFY(!p.Window().MovedPictures().Running());
    QVERIFY(p.dialogs.shown.isEmpty());
    QCOMPARE(p.StoredFiles(1), (std::vector<std::string>{p.P("old/Sea/a.jpg"), p.P("old/Sea/b.jpg")}));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::MovedPicturesCommandTest)
#include "moved_pictures_command_test.moc"
