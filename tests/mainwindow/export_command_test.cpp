/*
 * Tests the export command by driving its wizard through scripted dialogs. ExportProgram starts a
 * program with two albums, and each Script casts the dialog it is handed to the step it expects,
 * sets that step's controls and then either clicks Next or returns Rejected as a cancel would.
 * Tests queue the scripts in p.dialogs.dialog_scripts in the order the wizard shows its steps,
 * click the toolbar button, and wait with QTRY_VERIFY until the export stops running. They then
 * inspect the copied database through StoreScanner, the copied pictures and options, and the
 * messages gathered in dialogs.shown. The last two tests build single wizard dialogs directly to
 * check their layout and keys.
 */
#include "mainwindow/export_command.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "dialogs/export_wizard.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "store/store_reader.h"
#include "store/store_scanner.h"
#include "support/program_fixture.h"

namespace kadrion {
namespace {

using Script = std::function<int(QDialog&)>;

// Two albums "A" and "B" of one picture each.
class ExportProgram : public TestProgram {
 public:
  // `shipped`: the folder of the files the program ships, as for an installed program.
  explicit ExportProgram(const QString& shipped = {}) {
    // Assigned before Start so that the running program is built with the shipped folder that
    // ShippedFilesGoBesideTheCopy checks.
    shipped_folder = shipped;
    WriteOptions();
    // Album 1 ("A") holds a.jpg with a title and album 2 ("B") holds b.jpg without one; the first
    // Entry argument is the album key, as OpenAlbum(1) and OpenAlbum(2) show later.
    WriteDatabase({Album(1, "A"), Album(2, "B")},
                  {Entry(1, 1, Picture("pics/a.jpg"), "Заголовок"), Entry(2, 1, Picture("pics/b.jpg"))});
    Start();
  }
  // Not created by the constructor, so a cancelled wizard can be checked by the folder's absence.
  QString Target() const { return Path("out"); }
  void Export() { Window().Tools().Button("SpeedButton11")->click(); }
};

// `choose` ticks the "choose albums" button rather than "all"; with `next` false the script
// returns Rejected without clicking, which is how a test cancels at this step.
Script Start(bool choose, bool next = true) {
  return [=](QDialog& dialog) {
    auto& start = dynamic_cast<ExportStartDialog&>(dialog);
    (choose ? start.ChooseButton() : start.AllButton())->setChecked(true);
    // No click has happened here, so the dialog never sets its own result.
    if (!next) return int(QDialog::Rejected);
    start.NextButton()->click();
    // After the Next click the dialog has set its result, and that value is what the wizard
    // receives.
    return dialog.result();
  };
}
// Indexes are 0-based positions in Boxes(); at() throws on an index past the last box.
Script Pick(std::vector<int> ticked, bool next = true) {
  return [=](QDialog& dialog) {
    auto& pick = dynamic_cast<ExportAlbumsDialog&>(dialog);
    for (int index : ticked) pick.Boxes().at(size_t(index))->setChecked(true);
    if (!next) return int(QDialog::Rejected);
    pick.NextButton()->click();
    return dialog.result();
  };
}
Script Where(const QString& folder, bool next = true) {
  return [=](QDialog& dialog) {
    auto& where = dynamic_cast<ExportFolderDialog&>(dialog);
    where.FolderEdit()->setText(folder);
    if (!next) return int(QDialog::Rejected);
    where.NextButton()->click();
    return dialog.result();
  };
}

// Reads every album record in stored order, so records[i] is the i-th album written to the copy.
std::vector<AlbumRecord> Records(const QString& db) {
  std::vector<AlbumRecord> records;
  StoreScanner scanner(db.toStdString());
  for (int i = 0; i < scanner.AlbumCount(); ++i) records.push_back(scanner.ReadAlbumRecord(i));
  return records;
}

}  // namespace

class ExportCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // Cancelling at any step exports nothing and creates no folder.
  void CancelledWizard_data() {
    // Each step value indexes the scripts list below, one entry per place the wizard can be
    // cancelled.
    QTest::addColumn<int>("step");
    QTest::newRow("first dialog") << 0;
    QTest::newRow("album choice") << 1;
    QTest::newRow("folder after a choice") << 2;
    QTest::newRow("folder for all") << 3;
  }
  void CancelledWizard() {
    QFETCH(int, step);
    ExportProgram p;
    const QString target = p.Target();
    // Choosing "all" skips the album picker, which is why the last list goes straight from Start
    // to Where.
    const QList<QList<Script>> scripts = {
        {Start(false, false)},
        {Start(true), Pick({0}, false)},
        {Start(true), Pick({0}), Where(target, false)},
        {Start(false), Where(target, false)},
    };
    p.dialogs.dialog_scripts = scripts[step];
    p.Export();
    // An empty queue shows the wizard asked for exactly as many dialogs as were scripted.
    QVERIFY(p.dialogs.dialog_scripts.isEmpty());
    QVERIFY(!p.Window().Export().Running());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  void ExportAllAlbums() {
    ExportProgram p;
    // The trailing slash checks that a folder given with a final separator still gets Photos.dat
    // straight inside it.
    p.dialogs.dialog_scripts = {Start(false), Where(p.Target() + "/")};
    p.Export();
    // Right after the click the export is either still running in the background or already
    // finished and reported; either case is accepted before waiting.
    QVERIFY(p.Window().Export().Running() || !p.dialogs.shown.isEmpty());
    QTRY_VERIFY(!p.Window().Export().Running());
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("завершён")), qPrintable(p.dialogs.shown[0]));
    const auto records = Records(p.Target() + "/Photos.dat");
    QCOMPARE(records.size(), size_t{2});
    QCOMPARE(records[1].AlbumName, std::string("B"));
    // Each picture is copied under the target at its full original path, so Target() is simply
    // prefixed to Path().
    QVERIFY(QFileInfo::exists(p.Target() + p.Path("pics/a.jpg")));
    QVERIFY(QFileInfo::exists(p.Target() + "/PhotoOptions.ini"));
  }

  // The copy records the folder it was made for; moved with mv and started from its new place, it
  // shows every picture from there, while its database keeps the paths as they were written.
  void MovedCopyFindsItsPictures() {
    ExportProgram p;
    p.dialogs.dialog_scripts = {Start(false), Where(p.Target())};
    p.Export();
    QTRY_VERIFY(!p.Window().Export().Running());
    // The copy's options record the export folder as the target, before any move.
    QCOMPARE(QString::fromStdString(
                 Read(OptionsFile(p.Path("out/PhotoOptions.ini").toStdString()), kExportFolder)),
             p.Target());
    p.Stop();
    const QString moved = p.Path("moved");
    QVERIFY(QDir().rename(p.Target(), moved));

    // Restarted from the moved folder, the copy has to find its pictures there rather than at the
    // recorded target.
    p.Build(moved);
    p.Window().show();
    p.Window().Album().OpenAlbum(1);
    QCOMPARE(p.Session().Pictures().size(), size_t{1});
    // The shown path swaps the recorded target for the new folder: moved + the original absolute
    // path.
    QCOMPARE(p.Session().Pictures()[0].path, moved + p.Path("pics/a.jpg"));
    const std::string stored_path = (p.Target() + p.Path("pics/a.jpg")).toStdString();
    const auto stored = [&] {
      return FindPicture((moved + "/Photos.dat").toStdString(), 1, 1).value_or(Picture{});
    };
    // The database itself still holds the path under the old target, unchanged by the move.
    QCOMPARE(stored().FileName, stored_path);
    QCOMPARE(stored().Title, std::string("Заголовок"));

    p.Window().Album().OpenAlbum(2);
    QCOMPARE(p.Session().Pictures().size(), size_t{1});
    QCOMPARE(p.Session().Pictures()[0].path, moved + p.Path("pics/b.jpg"));
  }

  // An installed program reads the files it ships from a folder of their own; the exported copy
  // gets them beside itself, so that it runs on its own.
  void ShippedFilesGoBesideTheCopy() {
    QTemporaryDir shipped;
    const QStringList names{"Cant Open.jpg", "Cant Open.gif", "nextversion.htm"};
    for (const QString& name : names) {
      QFile file(shipped.filePath(name));
      // Each file holds its own name, so a copy can be compared byte for byte with the name it
      // should have.
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) == name.toUtf8().size());
    }
    ExportProgram p(shipped.path());
    p.dialogs.dialog_scripts = {Start(false), Where(p.Target())};
    p.Export();
    QTRY_VERIFY(!p.Window().Export().Running());
    // The shipped files land only in the copy, never in the program folder.
    QVERIFY(!QFileInfo::exists(p.Path("Cant Open.jpg")));
    for (const QString& name : names) {
      QFile copy(p.Target() + '/' + name);
      QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(name));
      QCOMPARE(copy.readAll(), name.toUtf8());
    }
  }

  void ExportChosenAlbum() {
    ExportProgram p;
    // Pick({1}) ticks the second box, album "B".
    p.dialogs.dialog_scripts = {Start(true), Pick({1}), Where(p.Target())};
    p.Export();
    QTRY_VERIFY(!p.Window().Export().Running());
    const auto records = Records(p.Target() + "/Photos.dat");
    QCOMPARE(records.size(), size_t{1});
    // The exported album is renumbered from key 2 to 1 in the copy.
    QCOMPARE(records[0].AlbumKey, 1);
    QCOMPARE(records[0].AlbumName, std::string("B"));
    QVERIFY(!QFileInfo::exists(p.Target() + p.Path("pics/a.jpg")));
    QVERIFY(QFileInfo::exists(p.Target() + p.Path("pics/b.jpg")));
  }

  // The program folder itself is refused with a message; its database stays as it was.
  void ProgramFolderIsRefused() {
    ExportProgram p;
    QFile db(p.Path("Photos.dat"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    const QByteArray before = db.readAll();
    db.close();
    // The program's own folder is given as the target.
    p.dialogs.dialog_scripts = {Start(false), Where(p.Folder())};
    p.Export();
    QTRY_VERIFY(!p.Window().Export().Running());
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("папку самой программы")),
             qPrintable(p.dialogs.shown[0]));
    QVERIFY(db.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows the refused export did not touch the program's database.
    QCOMPARE(db.readAll(), before);
  }

  void AlbumsInColumnsOfSeven() {
    std::vector<QString> names;
    for (int i = 1; i <= 9; ++i) names.push_back(QStringLiteral("Альбом %1").arg(i));
    // Nine albums overflow a column of seven, which forces a second column.
    ExportAlbumsDialog dialog(names, WindowTheme{});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Выбор альбомов для экспорта"));
    QCOMPARE(dialog.size(), QSize(388, 254));
    QCOMPARE(dialog.Boxes().size(), size_t{9});
    const auto& boxes = dialog.Boxes();
    // Box 6 is the seventh and last of the first column; box 7 starts the second column at the
    // first row's height.
    QCOMPARE(boxes[6]->x(), boxes[0]->x());
    QVERIFY(boxes[7]->x() > boxes[6]->x());
    QCOMPARE(boxes[7]->y(), boxes[0]->y());
    for (QCheckBox* box : boxes) QVERIFY(!box->isChecked());
    boxes[8]->setChecked(true);
    boxes[2]->setChecked(true);
    // Selection gives 1-based album numbers in ascending order, whatever order the boxes were
    // ticked in: boxes 8 and 2 become {3, 9}.
    QCOMPARE(dialog.Selection(), (std::vector<int>{3, 9}));
  }

  // Enter released in the folder field is "Дальше"; ". . ." takes the chooser's folder.
  void FolderDialog() {
    ScriptedDialogs dialogs;
    ExportFolderDialog dialog(dialogs, WindowTheme{});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Куда экспортировать"));
    QVERIFY(dialog.Folder().isEmpty());
    // The chooser behind ". . ." returns the next queued folder.
    dialogs.folders = {QStringLiteral("/media/stick")};
    dialog.ChooseButton()->click();
    QCOMPARE(dialog.Folder(), QStringLiteral("/media/stick"));
    dialog.show();
    // Return is sent as a release, not a press, and accepts the dialog as "Дальше" does.
    QTest::keyRelease(dialog.FolderEdit(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::ExportCommandTest)
#include "export_command_test.moc"
