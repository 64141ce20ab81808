#pragma once

#include <QObject>
#include <QString>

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
  int lock_fd_ = -1;
  QLocalServer* server_ = nullptr;
  QString problem_;
};

}  // namespace kadrion
