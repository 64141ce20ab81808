#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/file_handle.h"
#include "common/program_file_names.h"
#include "common/system_error_text.h"

namespace kadrion {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kRetryDelayMs = 50;
// A later start writes "restore" and, when it was given a path, "open <file URL>", each on a line
// of its own. The URL's percent-encoding keeps any path on one line.
const QByteArray kRestore = QByteArrayLiteral("restore");
const QByteArray kOpen = QByteArrayLiteral("open ");
// Nothing a later start has to say is longer; a socket that sends more is cut off.
constexpr qint64 kLongestMessage = 64 * 1024;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// True when `path` is a real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const QString& path, QString* problem) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    *problem = QStringLiteral("%1: %2").arg(path, ErrnoText());
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    *problem = QStringLiteral("%1: не личная папка пользователя (нужны владелец и права 0700)").arg(path);
    return false;
  }
  return true;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock, so that whoever takes the lock next finds no live socket.
  delete server_;
  lock_.Close();
}

QString SingleInstance::RuntimeFolder(QString* problem) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString runtime_problem;
  if (!runtime.isEmpty() && IsPrivateFolder(runtime, &runtime_problem)) return runtime;
  const QString own = QDir::tempPath() + QStringLiteral("/kadrion-%1").arg(::getuid());
  QString own_problem;
  if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
    own_problem = QStringLiteral("%1: %2").arg(own, ErrnoText());
  } else if (IsPrivateFolder(own, &own_problem)) {
    return own;
  }
  // Neither folder can be had: both reasons are told, the runtime folder's first.
  *problem = runtime_problem.isEmpty() ? own_problem : runtime_problem + QStringLiteral("; ") + own_problem;
  return {};
}

QString SingleInstance::LockPath() const { return folder_ + QLatin1Char('/') + QLatin1String(kLockFileName); }
QString SingleInstance::SocketPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(kSocketFileName);
}

bool SingleInstance::Listening() const { return server_ != nullptr && server_->isListening(); }

SingleInstance::Role SingleInstance::Claim(int patience_ms, const QString& open_path) {
  if (folder_.isEmpty()) return Role::kFirst;
  OpenedFile opened = OpenOrCreateForWriting(AT_FDCWD, QFile::encodeName(LockPath()).toStdString(), 0600);
  if (!opened) {
    problem_ =
        QStringLiteral("%1: %2").arg(LockPath(), QString::fromStdString(SystemErrorText(opened.error)));
    return Role::kFirst;
  }
  if (::flock(opened.file.get(), LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    if (!taken) problem_ = QStringLiteral("%1: %2").arg(LockPath(), ErrnoText());
    if (!taken) return Role::kFirst;
    AskHolder(patience_ms, open_path);
    return Role::kSecond;
  }
  lock_ = std::move(opened.file);
  Listen();
  return Role::kFirst;
}

void SingleInstance::AskHolder(int patience_ms, const QString& open_path) const {
  QByteArray message = kRestore + '\n';
  if (!open_path.isEmpty()) message += kOpen + QUrl::fromLocalFile(open_path).toEncoded() + '\n';
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(kConnectTimeoutMs)) {
      socket.write(message);
      socket.waitForBytesWritten(kConnectTimeoutMs);
      socket.disconnectFromServer();
      return;
    }
    if (waited.elapsed() >= patience_ms) return;
    QThread::msleep(kRetryDelayMs);
  }
}

void SingleInstance::Listen() {
  QLocalSocket probe;
  probe.connectToServer(SocketPath());
  if (probe.waitForConnected(kConnectTimeoutMs)) {
    // We hold the lock, so no copy of ours listens there: the socket is someone else's.
    problem_ = QStringLiteral("%1: занят другой программой").arg(SocketPath());
    return;
  }
  QLocalServer::removeServer(SocketPath());  // left by a copy that ended without removing it
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(SocketPath())) {
    problem_ = QStringLiteral("%1: %2").arg(SocketPath(), server_->errorString());
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // The message counts once the later start has hung up, however the bytes came in.
      auto message = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, this, [socket, message] {
        *message += socket->readAll();
        if (message->size() > kLongestMessage) {
          message->clear();
          socket->abort();
        }
      });
      connect(socket, &QLocalSocket::disconnected, this, [this, socket, message] {
        *message += socket->readAll();
        if (message->size() <= kLongestMessage) Heard(*message);
      });
    }
  });
}

void SingleInstance::Heard(const QByteArray& message) {
  const QList<QByteArray> lines = message.split('\n');
  if (!lines.contains(kRestore)) return;
  emit RestoreRequested();
  for (const QByteArray& line : lines) {
    if (!line.startsWith(kOpen)) continue;
    const QUrl url = QUrl::fromEncoded(line.mid(kOpen.size()), QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile()))
      emit OpenRequested(url.toLocalFile());
    return;
  }
}

}  // namespace kadrion

namespace kadrion {

QString ProgramFolderLock::LockPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(kLockFileName);
}

ProgramFolderLock::State ProgramFolderLock::Claim() {
  OpenedFile opened = OpenOrCreateForWriting(AT_FDCWD, QFile::encodeName(LockPath()).toStdString(), 0644);
  if (!opened) {
    problem_ =
        QStringLiteral("%1: %2").arg(LockPath(), QString::fromStdString(SystemErrorText(opened.error)));
    return State::kUnavailable;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(opened.file.get(), F_OFD_SETLK, &whole) != 0) {
    if (errno != EAGAIN && errno != EACCES) {
      problem_ = QStringLiteral("%1: %2").arg(LockPath(), QString::fromStdString(SystemErrorText(errno)));
      return State::kUnavailable;
    }
    ReadHolder();
    return State::kTaken;
  }
  lock_ = std::move(opened.file);
  // Who holds it, for the copy that finds it taken. Only the holder writes the file.
  const QByteArray holder =
      QSysInfo::machineHostName().toUtf8() + '\n' + QByteArray::number(::getpid()) + '\n';
  if (::ftruncate(lock_.get(), 0) == 0)
    WriteAllAt(lock_.get(), 0, std::string_view(holder.constData(), holder.size()));
  return State::kHeld;
}

void ProgramFolderLock::ReadHolder() {
  constexpr qsizetype kMostRead = 1024;
  const OpenedFile opened =
      OpenRegularForReading(QFile::encodeName(LockPath()).toStdString(), Links::kRefuse);
  if (!opened) return;
  QByteArray bytes(kMostRead, '\0');
  const ssize_t got = ::pread(opened.file.get(), bytes.data(), kMostRead, 0);
  if (got <= 0) return;
  bytes.truncate(got);
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() < 2) return;
  // Written by whoever wrote the file: only a plain host name and a number are believed.
  const QString host = QString::fromUtf8(lines[0]).trimmed();
  static const QRegularExpression kHostName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]{0,252}$"));
  if (kHostName.match(host).hasMatch()) holder_host_ = host;
  bool ok = false;
  const qint64 pid = lines[1].trimmed().toLongLong(&ok);
  if (ok && pid > 0) holder_pid_ = pid;
}

QString ProgramFolderLock::TakenMessage() const {
  QString where;
  if (!holder_host_.isEmpty() && holder_pid_ > 0) {
    where = QStringLiteral(" на компьютере «%1» (процесс %2)").arg(holder_host_).arg(holder_pid_);
  } else if (!holder_host_.isEmpty()) {
    where = QStringLiteral(" на компьютере «%1»").arg(holder_host_);
  }
  return QStringLiteral(
             "Альбомы из папки «%1» уже открыты в другой копии Кадриона%2.\n\nДве копии на одной папке "
             "стёрли бы изменения друг друга. Закройте ту копию и запустите программу снова.")
      .arg(folder_, where);
}

}  // namespace kadrion
