// The folder chooser's tree: folders read on workers and merged with the ones put in from a path,
// and over a slow disk and one that stops answering, where the interface thread asks the disk for
// nothing.

#include "dialogs/folder_chooser.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <optional>

#include "support/slow_disk.h"

namespace kadrion {
namespace {

constexpr int kDeadlineMs = 5000;

// The row of the tree that shows `path`, found by the names on the way; invalid when not there.
QModelIndex IndexOf(const FolderChooser& chooser, const QString& path) {
  const QAbstractItemModel& model = *chooser.Tree()->model();
  QModelIndex index = model.index(0, 0);
  for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
    const QModelIndexList found =
        model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (found.isEmpty()) return {};
    index = found.constFirst();
  }
  return index;
}

QStringList Rows(const FolderChooser& chooser, const QString& path) {
  const QAbstractItemModel& model = *chooser.Tree()->model();
  const QModelIndex parent = IndexOf(chooser, path);
  QStringList rows;
  for (int row = 0; row < model.rowCount(parent); ++row)
    rows.append(model.index(row, 0, parent).data().toString());
  return rows;
}

const QString kReading = QStringLiteral("Чтение папки…");

}  // namespace

class FolderChooserTest : public QObject {
  Q_OBJECT

 private slots:
  // A folder's listing joins the folders put in from a path in one order; a folder the user
  // chose stays in the tree, chosen, when the listing does not have it.
  void ListingJoinsTheChosenFolder_data() {
    QTest::addColumn<QStringList>("folders");  // on the disk
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("among others") << QStringList{"A", "b", "C"} << "b" << QStringList{"A", "b", "C"};
    QTest::newRow("gone") << QStringList{"A", "C"} << "B" << QStringList{"A", "B", "C"};
    QTest::newRow("hidden") << QStringList{"A", ".git"} << ".config" << QStringList{".config", "A"};
    QTest::newRow("numbers by value") << QStringList{"2", "10"} << "9" << QStringList{"2", "9", "10"};
    QTest::newRow("alone") << QStringList{} << "new" << QStringList{"new"};
  }
  void ListingJoinsTheChosenFolder() {
    QFETCH(QStringList, folders);
    QFETCH(QString, chosen);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    for (const QString& folder : folders) QVERIFY(QDir(dir.path()).mkdir(folder));
    FolderChooser chooser;
    QSignalSpy listed(&chooser, &FolderChooser::FolderListed);
    chooser.SelectFolder(dir.filePath(chosen));
    QCOMPARE(chooser.Path(), dir.filePath(chosen));
    QTRY_VERIFY(listed.contains(QVariantList{dir.path()}));
    QCOMPARE(Rows(chooser, dir.path()), rows);
    QCOMPARE(chooser.Tree()->currentIndex(), IndexOf(chooser, dir.filePath(chosen)));
    QCOMPARE(chooser.Path(), dir.filePath(chosen));
  }

  // The folder chosen stays in view while the folders above it arrive and push it down.
  void ChosenFolderStaysInView() {
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i) QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("f%1").arg(i)));
    FolderChooser chooser;
    QSignalSpy listed(&chooser, &FolderChooser::FolderListed);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.SelectFolder(dir.filePath("f59"));
    QTRY_VERIFY(listed.contains(QVariantList{dir.path()}));
    QCOMPARE(Rows(chooser, dir.path()).size(), 60);
    const QRect shown = chooser.Tree()->visualRect(chooser.Tree()->currentIndex());
    QVERIFY(chooser.Tree()->viewport()->rect().contains(shown));
  }

  // On a disk that stopped answering, a folder there is put into the tree at once and its parents
  // say they are being read; going to a good folder and Enter still work.
  void HungDiskLeavesTheChooserAnswering() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    SlowDisk disk;
    QVERIFY(disk.Mounted());
    QVERIFY(QDir(disk.Source()).mkpath("a/b"));
    QTemporaryDir local;
    QVERIFY(QDir(local.path()).mkdir("inner"));
    disk.WatchThisThread();
    disk.Hang();
    Watchdog watchdog(disk, kDeadlineMs);

    FolderChooser chooser;
    QSignalSpy listed(&chooser, &FolderChooser::FolderListed);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.SelectFolder(disk.Path("a/b"));
    QCOMPARE(chooser.Path(), disk.Path("a/b"));
    QCOMPARE(chooser.Tree()->currentIndex(), IndexOf(chooser, disk.Path("a/b")));
    QCOMPARE(Rows(chooser, disk.Path("a")), (QStringList{kReading, "b"}));

    chooser.SelectFolder(local.filePath("inner"));
    QTRY_VERIFY_WITH_TIMEOUT(listed.contains(QVariantList{local.path()}), kDeadlineMs);
    QCOMPARE(Rows(chooser, local.path()), QStringList{"inner"});
    QTest::keyClick(chooser.PathEdit(), Qt::Key_Return);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(chooser.Path(), local.filePath("inner"));
    QVERIFY2(!watchdog.Fired(), "the chooser waited for the disk");
    QCOMPARE(disk.Counted().watched_operations, 0);
    disk.Release();
  }

  // On a slow disk a folder's sub-folders arrive from a worker, hidden ones and files left out.
  void SlowDiskListsFoldersOnWorkers() {
    if (const std::optional<QString> why = SlowDisk::Unavailable()) QSKIP(qPrintable(*why));
    SlowDisk disk(50);
    QVERIFY(disk.Mounted());
    for (const char* folder : {"a/b", "a/c", "a/.hidden"}) QVERIFY(QDir(disk.Source()).mkpath(folder));
    QFile file(disk.Source() + "/a/photo.jpg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    disk.WatchThisThread();

    FolderChooser chooser;
    QSignalSpy listed(&chooser, &FolderChooser::FolderListed);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.SelectFolder(disk.Path("a/b"));
    QTRY_VERIFY_WITH_TIMEOUT(listed.contains(QVariantList{disk.Path("a")}), kDeadlineMs);
    QCOMPARE(Rows(chooser, disk.Path("a")), (QStringList{"b", "c"}));
    QCOMPARE(Rows(chooser, disk.Path("a/c")), QStringList{kReading});
    chooser.Tree()->expand(IndexOf(chooser, disk.Path("a/c")));
    QTRY_VERIFY_WITH_TIMEOUT(listed.contains(QVariantList{disk.Path("a/c")}), kDeadlineMs);
    QCOMPARE(Rows(chooser, disk.Path("a/c")), QStringList{});
    QCOMPARE(chooser.Path(), disk.Path("a/b"));
    QCOMPARE(disk.Counted().watched_operations, 0);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::FolderChooserTest)
#include "folder_chooser_test.moc"
