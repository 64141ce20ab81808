#include "common/atomic_replace.h"

#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/file_bytes.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool Present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// The new contents, streamed in pieces of several sizes.
const std::string kNew = std::string(5000, 'n') + "end";

void Stream(AtomicReplace& replace) {
  std::string_view rest = kNew;
  for (size_t piece = 1; !rest.empty(); piece = piece * 3 + 1) {
    const size_t n = std::min(piece, rest.size());
    replace.Write(rest.substr(0, n));
    rest.remove_prefix(n);
  }
}

}  // namespace

class AtomicReplaceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  fs::path Folder() const { return fs::path(dir_->path().toStdString()); }
  fs::path File() const { return Folder() / "data.bin"; }
  fs::path Copy() const { return Folder() / "data.bi$"; }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  void cleanup() { dir_.reset(); }

  // What ends up where: the file named, or the file its links lead to, holds the new bytes;
  // links stay links; nothing else is touched and no working copy is left.
  void Replaces_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("replaced");  // the file that must hold the new bytes, in Folder()
    QTest::addColumn<uint>("mode");
    QTest::newRow("new file, 0666 less the umask") << "new"
                                                   << "data.bin" << 0644u;
    QTest::newRow("existing file keeps its bits") << "existing"
                                                  << "data.bin" << 0640u;
    QTest::newRow("link to a file in another folder") << "link"
                                                      << "real/target.bin" << 0600u;
    QTest::newRow("link to a link") << "link to link"
                                    << "real/target.bin" << 0600u;
    QTest::newRow("dangling link makes its file") << "dangling"
                                                  << "real/target.bin" << 0644u;
    QTest::newRow("leftover working copy") << "leftover"
                                           << "data.bin" << 0640u;
    QTest::newRow("leftover link in the copy's place") << "leftover link"
                                                       << "data.bin" << 0640u;
  }
  void Replaces() {
    QFETCH(QString, situation);
    QFETCH(QString, replaced);
    QFETCH(uint, mode);
    const mode_t old_umask = ::umask(022);
    fs::create_directories(Folder() / "real");
    const fs::path other = Folder() / "other.bin";
    WriteAll(other, "keep");
    if (situation == "existing" || situation.startsWith("leftover")) {
      WriteAll(File(), "old");
      QCOMPARE(::chmod(File().c_str(), 0640), 0);
    }
    if (situation.startsWith("link")) {
      WriteAll(Folder() / "real/target.bin", "old");
      QCOMPARE(::chmod((Folder() / "real/target.bin").c_str(), 0600), 0);
    }
    if (situation == "link") fs::create_symlink("real/target.bin", File());
    if (situation == "link to link") {
      fs::create_symlink("target.bin", Folder() / "real/middle.bin");
      fs::create_symlink(Folder() / "real/middle.bin", File());
    }
    if (situation == "dangling") fs::create_symlink("real/target.bin", File());
    if (situation == "leftover") WriteAll(Copy(), std::string(100000, 'x'));
    if (situation == "leftover link") fs::create_symlink(other, Copy());

    {
      AtomicReplace replace(File(), "data.bi$");
      QCOMPARE(replace.target(), Folder() / replaced.toStdString());
      Stream(replace);
      QCOMPARE(replace.size(), kNew.size());
      replace.Replace();
    }
    ::umask(old_umask);
    const fs::path target = Folder() / replaced.toStdString();
    QCOMPARE(ReadAll(target), kNew);
    QCOMPARE(ModeOf(target), static_cast<mode_t>(mode));
    QCOMPARE(fs::is_symlink(File()), situation.startsWith("link") || situation == "dangling");
    QCOMPARE(ReadAll(other), std::string("keep"));
    QVERIFY(!Present(Copy()));
    QVERIFY(!Present(target.parent_path() / "data.bi$"));
  }

  // A replacement that cannot be done leaves the file byte for byte as it was, and no copy.
  void Failures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("named");  // the file the error names
    QTest::addColumn<QString>("problem");
    QTest::newRow("write-protected") << "read-only" << static_cast<int>(ReplaceError::Kind::kRefused)
                                     << "data.bin"
                                     << "файл защищён от записи";
    QTest::newRow("a folder in the file's place")
        << "folder" << static_cast<int>(ReplaceError::Kind::kRefused) << "data.bin"
        << "это не обычный файл";
    QTest::newRow("links in a loop") << "loop" << static_cast<int>(ReplaceError::Kind::kRefused) << "data.bin"
                                     << "слишком много символических ссылок";
    QTest::newRow("copy's name taken by a folder")
        << "copy folder" << static_cast<int>(ReplaceError::Kind::kCannotCreate) << "data.bi$"
        << "это папка, а не файл";
    QTest::newRow("disk full") << "write" << static_cast<int>(ReplaceError::Kind::kWriteFailed) << "data.bi$"
                               << "на диске нет места";
    QTest::newRow("flush fails") << "sync" << static_cast<int>(ReplaceError::Kind::kWriteFailed) << "data.bi$"
                                 << "ошибка ввода-вывода";
    QTest::newRow("rename fails") << "rename" << static_cast<int>(ReplaceError::Kind::kReplaceFailed)
                                  << "data.bin"
                                  << "файлы лежат на разных дисках";
  }
  void Failures() {
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, named);
    QFETCH(QString, problem);
    if (situation == "folder") {
      fs::create_directories(File() / "inside");
    } else if (situation == "loop") {
      fs::create_symlink("data.bin", File());
    } else {
      WriteAll(File(), "old");
    }
    if (situation == "read-only") QCOMPARE(::chmod(File().c_str(), 0444), 0);
    if (situation == "copy folder") fs::create_directories(Copy() / "inside");
    ReplaceOptions options;
    options.buffer_size = 1000;  // several writes; the second one fails
    int writes = 0;
    options.before_step = [&](FileStep step) {
      if (situation == "write" && step == FileStep::kWrite && ++writes == 2) return ENOSPC;
      if (situation == "sync" && step == FileStep::kSync) return EIO;
      if (situation == "rename" && step == FileStep::kReplace) return EXDEV;
      return 0;
    };
    try {
      AtomicReplace replace(File(), "data.bi$", options);
      Stream(replace);
      replace.Replace();
      QFAIL("replaced");
    } catch (const ReplaceError& e) {
      QCOMPARE(static_cast<int>(e.kind()), kind);
      QCOMPARE(QString::fromStdString(e.file().filename().string()), named);
      QCOMPARE(QString::fromStdString(e.problem()), problem);
      QCOMPARE(QString::fromUtf8(e.what()), QString::fromStdString(e.file().string()) + ": " + problem);
      if (situation == "write") QCOMPARE(e.written(), std::uint64_t{1000});
    }
    if (situation != "folder" && situation != "loop") QCOMPARE(ReadAll(File()), std::string("old"));
    if (situation != "copy folder") QVERIFY(!Present(Copy()));
  }

  // A copy dropped before Replace() is removed; the file never changed.
  void DroppedCopyIsRemoved() {
    WriteAll(File(), "old");
    {
      AtomicReplace replace(File(), "data.bi$");
      Stream(replace);
      replace.Finish();
      QCOMPARE(ReadAll(Copy()), kNew);
    }
    QCOMPARE(ReadAll(File()), std::string("old"));
    QVERIFY(!Present(Copy()));
  }

  // The copy goes out in buffer-sized writes, one step each, then one flush, one rename and
  // one flush of the folder, in this order.
  void StepsInOrder() {
    ReplaceOptions options;
    options.buffer_size = 1024;
    std::vector<FileStep> steps;
    options.before_step = [&](FileStep step) {
      steps.push_back(step);
      return 0;
    };
    AtomicReplace replace(File(), "data.bi$", options);
    Stream(replace);
    replace.Replace();
    std::vector<FileStep> expected(5, FileStep::kWrite);  // 5003 bytes: four full buffers and the rest
    expected.insert(expected.end(), {FileStep::kSync, FileStep::kReplace, FileStep::kSyncFolder});
    QCOMPARE(steps, expected);
    QCOMPARE(ReadAll(File()), kNew);
  }

  void CopyNeedsANameOfItsOwn() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AtomicReplace(File(), "data.bin"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AtomicReplace(File(), ""));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AtomicReplace(File(), "sub/copy"));
    QVERIFY(!Present(File()));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::AtomicReplaceTest)
#include "atomic_replace_test.moc"
