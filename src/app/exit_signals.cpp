/*
 * Carries signals out of the handler into the Qt event loop through a socket pair: the handler
 * writes one byte, and a notifier reads it and calls the callback.
 */
#include "app/exit_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "domain/utils/log.h"

namespace vp::app {

namespace {

int gWriteEnd = -1;

// Only async-signal-safe calls here: the number goes down the socket.
void onExitSignal(int signal) {
  // write may change errno, which the interrupted code might be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (gWriteEnd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(gWriteEnd, &number, 1);
  }
  errno = saved;
}

}  // namespace

bool installExitSignals(QObject* parent, std::function<void(int signal)> onSignal) {
  int ends[2];
  // Non-blocking on both ends: a full socket cannot hang the handler, and the read loop ends once
  // it is empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    debugLog("Signals", "no socket for the exit signals; they end the program at once");
    return false;
  }
  gWriteEnd = ends[1];
  auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, parent);
  const int readEnd = ends[0];
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [readEnd, onSignal] {
    unsigned char numbers[16];
    ssize_t n = 0;
    while ((n = ::read(readEnd, numbers, sizeof numbers)) > 0)
      for (ssize_t i = 0; i < n; ++i) onSignal(numbers[i]);
  });
  struct sigaction action {};
  action.sa_handler = onExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  // sigaction stands before ok, so a failure for SIGTERM still lets the other two be tried.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
  return ok;
}

}  // namespace vp::app
