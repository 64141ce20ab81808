#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kadrion {

// The largest GIF file the viewer animates; a larger one shows the fallback picture.
inline constexpr qint64 kMaxAnimationBytes = 64LL * 1024 * 1024;

// The bytes of a GIF file, read whole so that its animation plays from memory. Only a regular
// file of at most kMaxAnimationBytes is read; a FIFO or a device is never waited on. Empty when the
// file cannot be read, is no regular file or is too large.
QByteArray ReadAnimationBytes(const QString& path);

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
