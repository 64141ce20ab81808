#include "platform/chooser_listing.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "common/system_error_text.h"

namespace kadrion {
namespace {

// A name not in UTF-8 (Windows-1251 "я.jpg"), as a stick written elsewhere holds them.
const QByteArray kGarbledName = QByteArray("\xff.jpg");

bool MakeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A folder holding what a chooser meets: pictures in either case, other files, hidden ones,
// folders, links to each kind, a link that leads nowhere, a FIFO, a socket and a name that is no
// UTF-8. False when the system would not make one of them.
bool MakeFixture(const QString& root) {
  QDir dir(root);
  for (const char* name : {"b.JPG", "a.jpg", "10.jpg", "9.jpg", "notes.txt", ".hidden.jpg", "Ёлка.BMP"})
    if (!MakeFile(dir.filePath(QString::fromUtf8(name)))) return false;
  if (!dir.mkdir("Sub") || !dir.mkdir(".git") || !dir.mkdir("pics.jpg")) return false;
  const QByteArray base = QFile::encodeName(root) + '/';
  const auto link = [&base](const char* target, const char* name) {
    return ::symlink(target, (base + name).constData()) == 0;
  };
  if (!link("Sub", "to_sub") || !link("a.jpg", "to_a.jpg") || !link("missing.jpg", "dangling.jpg") ||
      !link("pipe.jpg", "to_pipe.jpg"))
    return false;
  if (::mkfifo((base + "pipe.jpg").constData(), 0600) != 0) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socket_path = base + "socket.jpg";
  if (fd < 0 || socket_path.size() >= qsizetype(sizeof(address.sun_path))) return false;
  std::memcpy(address.sun_path, socket_path.constData(), socket_path.size());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  if (!bound) return false;
  return ::close(::open((base + kGarbledName).constData(), O_CREAT | O_WRONLY, 0600)) == 0;
}

// A temporary folder holding the fixture. The name that is no UTF-8 is removed here: the folder's
// own clean-up cannot name it.
struct Fixture {
  Fixture() : made(MakeFixture(dir.path())) {}
  ~Fixture() { ::unlink((QFile::encodeName(dir.path()) + '/' + kGarbledName).constData()); }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
  bool made;
};

// The listing as one line: folders end in '/', a name that cannot be chosen is in brackets.
QString Shown(const ChooserListing& listing) {
  QStringList shown;
  for (const ChooserEntry& entry : listing.entries) {
    const QString name = entry.name + (entry.folder ? QStringLiteral("/") : QString());
    shown.append(entry.garbled ? QLatin1Char('[') + name + QLatin1Char(']') : name);
  }
  return shown.join(QLatin1Char(' '));
}

QString ErrorText(int error) { return QString::fromStdString(SystemErrorText(error)); }

}  // namespace

class ChooserListingTest : public QObject {
  Q_OBJECT

 private slots:
  // Folders first (links to folders among them), then the files the patterns let through in
  // either case, each group in a file manager's order; hidden entries, links that lead nowhere,
  // FIFOs, sockets and links to them are never offered.
  void ListsWhatCanBeChosen_data() {
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("shown");
    const QString folders = QStringLiteral("pics.jpg/ Sub/ to_sub/ ");
    const QString pictures = QStringLiteral("9.jpg 10.jpg a.jpg b.JPG to_a.jpg");
    QTest::newRow("lower-case patterns") << QStringList{"*.jpg"} << folders + pictures + " [\uFFFD.jpg]";
    QTest::newRow("upper-case patterns") << QStringList{"*.JPG"} << folders + pictures + " [\uFFFD.jpg]";
    QTest::newRow("two patterns") << QStringList{"*.bmp", "*.txt"} << folders + "notes.txt Ёлка.BMP";
    QTest::newRow("a pattern that lists no file") << QStringList{"*.wav"} << folders.trimmed();
    QTest::newRow("no patterns") << QStringList{}
                                 << folders +
                                        "9.jpg 10.jpg a.jpg b.JPG notes.txt to_a.jpg Ёлка.BMP [\uFFFD.jpg]";
  }
  void ListsWhatCanBeChosen() {
    QFETCH(QStringList, patterns);
    QFETCH(QString, shown);
    Fixture fixture;
    QVERIFY(fixture.made);
    const ChooserListing listing = ListChooserFolder(fixture.dir.path(), patterns);
    QCOMPARE(listing.error, QString());
    QCOMPARE(Shown(listing), shown);
  }

  // A chooser of folders is handed the folders alone (links to folders among them): no file is
  // kept for it.
  void ListsOnlyFoldersForAFolderChooser() {
    Fixture fixture;
    QVERIFY(fixture.made);
    const ChooserListing listing = ListChooserFolders(fixture.dir.path());
    QCOMPARE(listing.error, QString());
    QCOMPARE(Shown(listing), QStringLiteral("pics.jpg/ Sub/ to_sub/"));
  }

  // A folder that cannot be read says why, in the user's words, and lists nothing; a FIFO in its
  // place is refused without waiting for a writer.
  void SaysWhyAFolderCannotBeRead_data() {
    QTest::addColumn<QString>("folder");  // in the fixture
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "gone" << ENOENT;
    QTest::newRow("a file") << "a.jpg" << ENOTDIR;
    QTest::newRow("a FIFO") << "pipe.jpg" << ENOTDIR;
    QTest::newRow("a link that leads nowhere") << "dangling.jpg" << ENOENT;
    if (geteuid() != 0) QTest::newRow("no right to read") << "closed" << EACCES;
  }
  void SaysWhyAFolderCannotBeRead() {
    QFETCH(QString, folder);
    QFETCH(int, error);
    Fixture fixture;
    QVERIFY(fixture.made);
    QVERIFY(QDir(fixture.dir.path()).mkdir("closed"));
    QVERIFY(::chmod(QFile::encodeName(fixture.Path("closed")).constData(), 0) == 0);
    const ChooserListing listing = ListChooserFolder(fixture.Path(folder), {});
    QCOMPARE(listing.error, ErrorText(error));
    QVERIFY(listing.entries.isEmpty());
  }

  // A typed path is taken for what it leads to, without opening it.
  void ChecksATypedPath_data() {
    QTest::addColumn<QString>("name");  // in the fixture
    QTest::addColumn<PathKind>("kind");
    QTest::newRow("folder") << "Sub" << PathKind::kFolder;
    QTest::newRow("file") << "a.jpg" << PathKind::kFile;
    QTest::newRow("link to a folder") << "to_sub" << PathKind::kFolder;
    QTest::newRow("link to a file") << "to_a.jpg" << PathKind::kFile;
    QTest::newRow("FIFO") << "pipe.jpg" << PathKind::kOther;
    QTest::newRow("link to a FIFO") << "to_pipe.jpg" << PathKind::kOther;
    QTest::newRow("socket") << "socket.jpg" << PathKind::kOther;
    QTest::newRow("link that leads nowhere") << "dangling.jpg" << PathKind::kMissing;
    QTest::newRow("missing") << "gone.jpg" << PathKind::kMissing;
  }
  void ChecksATypedPath() {
    QFETCH(QString, name);
    QFETCH(PathKind, kind);
    Fixture fixture;
    QVERIFY(fixture.made);
    const PathCheck check = CheckChosenPath(fixture.Path(name));
    QCOMPARE(check.kind, kind);
    QCOMPARE(check.error.isEmpty(), kind != PathKind::kMissing);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::ChooserListingTest)
#include "chooser_listing_test.moc"
