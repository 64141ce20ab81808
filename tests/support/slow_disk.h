#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kadrion {

// A slow or unreachable disk for tests and benchmarks: the folder Source() shown at MountPoint()
// through the kadrion_slowfs helper (FUSE), where every operation first waits the delay given, or
// hangs until released. Mounted by the constructor and unmounted by the destructor; the helper
// also unmounts by itself when this process ends in any other way (its standard input closes).
// The kernel keeps lookups and attributes `cache_seconds` as a network client does (NFS: 3 s); with 0
// every path operation asks the disk for each component of the path again.
class SlowDisk {
 public:
  static constexpr int kNfsCacheSeconds = 3;

  // Why no slow disk can be mounted here, or nothing when it can. A test skips with this message.
  static std::optional<QString> Unavailable() {
    if (!QFileInfo(Helper()).isExecutable())
      return QStringLiteral("the slow-disk helper was not built (libfuse3-dev missing)");
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      return QStringLiteral("/dev/fuse is missing or not usable: no slow disk can be mounted");
    if (geteuid() != 0) return QStringLiteral("mounting the slow disk needs root");
    return std::nullopt;
  }

  explicit SlowDisk(int delay_ms = 0, int cache_seconds = kNfsCacheSeconds) {
    QDir().mkpath(Source());
    QDir().mkpath(MountPoint());
    helper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper_.start(Helper(), {Source(), MountPoint(), QString::number(cache_seconds)});
    mounted_ = helper_.waitForStarted(5000) && helper_.waitForReadyRead(5000) &&
               helper_.readLine().trimmed() == "ready";
    if (mounted_) SetDelay(delay_ms);
  }
  ~SlowDisk() {
    Send("release\nquit\n");
    helper_.closeWriteChannel();
    if (!helper_.waitForFinished(5000)) {
      umount2(QFile::encodeName(MountPoint()).constData(), MNT_DETACH);
      helper_.kill();
      helper_.waitForFinished(5000);
    }
  }
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // The folder behind the disk: files laid out here are seen at once at MountPoint().
  QString Source() const { return dir_.filePath(QStringLiteral("source")); }
  QString MountPoint() const { return dir_.filePath(QStringLiteral("disk")); }
  QString Path(const QString& name) const { return MountPoint() + QLatin1Char('/') + name; }

  // Each of these returns once the disk has taken the change: an operation asked after it meets it.
  void SetDelay(int ms) { Steer(QStringLiteral("delay %1\n").arg(ms).toLatin1()); }
  // Every operation from now on waits until Release(), as on a network disk that went away.
  void Hang() { Steer("hang\n"); }
  void Release() { Steer("release\n"); }
  // Counts from now on the operations the calling thread asks of the disk (see Counted), as the
  // kernel names the thread behind each one: the interface thread's file calls, for a test that none
  // is made there.
  void WatchThisThread() { Steer(QStringLiteral("watch %1\n").arg(gettid()).toLatin1()); }
  // The helper's process. Killing it from any thread ends the disk: every operation held on it
  // fails at once (the way out for a test whose interface thread is stuck on the disk).
  qint64 HelperProcessId() const { return helper_.processId(); }

  struct Stats {
    qint64 operations = 0;
    qint64 bytes_read = 0;
    qint64 watched_operations = 0;  // those of the thread WatchThisThread was called on
    // By kind: looks at a path (the kernel's lookups and stats of a path), looks at an open file,
    // opens, reads and closes.
    qint64 lookups = 0;
    qint64 getattrs = 0;
    qint64 opens = 0;
    qint64 reads = 0;
    qint64 releases = 0;
    qint64 held = 0;  // operations the hang holds now
  };
  // What was asked of the disk so far.
  Stats Counted() {
    Send("stats\n");
    Stats stats;
    while (helper_.canReadLine() || helper_.waitForReadyRead(5000)) {
      const QList<QByteArray> words = helper_.readLine().trimmed().split(' ');
      if (words.size() != 18 || words[0] != "ops") continue;  // a change's late "ok"
      stats = {words[1].toLongLong(),  words[3].toLongLong(),  words[5].toLongLong(),
               words[7].toLongLong(),  words[9].toLongLong(),  words[11].toLongLong(),
               words[13].toLongLong(), words[15].toLongLong(), words[17].toLongLong()};
      break;
    }
    return stats;
  }

 private:
  static QString Helper() { return QStringLiteral(KADRION_SLOWFS_HELPER); }
  void Send(const QByteArray& command) {
    if (helper_.state() != QProcess::Running) return;
    helper_.write(command);
    helper_.waitForBytesWritten(5000);
  }
  // Sends a change and waits for the helper's "ok" for it.
  void Steer(const QByteArray& command) {
    Send(command);
    while (helper_.state() == QProcess::Running) {
      if (!helper_.canReadLine() && !helper_.waitForReadyRead(5000)) return;
      if (helper_.readLine().trimmed() == "ok") return;
    }
  }

  QTemporaryDir dir_;
  QProcess helper_;
  bool mounted_ = false;
};

// Ends the disk when the test has not finished by the deadline: whatever the interface thread is
// stuck in then fails at once, so that the test reports the fault instead of hanging.
class Watchdog {
 public:
  Watchdog(const SlowDisk& disk, int deadline_ms) : pid_(disk.HelperProcessId()) {
    thread_ = std::thread([this, deadline_ms] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, std::chrono::milliseconds(deadline_ms), [this] { return done_; })) {
        fired_ = true;
        if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGKILL);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  bool Fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  qint64 pid_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace kadrion
