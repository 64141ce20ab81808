#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

class QMovie;

namespace kadrion {

// The largest GIF file the viewer animates; a larger one shows the fallback picture.
inline constexpr qint64 kMaxAnimationBytes = 64LL * 1024 * 1024;

// The bytes of a GIF file, read whole so that its animation plays from memory. Only a regular
// file of at most kMaxAnimationBytes is read; a FIFO or a device is never waited on. Empty when the
// file cannot be read, is no regular file or is too large.
QByteArray ReadAnimationBytes(const QString& path);

// A player of `bytes` (a GIF) standing on its first frame, its frames scaled to `scaled` when that
// is given, with the buffer it reads from as its child. Null when no frame of the bytes reads: Qt's
// player takes a GIF's header alone for a valid animation, and its jump to the first frame reports
// success without a frame.
std::unique_ptr<QMovie> AnimationOf(const QByteArray& bytes, QSize scaled = {});

// Reads GIF files off the user-interface thread, one worker job per file; each Read is answered by
// one Ready for its id, delivered on the thread the reader lives in.
class AnimationReader : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AnimationReader() override;

  void Read(int id, const QString& path);
  // True while a file asked for has not arrived.
  bool Busy() const { return waiting_ > 0; }

 signals:
  // `bytes` is empty when the file could not be read.
  void Ready(int id, QString path, QByteArray bytes);

 private:
  int waiting_ = 0;
};

}  // namespace kadrion
