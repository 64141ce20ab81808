#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

namespace kadrion {
namespace {

int Mode(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

// Leaves a socket file behind as a copy killed while listening does.
bool MakeStaleSocket(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

bool Reachable(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  return socket.waitForConnected(1000);
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    saved_runtime_ = qgetenv("XDG_RUNTIME_DIR");
    saved_tmp_ = qgetenv("TMPDIR");
  }
  void cleanup() {
    qputenv("XDG_RUNTIME_DIR", saved_runtime_);
    qputenv("TMPDIR", saved_tmp_);
  }

  // Where the lock and the socket go: the runtime folder only when it is private to the user,
  // else a private folder of our own in the temporary folder.
  void RuntimeFolder_data() {
    QTest::addColumn<QString>("runtime");  // "" unset, "open": mode 0755, "link": a link to a 0700 folder
    QTest::addColumn<bool>("uses_runtime");
    QTest::newRow("private runtime folder") << "private" << true;
    QTest::newRow("unset") << "" << false;
    QTest::newRow("open to others") << "open" << false;
    QTest::newRow("a link") << "link" << false;
    QTest::newRow("missing") << "missing" << false;
  }
  void RuntimeFolder() {
    QFETCH(QString, runtime);
    QFETCH(bool, uses_runtime);
    QTemporaryDir base, tmp;
    const QString folder = base.filePath("run");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), runtime == "open" ? 0755 : 0700) == 0);
    QString named = folder;
    if (runtime == "link") {
      named = base.filePath("link");
      QVERIFY(QFile::link(folder, named));
    } else if (runtime == "missing") {
      named = base.filePath("nowhere");
    }
    qputenv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray() : QFile::encodeName(named));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QString problem;
    const QString chosen = SingleInstance::RuntimeFolder(&problem);
    const QString own = tmp.filePath(QStringLiteral("kadrion-%1").arg(::getuid()));
    QCOMPARE(chosen, uses_runtime ? named : own);
    QCOMPARE(Mode(chosen), 0700);
  }

  // A folder of our name in the temporary folder that others may enter, or that is a link, is
  // not used: someone else could have put it there.
  void UnsafeOwnFolderIsRefused_data() {
    QTest::addColumn<bool>("as_link");
    QTest::newRow("open to others") << false;
    QTest::newRow("a link") << true;
  }
  void UnsafeOwnFolderIsRefused() {
    QFETCH(bool, as_link);
    QTemporaryDir tmp, elsewhere;
    const QString own = tmp.filePath(QStringLiteral("kadrion-%1").arg(::getuid()));
    if (as_link) {
      QVERIFY(QFile::link(elsewhere.path(), own));
    } else {
      QVERIFY(QDir().mkdir(own));
      QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
    }
    qputenv("XDG_RUNTIME_DIR", QByteArray());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QString problem;
    QCOMPARE(SingleInstance::RuntimeFolder(&problem), QString());
    QVERIFY(problem.contains(own));
  }

  // The lock decides: a second start asks the holder to come forward and must exit; once the
  // holder is gone the next start runs.
  void SecondStartAsksHolder() {
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>(folder.path());
    QCOMPARE(first->Claim(), SingleInstance::Role::kFirst);
    QVERIFY(first->Listening());
    QSignalSpy restore(first.get(), &SingleInstance::RestoreRequested);
    SingleInstance second(folder.path());
    QCOMPARE(second.Claim(), SingleInstance::Role::kSecond);
    QVERIFY(!second.Listening());
    QCOMPARE(first->Problem() + second.Problem(), QString());  // nothing went wrong on either side
    QTRY_COMPARE(restore.count(), 1);
    QVERIFY(Reachable(first->SocketPath()));  // the second start left the holder's socket alone

    first.reset();
    QVERIFY(!QFileInfo::exists(second.SocketPath()));
    SingleInstance third(folder.path());
    QCOMPARE(third.Claim(), SingleInstance::Role::kFirst);
    QVERIFY(third.Listening());
  }

  // A later start given a folder hands it to the holder, which is asked to come forward first.
  void SecondStartHandsOverItsPath() {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QCOMPARE(first.Claim(), SingleInstance::Role::kFirst);
    QStringList heard;
    connect(&first, &SingleInstance::RestoreRequested, this, [&] { heard.append("restore"); });
    connect(&first, &SingleInstance::OpenRequested, this, [&](const QString& path) { heard.append(path); });
    const QString path = folder.filePath("Фото с моря\n%20 #1");
    SingleInstance second(folder.path());
    QCOMPARE(second.Claim(2000, path), SingleInstance::Role::kSecond);
    QTRY_COMPARE(heard, (QStringList{"restore", path}));
  }

  // Whatever else writes to the socket is taken only when it says what a later start says; a
  // flood is cut off. `message` is sent in pieces at "|".
  void MessagesOnTheSocket_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("restore") << QByteArray("restore\n") << QStringList{"restore"};
    QTest::newRow("in pieces") << QByteArray("rest|ore\nopen file:///tmp/a%20|b\n")
                               << QStringList{"restore", "/tmp/a b"};
    QTest::newRow("no restore") << QByteArray("open file:///tmp/a\n") << QStringList{};
    QTest::newRow("remote URL") << QByteArray("restore\nopen http://example.org/a\n")
                                << QStringList{"restore"};
    QTest::newRow("relative URL") << QByteArray("restore\nopen a/b\n") << QStringList{"restore"};
    QTest::newRow("bad encoding") << QByteArray("restore\nopen file:///%zz\n") << QStringList{"restore"};
    QTest::newRow("garbage") << QByteArray("\x01\xff\nrestor") << QStringList{};
    QTest::newRow("flood") << QByteArray("restore\n") + QByteArray(70000, 'a') << QStringList{};
  }
  void MessagesOnTheSocket() {
    QFETCH(QByteArray, message);
    QFETCH(QStringList, heard);
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QCOMPARE(first.Claim(), SingleInstance::Role::kFirst);
    QStringList got;
    connect(&first, &SingleInstance::RestoreRequested, this, [&] { got.append("restore"); });
    connect(&first, &SingleInstance::OpenRequested, this, [&](const QString& path) { got.append(path); });
    QLocalSocket socket;
    socket.connectToServer(first.SocketPath());
    QVERIFY(socket.waitForConnected(1000));
    for (const QByteArray& piece : message.split('|')) {
      socket.write(piece);
      socket.waitForBytesWritten(1000);  // fails once the holder has cut a flood off
      QTest::qWait(20);
    }
    socket.disconnectFromServer();
    // A later start's message, sent once ours is gone, is heard after ours was dealt with: by then
    // whatever ours would have made the holder do has been done.
    SingleInstance later(folder.path());
    QCOMPARE(later.Claim(), SingleInstance::Role::kSecond);
    QTRY_COMPARE(got, heard + QStringList{"restore"});
  }

  // A copy killed while it listened leaves its socket behind; the next holder replaces it.
  void StaleSocketIsReplaced() {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(MakeStaleSocket(first.SocketPath()));
    QVERIFY(!Reachable(first.SocketPath()));
    QCOMPARE(first.Claim(), SingleInstance::Role::kFirst);
    QVERIFY(first.Listening());
    QSignalSpy restore(&first, &SingleInstance::RestoreRequested);
    SingleInstance second(folder.path());
    QCOMPARE(second.Claim(), SingleInstance::Role::kSecond);
    QTRY_COMPARE(restore.count(), 1);
  }

  // Some other program listening on the socket's name neither stops our start nor loses its
  // socket.
  void SomeoneElsesSocketIsLeftAlone() {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QLocalServer other;
    QVERIFY(other.listen(first.SocketPath()));
    QCOMPARE(first.Claim(), SingleInstance::Role::kFirst);
    QVERIFY(!first.Listening());
    QVERIFY(first.Problem().contains(first.SocketPath()));
    QVERIFY(other.isListening());
    QVERIFY(Reachable(first.SocketPath()));
  }

  // A holder that is still starting has not listened yet: a second start waits for it a while,
  // then exits anyway, without making a socket of its own.
  void HolderNotYetListening() {
    QTemporaryDir folder;
    SingleInstance second(folder.path());
    const int holder = ::open(QFile::encodeName(second.LockPath()).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(holder >= 0);
    QVERIFY(::flock(holder, LOCK_EX | LOCK_NB) == 0);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(second.Claim(300), SingleInstance::Role::kSecond);
    QVERIFY(waited.elapsed() >= 300);
    QVERIFY(!QFileInfo::exists(second.SocketPath()));
    ::close(holder);
  }

  // Without a private folder there is no lock to take: the copy runs.
  // Two real processes on one program folder: the second finds it taken and learns the holder's
  // computer and process; a holder killed outright leaves nothing that blocks the next copy.
  void ProgramFolderLockAcrossProcesses() {
    QTemporaryDir folder;
    const auto start = [&](QProcess& child) {
      child.start(QStringLiteral(KADRION_LOCK_CHILD), {folder.path()});
      if (!child.waitForStarted() || !child.waitForReadyRead(10000)) return QByteArray();
      return child.readLine().trimmed();
    };
    QProcess holder;
    QCOMPARE(start(holder), QByteArray("held"));
    ProgramFolderLock mine(folder.path());
    QCOMPARE(mine.Claim(), ProgramFolderLock::State::kTaken);
    QCOMPARE(mine.HolderPid(), holder.processId());
    QCOMPARE(mine.HolderHost(), QSysInfo::machineHostName());
    QVERIFY(mine.TakenMessage().contains(
        QStringLiteral("«%1» (процесс %2)").arg(QSysInfo::machineHostName()).arg(holder.processId())));
    QVERIFY(mine.TakenMessage().contains(folder.path()));
    QProcess second;
    QCOMPARE(start(second), QByteArray("taken"));
    second.closeWriteChannel();
    QVERIFY(second.waitForFinished());

    holder.kill();  // a crash: nothing is cleaned up
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFileInfo::exists(mine.LockPath()));
    ProgramFolderLock next(folder.path());
    QCOMPARE(next.Claim(), ProgramFolderLock::State::kHeld);
    QProcess third;
    QCOMPARE(start(third), QByteArray("taken"));
    third.closeWriteChannel();
    QVERIFY(third.waitForFinished());
  }

  // The lock belongs to the open file, not the process: a second claim in one process is refused
  // as well (a lock of the process would let it through).
  void ProgramFolderLockWithinOneProcess() {
    QTemporaryDir folder;
    auto first = std::make_unique<ProgramFolderLock>(folder.path());
    QCOMPARE(first->Claim(), ProgramFolderLock::State::kHeld);
    ProgramFolderLock second(folder.path());
    QCOMPARE(second.Claim(), ProgramFolderLock::State::kTaken);
    QCOMPARE(second.HolderPid(), qint64(::getpid()));
    first.reset();
    ProgramFolderLock third(folder.path());
    QCOMPARE(third.Claim(), ProgramFolderLock::State::kHeld);
  }

  // A lock file that is a link, a FIFO or a folder is not used (and never waited on); nor is what
  // a stranger wrote into a lock file believed beyond a plain host name and a number.
  void HostileLockFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link") << "link";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
  }
  void HostileLockFiles() {
    QFETCH(QString, kind);
    QTemporaryDir folder, elsewhere;
    ProgramFolderLock lock(folder.path());
    const QByteArray path = QFile::encodeName(lock.LockPath());
    if (kind == "link") QVERIFY(QFile::link(elsewhere.filePath("target"), lock.LockPath()));
    if (kind == "fifo") QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    if (kind == "folder") QVERIFY(QDir().mkdir(lock.LockPath()));
    QCOMPARE(lock.Claim(), ProgramFolderLock::State::kUnavailable);
    QVERIFY(lock.Problem().contains(lock.LockPath()));
    QVERIFY(!QFileInfo::exists(elsewhere.filePath("target")));
  }
  void StrangeHolderText() {
    QTemporaryDir folder;
    ProgramFolderLock held(folder.path());
    QCOMPARE(held.Claim(), ProgramFolderLock::State::kHeld);
    QFile file(held.LockPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("evil\u202Ehost\n-5\n");
    file.close();
    ProgramFolderLock second(folder.path());
    QCOMPARE(second.Claim(), ProgramFolderLock::State::kTaken);
    QCOMPARE(second.HolderHost(), QString());
    QCOMPARE(second.HolderPid(), qint64(0));
    QVERIFY(second.TakenMessage().startsWith(
        QStringLiteral("Альбомы из папки «%1» уже открыты в другой копии Кадриона.").arg(folder.path())));
  }

  // Neither the runtime folder nor a private one of our own can be had: both reasons are told.
  void RuntimeFolderProblemsAreTold() {
    QTemporaryDir base, tmp;
    const QString open = base.filePath("run");
    QVERIFY(QDir().mkdir(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    const QString own = tmp.filePath(QStringLiteral("kadrion-%1").arg(::getuid()));
    QVERIFY(QFile::link(base.path(), own));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QString problem;
    QCOMPARE(SingleInstance::RuntimeFolder(&problem), QString());
    QVERIFY2(problem.contains(open) && problem.contains(own), qPrintable(problem));
  }

  void NoFolderRuns() {
    SingleInstance instance{QString()};
    QCOMPARE(instance.Claim(), SingleInstance::Role::kFirst);
    QVERIFY(!instance.Listening());
  }

 private:
  QByteArray saved_runtime_;
  QByteArray saved_tmp_;
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::SingleInstanceTest)
#include "single_instance_test.moc"
