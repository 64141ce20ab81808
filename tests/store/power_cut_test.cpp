// Every write path of the program, cut off by a power cut at every disk operation it makes: after
// each cut, the program's next start must find its database, its options, its default cover and an
// export each whole, either as they were or as the write path made them; and what it had told the
// user was stored must be there.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/atomic_replace.h"
#include "options/options_file.h"
#include "platform/desktop_trash.h"
#include "store/album_attributes.h"
#include "store/album_builder.h"
#include "store/album_export.h"
#include "store/moved_pictures.h"
#include "store/records.h"
#include "store/rollback_journal.h"
#include "store/store_rewrite.h"
#include "store/store_scanner.h"
#include "support/power_cut_disk.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

// The files of the disk by their path below it, with their sizes and hashes.
using Tree = std::map<QString, QByteArray>;

// Files a write path leaves behind while it works, which the next run of it clears away.
bool IsWorkingFile(const QString& path) {
  const QString name = path.section(QLatin1Char('/'), -1);
  return name.startsWith(QStringLiteral(".kadrion-")) || name.endsWith(QLatin1Char('$')) ||
         name.endsWith(QStringLiteral(".part")) || name == QStringLiteral("Photos.dat-journal");
}

struct Layout {
  fs::path program;   // the program folder
  fs::path pictures;  // the pictures the albums name
  fs::path exported;  // a folder an earlier export went to
  fs::path fresh;     // a folder no export went to yet
  fs::path db() const { return program / "Photos.dat"; }
};

fs::path PictureName(int i) { return QStringLiteral("p%1.jpg").arg(i).toStdString(); }

std::vector<std::string> Pictures(const Layout& at, int from, int to) {
  std::vector<std::string> files;
  for (int i = from; i < to; ++i) files.push_back((at.pictures / PictureName(i)).string());
  return files;
}

ExportOptions ExportOptionsOf(const Layout& at) {
  ExportOptions options;
  options.options_file = at.program / "PhotoOptions.ini";
  options.program_files = {at.program / "Obl.dat"};
  return options;
}

// A write path: what the program does, on the disk laid out at `at`. Throws when it fails.
using WritePath = std::function<void(const Layout& at)>;

struct Case {
  WritePath run;
};

void Require(bool condition) {
  if (!condition) throw std::runtime_error("the write path did not do its work");
}

std::map<QString, Case> Cases() {
  std::map<QString, Case> cases;
  cases["captions"] = {[](const Layout& at) {
    Require(SaveCaptions(at.program, 1, 2, {"Заголовок", "1999", "Описание подлиннее"}).status ==
            SaveCaptionsStatus::kSaved);
  }};
  cases["album fields"] = {[](const Layout& at) {
    // A path as long as the field holds: it reaches over a sector's end, so that a cut can leave
    // half of it.
    const std::string folder = (at.pictures / "").string();
    const std::string cover =
        folder + std::string(static_cast<std::size_t>(kMaxTextLength) - folder.size() - 4, 'x') + ".jpg";
    Require(SetAlbumCover(at.db(), 1, cover) == AttributeStatus::kWritten);
  }};
  cases["sounds"] = {[](const Layout& at) {
    Require(SetPictureSound(at.db(), 1, 3, (at.pictures / "звук.wav").string()) == AttributeStatus::kWritten);
  }};
  cases["add album"] = {[](const Layout& at) { AddAlbumOf(at.db(), "Третий", Pictures(at, 0, 3)); }};
  cases["add pictures"] = {[](const Layout& at) { AddPictures(at.db(), 1, Pictures(at, 0, 12)); }};
  cases["remove picture"] = {[](const Layout& at) {
    Require(RemovePicture(at.program, 1, 1, false).status == RemovePictureStatus::kRemoved);
  }};
  cases["remove with the file"] = {[](const Layout& at) {
    Require(RemovePicture(at.program, 2, 1, true).status == RemovePictureStatus::kRemoved);
  }};
  cases["delete album"] = {
      [](const Layout& at) { Require(DeleteAlbum(at.program, 1) == DeleteAlbumStatus::kDeleted); }};
  cases["moved paths"] = {[](const Layout& at) {
    const PathRewriteReport report = RewritePicturePaths(
        at.program, {{Pictures(at, 0, 1)[0], (at.pictures / "moved" / "p0.jpg").string()}}, 0);
    Require(report.pictures == 1);
  }};
  cases["options"] = {[](const Layout& at) {
    OptionsFile::Edit(OptionsFile(at.program / "PhotoOptions.ini"))
        .WriteInteger("Options", "Volume", 77)
        .Commit();
  }};
  cases["default cover"] = {
      [](const Layout& at) { WriteFileAtomically(at.program, "Obl.dat", std::string(3000, 'c')); }};
  cases["export"] = {[](const Layout& at) {
    Require(ExportAlbums(at.db(), at.fresh, {1, 2}, ExportOptionsOf(at)).database_written);
  }};
  cases["export over an earlier export"] = {[](const Layout& at) {
    Require(ExportAlbums(at.db(), at.exported, {1, 2}, ExportOptionsOf(at)).database_written);
  }};
  return cases;
}

// What the program does when it starts on a folder: an interrupted in-place write is rolled back.
void Start(const Layout& at) { RollBackJournal(at.program); }

class PowerCutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const auto why = PowerCutDisk::Unavailable()) QSKIP(qPrintable(*why));
    disk_ = std::make_unique<PowerCutDisk>();
    QVERIFY(disk_->Mounted());
    const fs::path root = disk_->MountPoint().toStdString();
    at_ = {root / "program", root / "pictures", root / "old export", root / "new export"};
    fs::create_directories(at_.program);
    fs::create_directories(at_.pictures / "moved");
    for (int i = 0; i < 12; ++i) {
      // Sizes that are no multiple of a sector, some of several sectors.
      WriteFile(at_.pictures / PictureName(i), std::string(300 + 700 * i, char('a' + i)));
    }
    WriteFile(at_.pictures / "moved" / "p0.jpg", std::string(300, 'a'));
    WriteFile(at_.pictures / "звук.wav", std::string(900, 'w'));
    WriteFile(at_.program / "PhotoOptions.ini", "[Options]\r\nVersion=3.0\r\nVolume=50\r\n");
    WriteFile(at_.program / "Obl.dat", std::string(2000, 'o'));
    AddAlbumOf(at_.db(), "Первый", Pictures(at_, 0, 6));
    AddAlbumOf(at_.db(), "Второй", Pictures(at_, 6, 9));
    SaveCaptions(at_.program, 1, 1, {"Старый", "", ""});
    QVERIFY(ExportAlbums(at_.db(), at_.exported, {1, 2}, ExportOptionsOf(at_)).database_written);
    // The export that follows carries a change, of a caption and of a picture's bytes: a copy of
    // the new picture must never stand where the earlier export's database names the old one.
    SaveCaptions(at_.program, 1, 4, {"После экспорта", "", ""});
    WriteFile(at_.pictures / PictureName(2), std::string(300 + 700 * 2, 'Z'));
    QVERIFY(disk_->Snapshot());
    old_ = disk_->Files();
  }

  void cutAtEveryOperation_data() {
    QTest::addColumn<QString>("path");
    for (const auto& [name, test] : Cases()) QTest::newRow(qPrintable(name)) << name;
  }

  // A dry run counts the path's operations; then the power goes before each of them and after the
  // last, with several choices of what of the unflushed work survives.
  void cutAtEveryOperation() {
    QFETCH(QString, path);
    const WritePath run = Cases().at(path).run;
    QVERIFY(disk_->Reset());
    QVERIFY(disk_->Arm(0));
    QCOMPARE(RunChild(run), 0);
    const long long operations = disk_->Counted();
    QVERIFY(operations > 0);
    const Tree made = disk_->Files();
    QVERIFY2(made != old_, "the write path changed nothing");

    for (long long cut = 1; cut <= operations + 1; ++cut) {
      for (const unsigned seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
        QVERIFY(disk_->Reset());
        QVERIFY(disk_->Arm(cut));
        const int status = RunChild(run);
        QVERIFY(disk_->CutPower(seed));
        const bool stored = status == 0;
        if (cut <= operations) QVERIFY2(!stored, "the child outlived its cut");
        // The next start mends what it finds, and a power cut right after it must not undo that.
        Start(at_);
        QVERIFY(disk_->CutPower(0));
        const QString where =
            QStringLiteral("%1, cut at %2 of %3, seed %4").arg(path).arg(cut).arg(operations).arg(seed);
        CheckOldOrNew(made, stored, where);
        if (QTest::currentTestFailed()) return;
        if (path.startsWith(QStringLiteral("export"))) {
          CheckNextExportClearsUp(path == QStringLiteral("export") ? at_.fresh : at_.exported, where);
          if (QTest::currentTestFailed()) return;
        }
      }
    }
  }

  // A file told to be in the Trash is there after a power cut, with the note of where it came from.
  void fileSentToTheTrashStaysThere() {
    QVERIFY(disk_->Reset());
    const QString picture = QString::fromStdString((at_.pictures / PictureName(11)).string());
    qputenv("XDG_DATA_HOME", disk_->Path(QStringLiteral("data")).toUtf8());
    const std::optional<QString> problem = MoveToTrash(picture);
    QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
    QVERIFY(disk_->CutPower(0));
    QVERIFY(!QFile::exists(picture));
    const QStringList trashed = QDir(disk_->MountPoint())
                                    .entryList({QStringLiteral(".Trash*"), QStringLiteral("data")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    QString note;
    for (const QString& folder : trashed) {
      const QString trash = disk_->Path(folder == QStringLiteral("data") ? folder + "/Trash" : folder);
      if (QFile::exists(trash + "/files/p11.jpg")) {
        QFile moved(trash + "/files/p11.jpg");
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray(300 + 700 * 11, 'l'));
        QFile info(trash + "/info/p11.jpg.trashinfo");
        QVERIFY(info.open(QIODevice::ReadOnly));
        note = QString::fromUtf8(info.readAll());
      }
    }
    QVERIFY2(note.startsWith(QStringLiteral("[Trash Info]")), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("Path=")), qPrintable(note));
  }

  void cleanupTestCase() { disk_.reset(); }

 private:
  static void WriteFile(const fs::path& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  // Runs the write path in a process of its own, which the disk may kill: its exit status, 0 when
  // the path told its caller it was done.
  int RunChild(const WritePath& run) {
    const pid_t child = ::fork();
    if (child == 0) {
      int code = 0;
      try {
        run(at_);
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whatever a cut left in an export folder goes at the next export there: afterwards the folder
  // holds the files its database names and the copy's own files, nothing more.
  void CheckNextExportClearsUp(const fs::path& folder, const QString& where) {
    QVERIFY2(ExportAlbums(at_.db(), folder, {1, 2}, ExportOptionsOf(at_)).database_written,
             qPrintable(where));
    const fs::path root = disk_->MountPoint().toStdString();
    std::set<QString> expected;
    for (const char* own : {"Photos.dat", "PhotoOptions.ini", "Obl.dat"})
      expected.insert(QString::fromStdString((folder / own).lexically_relative(root).string()));
    StoreScanner scanner(folder / "Photos.dat");
    while (scanner.NextEntry()) {
      const PhotoEntry entry = scanner.ReadEntry();
      expected.insert(QString::fromStdString(fs::path(entry.FileName).lexically_relative(root).string()));
    }
    std::set<QString> present;
    const QString prefix =
        QString::fromStdString(folder.lexically_relative(root).string()) + QLatin1Char('/');
    for (const auto& [file, bytes] : disk_->Files()) {
      if (file.startsWith(prefix)) present.insert(file);
    }
    if (present != expected) {
      for (const QString& file : present) {
        if (!expected.contains(file)) qWarning() << "left behind:" << file;
      }
    }
    QVERIFY2(present == expected, qPrintable(where + QStringLiteral(": the next export left files behind")));
  }

  // The database, options, default cover and each export are each as they were or as the write path
  // made them; the new state when the path said it was done.
  void CheckOldOrNew(const Tree& made, bool stored, const QString& where) {
    const Tree now = disk_->Files();
    // The units that change together: a file of the program folder alone, an export as a whole
    // (its database with every file beside it). The pictures are looked at apart.
    const auto unit = [](const QString& path) {
      if (path.startsWith(QStringLiteral("old export/")) || path.startsWith(QStringLiteral("new export/")))
        return path.section(QLatin1Char('/'), 0, 0);
      return path;
    };
    std::map<QString, std::vector<QString>> units;
    for (const Tree* tree : {static_cast<const Tree*>(&old_), &made}) {
      for (const auto& [file, bytes] : *tree) {
        if (!IsWorkingFile(file) && !file.startsWith(QStringLiteral("pictures/")))
          units[unit(file)].push_back(file);
      }
    }
    // An export is as a state left it when that state's database is there or not as it was, and
    // every file of that state beside it is whole; copies its database does not name yet may lie
    // about. Any other file is as the state left it, or missing as it was.
    const auto matches = [&](const Tree& state, const QString& name) {
      const bool is_export = !units[name].empty() && units[name].front() != name;
      for (const QString& file : units[name]) {
        const auto want = state.find(file);
        const auto have = now.find(file);
        const bool database = !is_export || file.endsWith(QStringLiteral("/Photos.dat"));
        if (want == state.end()) {
          if (database && have != now.end()) return false;
          continue;
        }
        if (have == now.end() || want->second != have->second) return false;
      }
      return true;
    };
    for (const auto& [name, files] : units) {
      const bool is_new = matches(made, name);
      const bool is_old = matches(old_, name);
      if (!is_new && !is_old && qEnvironmentVariableIsSet("POWER_CUT_DEBUG")) {
        for (const QString& file : units[name]) {
          const auto of = [&file](const Tree& tree) { return tree.contains(file) ? tree.at(file) : "-"; };
          qDebug() << file << "now" << of(now) << "old" << of(old_) << "new" << of(made);
        }
      }
      QVERIFY2(is_new || is_old,
               qPrintable(where + QStringLiteral(": «%1» is neither as it was nor as made").arg(name)));
      QVERIFY2(!stored || is_new,
               qPrintable(where + QStringLiteral(": «%1» was told stored but is not").arg(name)));
    }
    // A picture file goes only once the database no longer names it: the album never names a
    // missing file.
    const QString db = QStringLiteral("program/Photos.dat");
    const bool db_is_new = now.contains(db) && made.contains(db) && now.at(db) == made.at(db);
    for (const auto& [file, bytes] : old_) {
      if (!file.startsWith(QStringLiteral("pictures/"))) continue;
      const auto have = now.find(file);
      if (have != now.end()) {
        QVERIFY2(have->second == bytes, qPrintable(where + QStringLiteral(": «%1» changed").arg(file)));
        QVERIFY2(!stored || made.contains(file),
                 qPrintable(where + QStringLiteral(": «%1» was told deleted but is there").arg(file)));
      } else {
        QVERIFY2(db_is_new && !made.contains(file),
                 qPrintable(where + QStringLiteral(": «%1» is gone while the database names it").arg(file)));
      }
    }
    if (now.contains(db)) {
      try {
        StoreScanner scanner(at_.db());
        while (scanner.NextEntry()) scanner.SkipTexts();
      } catch (const std::exception& error) {
        QFAIL(qPrintable(where + QStringLiteral(": ") + QString::fromStdString(error.what())));
      }
    }
  }

  std::unique_ptr<PowerCutDisk> disk_;
  Layout at_;
  Tree old_;
};

}  // namespace
}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::PowerCutTest)
#include "power_cut_test.moc"
