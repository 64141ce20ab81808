// The file chooser: choosing, filters and what cannot be chosen; and over a slow disk and one that
// stops answering, where the interface thread asks the disk for nothing, so the dialog answers,
// goes elsewhere and closes while a folder is read.

#include <sys/stat.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <optional>

#include "common/system_error_text.h"
#include "dialogs/file_chooser_dialog.h"
#include "support/slow_disk.h"

namespace kadrion {
namespace {

constexpr int kDeadlineMs = 5000;

bool MakeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

QStringList Rows(const QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) rows.append(list.item(i)->text());
  return rows;
}

const QString kReading = QStringLiteral("Чтение папки…");

void Type(FileChooserDialog& dialog, const QString& text) {
  dialog.PathEdit()->clear();
  QTest::keyClicks(dialog.PathEdit(), text);
}

QListWidgetItem* Row(const FileChooserDialog& dialog, const QString& name) {
  const QList<QListWidgetItem*> found = dialog.List()->findItems(name, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.constFirst();
}

}  // namespace

class FileChooserTest : public QObject {
  Q_OBJECT

 private slots:
  // Several files picked in the list are chosen together, in the list's order.
  void SeveralFilesAreChosenInTheListsOrder() {
    QTemporaryDir dir;
    for (const char* name : {"a.jpg", "b.bmp", "c.GIF", "d.txt"}) QVERIFY(MakeFile(dir.filePath(name)));
    FileChooserDialog dialog(FileChoice{kPicturesFilters, true, false}, dir.path());
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QTRY_COMPARE(listed.count(), 1);
    QCOMPARE(Rows(*dialog.List()), (QStringList{"a.jpg", "b.bmp", "c.GIF"}));
    for (const char* name : {"c.GIF", "a.jpg"}) {
      const QPoint centre = dialog.List()->visualItemRect(Row(dialog, name)).center();
      QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
    }
    QCOMPARE(dialog.PathEdit()->text(), QStringLiteral("\"a.jpg\" \"c.GIF\""));
    QTest::mouseClick(dialog.findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenPaths(), (QStringList{dir.filePath("a.jpg"), dir.filePath("c.GIF")}));
  }

  // A folder entered from the list leaves no name of the folder left in the edit, so that Enter
  // there chooses what is picked in the new one.
  void EnteringAFolderForgetsTheNamePicked() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Sub"));
    QVERIFY(MakeFile(dir.filePath("Sub/x.jpg")));
    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, false}, dir.path());
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QTRY_COMPARE(listed.count(), 1);
    const QPoint folder = dialog.List()->visualItemRect(Row(dialog, "Sub")).center();
    QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {}, folder);
    QCOMPARE(dialog.PathEdit()->text(), QStringLiteral("Sub"));
    QTest::mouseDClick(dialog.List()->viewport(), Qt::LeftButton, {}, folder);
    QTRY_COMPARE(listed.count(), 2);
    QCOMPARE(dialog.PathEdit()->text(), QString());
    dialog.List()->setCurrentItem(Row(dialog, "x.jpg"));
    QTest::keyClick(dialog.List(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenPaths(), QStringList{dir.filePath("Sub/x.jpg")});
  }

  // Enter on a focused button presses that button, not OK.
  void EnterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << "CancelButton";
    QTest::newRow("up") << "UpButton";
  }
  void EnterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Sub"));
    QVERIFY(MakeFile(dir.filePath("Sub/x.jpg")));
    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, false}, dir.filePath("Sub"));
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(listed.count(), 1);
    dialog.List()->setCurrentItem(Row(dialog, "x.jpg"));
    auto* focused = dialog.findChild<QAbstractButton*>(button);
    QVERIFY(focused);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(dialog.ChosenPaths(), QStringList());
    if (button == "CancelButton") {
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(!dialog.isVisible());
    } else {
      QCOMPARE(dialog.Folder(), dir.path());
    }
  }

  // Each filter of the box lists the folders and the files of its patterns, in either case.
  void FilterListsItsFiles_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("all pictures") << 0 << QStringList{"Sub", "a.jpg", "b.BMP", "c.gif"};
    QTest::newRow("GIF") << 1 << QStringList{"Sub", "c.gif"};
    QTest::newRow("bitmaps") << 3 << QStringList{"Sub", "b.BMP"};
  }
  void FilterListsItsFiles() {
    QFETCH(int, filter);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Sub"));
    for (const char* name : {"a.jpg", "b.BMP", "c.gif", "d.txt"}) QVERIFY(MakeFile(dir.filePath(name)));
    FileChooserDialog dialog(FileChoice{kPicturesFilters, true, false}, dir.path());
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    QTRY_COMPARE(listed.count(), 1);
    dialog.FilterBox()->setCurrentIndex(filter);
    QTRY_COMPARE(listed.count(), filter == 0 ? 1 : 2);
    QCOMPARE(Rows(*dialog.List()), rows);
  }

  // What cannot be chosen is said, and the dialog stays open: a typed name that is not there, a
  // FIFO typed (never opened), a folder that cannot be read.
  void SaysWhatCannotBeChosen_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");  // in the status line, or in the list for a folder
    QTest::newRow("missing file") << "gone.jpg"
                                  << "gone.jpg: " + QString::fromStdString(SystemErrorText(ENOENT)) + ".";
    QTest::newRow("FIFO") << "pipe.jpg"
                          << "pipe.jpg: это не обычный файл.";
    QTest::newRow("folder that is a file")
        << "a.jpg/"
        << "Не удалось прочитать папку: " + QString::fromStdString(SystemErrorText(ENOTDIR)) + ".";
  }
  void SaysWhatCannotBeChosen() {
    QFETCH(QString, typed);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(MakeFile(dir.filePath("a.jpg")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.jpg")).constData(), 0600) == 0);
    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, false}, dir.path());
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QTRY_COMPARE(listed.count(), 1);
    if (typed.endsWith('/')) {
      dialog.GoTo(typed);
      QTRY_COMPARE(listed.count(), 2);
      QCOMPARE(Rows(*dialog.List()), QStringList{said});
    } else {
      Type(dialog, typed);
      QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
      QTRY_COMPARE(dialog.Status()->text(), dir.filePath(said));
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.ChosenPaths(), QStringList());
  }

  // Opened on a folder of a disk that stopped answering, the chooser says it is reading and
  // answers meanwhile: a typed folder elsewhere is shown, Up leaves the hung folder for its
  // parent, and Cancel closes it; the interface thread asks the disk for nothing.
  void HungFolderLeavesTheDialogAnswering() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QVERIFY(QDir(disk.Source()).mkpath("album/deep"));
    QTemporaryDir local;
    QVERIFY(QDir(local.path()).mkdir("inner"));
    QVERIFY(MakeFile(local.filePath("x.jpg")));
    disk.WatchThisThread();
    disk.Hang();
    Watchdog watchdog(disk, kDeadlineMs);

    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, true}, disk.Path("album/deep"));
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(Rows(*dialog.List()), QStringList{kReading});

    Type(dialog, local.path());
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, kDeadlineMs);
    QCOMPARE(listed.at(0).at(0).toString(), local.path());
    QCOMPARE(Rows(*dialog.List()), (QStringList{"inner", "x.jpg"}));
    QCOMPARE(dialog.PathEdit()->text(), QString());

    // Up goes from the hung folder to its parent, also hung, and from there to a good folder.
    dialog.GoTo(disk.Path("album"));
    QCOMPARE(Rows(*dialog.List()), QStringList{kReading});
    QTest::mouseClick(dialog.UpButton(), Qt::LeftButton);
    QCOMPARE(dialog.Folder(), disk.MountPoint());
    QCOMPARE(Rows(*dialog.List()), QStringList{kReading});
    QTest::mouseClick(dialog.UpButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 2, kDeadlineMs);
    QCOMPARE(listed.at(1).at(0).toString(), QFileInfo(disk.MountPoint()).path());
    QVERIFY(Row(dialog, "disk"));

    // A path typed on the hung disk is being looked at, and says so.
    Type(dialog, disk.Path("album/deep/x.jpg"));
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    QCOMPARE(dialog.Status()->text(), "Проверка «" + disk.Path("album/deep/x.jpg") + "»…");
    QVERIFY(dialog.isVisible());

    dialog.GoTo(disk.Path("album"));
    QCOMPARE(dialog.Status()->text(), QString());
    QTest::mouseClick(dialog.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY2(!watchdog.Fired(), "the chooser waited for the disk");
    QCOMPARE(disk.Counted().watched_operations, 0);
    disk.Release();
  }

  // On a slow disk, a folder typed with Enter is shown with the files the filter lets through,
  // and a file chosen there (typed, or picked in the list) is given back as its path; the interface
  // thread asks the disk for nothing on the way.
  void SlowDiskChoosesWithoutTheInterfaceThread_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("name typed, Enter") << "typed";
    QTest::newRow("path typed, OK") << "path";
    QTest::newRow("picked, OK") << "picked";
    QTest::newRow("double click") << "double click";
  }
  void SlowDiskChoosesWithoutTheInterfaceThread() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    QFETCH(QString, how);
    SlowDisk disk(50);
    QVERIFY(disk.Mounted());
    QVERIFY(QDir(disk.Source()).mkpath("music/Old"));
    for (const char* name : {"music.wav", "notes.txt", "Song.MP3"})
      QVERIFY(MakeFile(disk.Source() + "/music/" + name));
    QTemporaryDir local;
    disk.WatchThisThread();

    FileChooserDialog dialog(FileChoice{{kSoundFilter}, false, false}, local.path());
    QSignalSpy listed(&dialog, &FileChooserDialog::FolderListed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, kDeadlineMs);

    Type(dialog, disk.Path("music"));
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 2, kDeadlineMs);
    QCOMPARE(dialog.Folder(), disk.Path("music"));
    QCOMPARE(Rows(*dialog.List()), (QStringList{"Old", "music.wav", "Song.MP3"}));

    auto* ok = dialog.findChild<QPushButton*>("OkButton");
    if (how == "typed") {
      Type(dialog, "music.wav");
      QTest::keyClick(dialog.PathEdit(), Qt::Key_Enter);
    } else if (how == "path") {
      Type(dialog, disk.Path("music/music.wav"));
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      QListWidgetItem* row = Row(dialog, "music.wav");
      QVERIFY(row);
      const QPoint centre = dialog.List()->visualItemRect(row).center();
      QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {}, centre);
      QCOMPARE(dialog.PathEdit()->text(), QStringLiteral("music.wav"));
      if (how == "picked")
        QTest::mouseClick(ok, Qt::LeftButton);
      else
        QTest::mouseDClick(dialog.List()->viewport(), Qt::LeftButton, {}, centre);
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), kDeadlineMs);
    QCOMPARE(dialog.ChosenPaths(), QStringList{disk.Path("music/music.wav")});
    QCOMPARE(disk.Counted().watched_operations, 0);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::FileChooserTest)
#include "file_chooser_test.moc"
