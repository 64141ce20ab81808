#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace kadrion {

// SIGTERM (a logout, `kill`, a system shutting down) and SIGINT (Ctrl+C in the terminal) ask the
// program to close as its close button does, so that the captions are stored and the window's
// place is written. The handler only writes a byte to a pipe; the request is told on the
// interface thread. While one object of this class lives, it owns the two signals; a second
// signal of either kind ends the program at once, as without a handler, for a close that hangs.
class CloseSignals : public QObject {
  Q_OBJECT

 public:
  explicit CloseSignals(QObject* parent = nullptr);
  ~CloseSignals() override;

  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

 signals:
  void CloseRequested();

 private:
  void Read();

  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
};

}  // namespace kadrion
