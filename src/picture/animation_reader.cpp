#include "picture/animation_reader.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QMovie>
#include <cerrno>
#include <filesystem>

#include "common/file_handle.h"
#include "common/off_thread.h"

namespace kadrion {

QByteArray ReadAnimationBytes(const QString& path) {
  // The open never blocks: a FIFO put in a picture's place must not hold the worker for ever.
  const OpenedFile opened =
      OpenRegularForReading(std::filesystem::path(QFile::encodeName(path).toStdString()));
  if (!opened || opened.info.st_size <= 0 || opened.info.st_size > kMaxAnimationBytes) return {};
  QByteArray bytes(static_cast<qsizetype>(opened.info.st_size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::read(opened.file.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  // A file that shrank while it was read holds what was there.
  bytes.truncate(done);
  return bytes;
}

std::unique_ptr<QMovie> AnimationOf(const QByteArray& bytes, QSize scaled) {
  if (bytes.isEmpty()) return nullptr;
  auto movie = std::make_unique<QMovie>();
  auto* buffer = new QBuffer(movie.get());
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  movie->setDevice(buffer);
  // An animated WebP starts "RIFF", its size and "WEBP"; anything else is read as a GIF.
  const bool webp = bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
  movie->setFormat(webp ? "webp" : "gif");
  if (scaled.isValid()) movie->setScaledSize(scaled);
  if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentFrameNumber() != 0 ||
      movie->currentImage().isNull())
    return nullptr;
  return movie;
}

AnimationReader::~AnimationReader() = default;

void AnimationReader::Read(int id, const QString& path) {
  ++waiting_;
  // A thread of its own, never Qt's global pool: Qt waits on that pool while it paints, and a read
  // stuck on a disk that went away would freeze the window.
  RunOffThread(
      this, [path] { return ReadAnimationBytes(path); },
      [this, id, path](const QByteArray& bytes) {
        --waiting_;
        emit Ready(id, path, bytes);
      });
}

}  // namespace kadrion
