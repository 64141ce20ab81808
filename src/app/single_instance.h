#pragma once

#include <QObject>
#include <QString>

#include "common/file_handle.h"

class QLocalServer;

namespace kadrion {

// One running copy per user. A lock file decides which copy runs: the copy that holds it
// listens on a local socket beside it; a later start, finding the lock taken, asks that copy
// through the socket to bring its main window forward (and to open the folder or picture it was
// started with), and exits without touching any file.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    kFirst,   // this copy holds the lock (or no lock could be had) and runs
    kSecond,  // another copy holds the lock: this one asked it to come forward and must exit
  };

  // `folder` holds the lock file and the socket; it must be private to the user. Without a
  // folder there is no lock: Claim lets the copy run unguarded.
  explicit SingleInstance(QString folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is a folder of this user
  // that nobody else may enter, otherwise the private folder "kadrion-<uid>" in the temporary
  // folder, made with mode 0700 and refused when it is not ours or others may enter it. Empty
  // when neither can be had; `problem` then says why.
  static QString RuntimeFolder(QString* problem);

  // Takes the lock for the life of this object. The holder removes a socket nobody listens on
  // and listens itself; a socket some other process listens on is left alone (the holder then
  // runs without answering later starts). A start that finds the lock taken keeps trying to
  // reach the holder for `patience_ms` (it may still be starting) and returns kSecond either way;
  // the holder is handed `open_path` (absolute) when there is one.
  Role Claim(int patience_ms = 2000, const QString& open_path = {});

  // True when this copy answers later starts.
  bool Listening() const;
  // What went wrong when Claim could not take the lock or could not listen; empty otherwise.
  QString Problem() const { return problem_; }

  QString LockPath() const;
  QString SocketPath() const;

 signals:
  void RestoreRequested();
  // A later start was given this folder or picture (an absolute path) to open.
  void OpenRequested(const QString& path);

 private:
  void Listen();
  void AskHolder(int patience_ms, const QString& open_path) const;
  // What a later start said, once it has said all of it.
  void Heard(const QByteArray& message);

  QString folder_;
  FileHandle lock_;  // flock()ed while this copy is the first
  QLocalServer* server_ = nullptr;
  QString problem_;
};

// The lock on the program folder: whichever copy holds it owns the folder's files, from whatever
// computer, user or runtime folder it runs (two computers on one album folder on a network disk,
// two users on one exported copy). An open-file-description lock (F_OFD_SETLK) on "kadrion.lock"
// in the folder: it dies with the process that holds it, so a copy that crashed never blocks the
// next one, and network file systems pass it to their server. The holder writes its computer and
// process into the file for the copy that finds the folder taken.
class ProgramFolderLock {
 public:
  enum class State {
    kHeld,         // this copy holds the lock
    kTaken,        // another copy holds it: this one must end without writing anything
    kUnavailable,  // no lock can be had here (a read-only folder, a file system without locks)
  };

  explicit ProgramFolderLock(QString folder) : folder_(std::move(folder)) {}
  ProgramFolderLock(const ProgramFolderLock&) = delete;
  ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

  State Claim();
  QString LockPath() const;
  // For kTaken: the holder's computer and process as it wrote them; empty and 0 when unknown.
  QString HolderHost() const { return holder_host_; }
  qint64 HolderPid() const { return holder_pid_; }
  // For kTaken: what the user is told, in Russian.
  QString TakenMessage() const;
  // For kUnavailable: why.
  QString Problem() const { return problem_; }

 private:
  void ReadHolder();

  QString folder_;
  FileHandle lock_;  // holds the lock while open
  QString holder_host_;
  qint64 holder_pid_ = 0;
  QString problem_;
};

}  // namespace kadrion
