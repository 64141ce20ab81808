#pragma once

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace kadrion {

// A disk that loses power on command, for tests: the kadrion_powercutfs helper (FUSE) keeps every
// file and folder in memory, apart in what was written and what was flushed, and after a cut shows
// what a power cut would have left (see power_cut_fs.cpp). Mounted by the constructor, unmounted by
// the destructor (and by the helper itself when this process ends in any other way).
class PowerCutDisk {
 public:
  // Why no such disk can be mounted here, or nothing when it can. A test skips with this message.
  static std::optional<QString> Unavailable() {
    if (!QFileInfo(QStringLiteral(KADRION_POWERCUTFS_HELPER)).isExecutable())
      return QStringLiteral("the power-cut disk helper was not built (libfuse3-dev missing)");
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      return QStringLiteral("/dev/fuse is missing or not usable: no power-cut disk can be mounted");
    if (geteuid() != 0) return QStringLiteral("mounting the power-cut disk needs root");
    return std::nullopt;
  }

  PowerCutDisk() {
    QDir().mkpath(MountPoint());
    helper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper_.start(QStringLiteral(KADRION_POWERCUTFS_HELPER), {MountPoint()});
    mounted_ = helper_.waitForStarted(5000) && helper_.waitForReadyRead(5000) &&
               helper_.readLine().trimmed() == "ready";
  }
  ~PowerCutDisk() {
    Send("quit\n");
    helper_.closeWriteChannel();
    if (!helper_.waitForFinished(5000)) {
      helper_.kill();
      helper_.waitForFinished(5000);
    }
  }
  PowerCutDisk(const PowerCutDisk&) = delete;
  PowerCutDisk& operator=(const PowerCutDisk&) = delete;

  bool Mounted() const { return mounted_; }
  QString MountPoint() const { return dir_.filePath(QStringLiteral("disk")); }
  QString Path(const QString& name) const { return MountPoint() + QLatin1Char('/') + name; }

  // Everything written so far becomes durable.
  bool Sync() { return Ask("sync\n") == "ok"; }
  // The present state is kept; Reset() goes back to it.
  bool Snapshot() { return Ask("snapshot\n") == "ok"; }
  bool Reset() { return Ask("reset\n") == "ok"; }
  // The `cut_at`th changing operation from now kills the process that asks for it and fails, as does
  // every later one; 0 only counts them.
  bool Arm(long long cut_at) { return Ask(QStringLiteral("arm %1\n").arg(cut_at).toLatin1()) == "ok"; }
  // The changing operations since Arm().
  long long Counted() {
    const QByteArray answer = Ask("count\n");
    return answer.startsWith("ops ") ? answer.mid(4).toLongLong() : -1;
  }
  // Every file on the disk by its path below the mount point, with its size and a hash of its bytes:
  // what a test compares states by, without reading each file through the kernel.
  std::map<QString, QByteArray> Files() {
    std::map<QString, QByteArray> files;
    Send("files\n");
    for (;;) {
      if (!helper_.canReadLine() && !helper_.waitForReadyRead(10000)) break;
      const QByteArray line = helper_.readLine().chopped(1);
      if (line == "end") break;
      const qsizetype space = line.indexOf(' ');
      files[QString::fromUtf8(line.mid(space + 1))] = line.left(space);
    }
    return files;
  }
  // The power goes: what was not flushed is kept or lost as `seed` chooses (0: all lost, 1: all
  // kept, 2 and 3: writes torn, folder changes lost or kept; others at random). The disk works
  // again afterwards.
  bool CutPower(unsigned seed) { return Ask(QStringLiteral("cut %1\n").arg(seed).toLatin1()) == "ok"; }

 private:
  void Send(const QByteArray& command) {
    if (helper_.state() != QProcess::Running) return;
    helper_.write(command);
    helper_.waitForBytesWritten(5000);
  }
  QByteArray Ask(const QByteArray& command) {
    Send(command);
    if (!helper_.canReadLine() && !helper_.waitForReadyRead(10000)) return {};
    return helper_.readLine().trimmed();
  }

  QTemporaryDir dir_;
  QProcess helper_;
  bool mounted_ = false;
};

}  // namespace kadrion
