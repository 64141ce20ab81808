#include "picture/animation_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMovie>
#include <QPointer>
#include <QThreadPool>
#include <cerrno>

namespace kadrion {

QByteArray ReadAnimationBytes(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Non-blocking: a FIFO put in a picture's place must not hold the worker for ever.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  QByteArray bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size <= kMaxAnimationBytes) {
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    // A file that shrank while it was read holds what was there.
    bytes.truncate(done);
  }
  ::close(fd);
  return bytes;
}

std::unique_ptr<QMovie> AnimationOf(const QByteArray& bytes, QSize scaled) {
  if (bytes.isEmpty()) return nullptr;
  auto movie = std::make_unique<QMovie>();
  auto* buffer = new QBuffer(movie.get());
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  movie->setDevice(buffer);
  movie->setFormat("gif");
  if (scaled.isValid()) movie->setScaledSize(scaled);
  if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentFrameNumber() != 0 ||
      movie->currentImage().isNull())
    return nullptr;
  return movie;
}

AnimationReader::~AnimationReader() = default;

void AnimationReader::Read(int id, const QString& path) {
  ++waiting_;
  QPointer<AnimationReader> self(this);
  QThreadPool::globalInstance()->start([self, id, path] {
    QByteArray bytes = ReadAnimationBytes(path);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, path, bytes = std::move(bytes)] {
          if (self.isNull()) return;
          --self->waiting_;
          emit self->Ready(id, path, bytes);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace kadrion
