#include "common/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "common/system_error_text.h"
#include "support/file_bytes.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

class FileHandleTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  fs::path Path(const char* name) const { return fs::path(dir_->path().toStdString()) / name; }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    WriteAll(Path("file"), "0123456789");
  }
  void cleanup() { dir_.reset(); }

 private:
  // Beside "file": a FIFO, a folder and links to the file, to the FIFO and to nothing.
  void PlantEveryKind() {
    QCOMPARE(::mkfifo(Path("fifo").c_str(), 0600), 0);
    QVERIFY(fs::create_directory(Path("folder")));
    fs::create_symlink("file", Path("link"));
    fs::create_symlink("fifo", Path("link to fifo"));
    fs::create_symlink("nowhere", Path("dangling link"));
  }

 private slots:

  // Exactly one owner closes the descriptor, however the handle is moved.
  void MovedHandleClosesOnce() {
    int fd = -1;
    {
      FileHandle outer;
      {
        FileHandle inner(::open(Path("file").c_str(), O_RDONLY | O_CLOEXEC));
        fd = inner.get();
        QVERIFY(IsOpen(fd));
        FileHandle moved(std::move(inner));
        QVERIFY(!inner.valid());
        outer = std::move(moved);
      }
      QVERIFY(IsOpen(fd));
      QCOMPARE(outer.get(), fd);
    }
    QVERIFY(!IsOpen(fd));
  }

  // What the reading and writing opens make of each kind of thing at a path. A FIFO nobody
  // writes to would block an ordinary open for ever.
  void OpensOnlyRegularFiles_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("error");
    for (const bool writing : {false, true}) {
      const char* how = writing ? "writing: " : "reading: ";
      QTest::newRow(qPrintable(QString(how) + "file")) << "file" << writing << 0 << 0;
      // Nobody reads the FIFO: a writing open is refused by the system itself.
      const int fifo = writing ? ENXIO : kNotRegularFile;
      QTest::newRow(qPrintable(QString(how) + "fifo")) << "fifo" << writing << 0 << fifo;
      QTest::newRow(qPrintable(QString(how) + "folder"))
          << "folder" << writing << 0 << (writing ? EISDIR : kNotRegularFile);
      QTest::newRow(qPrintable(QString(how) + "missing")) << "missing" << writing << 0 << ENOENT;
      QTest::newRow(qPrintable(QString(how) + "link followed")) << "link" << writing << 0 << 0;
      QTest::newRow(qPrintable(QString(how) + "link refused")) << "link" << writing << 1 << ELOOP;
      QTest::newRow(qPrintable(QString(how) + "link to fifo")) << "link to fifo" << writing << 0 << fifo;
    }
  }
  void OpensOnlyRegularFiles() {
    QFETCH(QString, situation);
    QFETCH(bool, writing);
    QFETCH(int, links);
    QFETCH(int, error);
    PlantEveryKind();
    const fs::path path = Path(situation.toUtf8().constData());
    const Links follow = links == 0 ? Links::kFollow : Links::kRefuse;
    const OpenedFile opened =
        writing ? OpenRegularForWriting(path, follow) : OpenRegularForReading(path, follow);
    QCOMPARE(opened.error, error);
    QCOMPARE(opened.file.valid(), error == 0);
    if (error != 0) return;
    QCOMPARE(opened.info.st_size, off_t{10});
    // Blocking again: an ordinary descriptor for ordinary reads and writes.
    QCOMPARE(::fcntl(opened.file.get(), F_GETFL) & O_NONBLOCK, 0);
  }

  void NotRegularFileHasWords() {
    QCOMPARE(SystemErrorText(kNotRegularFile), std::string("это не обычный файл"));
  }

  // A link planted under the new name is never written through, whatever it leads to.
  void CreateFollowsNoLink() {
    const FileHandle folder(::open(dir_->path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(folder.valid());
    fs::create_symlink("file", Path("planted"));
    const OpenedFile refused = CreateNoFollow(folder.get(), "planted", 0600);
    QVERIFY(!refused);
    QCOMPARE(refused.error, EEXIST);
    QCOMPARE(ReadAll(Path("file")), std::string("0123456789"));

    const OpenedFile created = CreateNoFollow(folder.get(), "new", 0640);
    QVERIFY(created);
    QCOMPARE(
        created.info.st_mode & 0777, mode_t{0640} & ~[] {
          const mode_t mask = ::umask(0);
          ::umask(mask);
          return mask;
        }());
    QCOMPARE(WriteAllAt(created.file.get(), 3, "abc"), 0);
    QCOMPARE(ReadAll(Path("new")), std::string("\0\0\0abc", 6));
  }

  // The lock files' open: a missing file is made, one that is there is opened as it is, and nothing
  // else at the name is written through or waited on.
  void OpensOrCreatesForWriting_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("size");  // of the file opened
    QTest::newRow("file") << "file" << 0 << 10;
    QTest::newRow("missing") << "missing" << 0 << 0;
    QTest::newRow("link") << "link" << ELOOP << 0;
    QTest::newRow("dangling link") << "dangling link" << ELOOP << 0;
    QTest::newRow("fifo") << "fifo" << ENXIO << 0;
    QTest::newRow("folder") << "folder" << EISDIR << 0;
  }
  void OpensOrCreatesForWriting() {
    QFETCH(QString, situation);
    QFETCH(int, error);
    QFETCH(int, size);
    PlantEveryKind();
    const FileHandle folder(::open(dir_->path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const OpenedFile opened = OpenOrCreateForWriting(folder.get(), situation.toStdString(), 0600);
    QCOMPARE(opened.error, error);
    QCOMPARE(opened.file.valid(), error == 0);
    QCOMPARE(ReadAll(Path("file")), std::string("0123456789"));
    QVERIFY(!fs::exists(fs::symlink_status(Path("nowhere"))));
    if (error != 0) return;
    QVERIFY(S_ISREG(opened.info.st_mode));
    QCOMPARE(opened.info.st_size, off_t{size});
    QCOMPARE(::fcntl(opened.file.get(), F_GETFL) & O_NONBLOCK, 0);
  }

  void OpensFolderWithoutLinks() {
    QVERIFY(fs::create_directory(Path("folder")));
    fs::create_symlink("folder", Path("folder link"));
    const FileHandle base(::open(dir_->path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(OpenFolderNoFollow(base.get(), "folder"));
    const OpenedFile link = OpenFolderNoFollow(base.get(), "folder link");
    QVERIFY(!link);
    QVERIFY(link.error == ELOOP || link.error == ENOTDIR);
  }

  // The bytes land at the offset, over what was there, and the count says how many went out;
  // a descriptor that cannot be written gives its errno.
  void WritesAllAtTheOffset() {
    const OpenedFile file = OpenRegularForWriting(Path("file"));
    QVERIFY(file);
    std::uint64_t written = 0;
    QCOMPARE(WriteAllAt(file.file.get(), 8, "xyz!", &written), 0);
    QCOMPARE(written, std::uint64_t{4});
    QCOMPARE(ReadAll(Path("file")), std::string("01234567xyz!"));
    const OpenedFile reading = OpenRegularForReading(Path("file"));
    QCOMPARE(WriteAllAt(reading.file.get(), 0, "a"), EBADF);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::FileHandleTest)
#include "file_handle_test.moc"
