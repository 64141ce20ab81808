#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kadrion {

// One running copy per user. The first copy listens on a local socket; a later start connects
// to it, asks it to bring its main window forward, and exits without touching any file.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket name for the current user.
  static QString DefaultName();

  // True when another copy answered (and was asked to come forward): this one must exit.
  bool AskRunningCopy();

  // Starts answering later copies; removes a socket left behind by a copy that crashed.
  bool Listen();

 signals:
  void RestoreRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kadrion
