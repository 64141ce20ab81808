#include "app/close_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>

namespace kadrion {
namespace {

// The signal handler can reach no object: the pipe's writing end is the one thing it needs, and
// signals belong to the whole process anyway.
std::atomic<int> close_pipe{-1};

void OnCloseSignal(int signal_number) {
  const int fd = close_pipe.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  // The next signal of this kind ends the program as if it had no handler.
  std::signal(signal_number, SIG_DFL);
}

}  // namespace

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
  close_pipe.store(fds_[1]);
  notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseSignals::Read);
  struct sigaction action {};
  action.sa_handler = &OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previous_term_);
  ::sigaction(SIGINT, &action, &previous_int_);
}

CloseSignals::~CloseSignals() {
  if (fds_[0] < 0) return;
  ::sigaction(SIGTERM, &previous_term_, nullptr);
  ::sigaction(SIGINT, &previous_int_, nullptr);
  close_pipe.store(-1);
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void CloseSignals::Read() {
  char bytes[64];
  bool requested = false;
  while (::read(fds_[0], bytes, sizeof bytes) > 0) requested = true;
  if (requested) emit CloseRequested();
}

}  // namespace kadrion
