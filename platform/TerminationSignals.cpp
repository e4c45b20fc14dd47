#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the loop. A full pipe drops a signal, which is harmless: the
// loop has that many still to read.
int signalPipe[2] = {-1, -1};

void WriteToPipe(int signalNumber) {
  const int savedErrno = errno;  // the interrupted code may be about to read it
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  (void)!write(signalPipe[1], &number, 1);
  errno = savedErrno;
}

bool SetHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the code in them need not know about the signal.
  action.sa_flags = SA_RESTART;
  return sigaction(signalNumber, &action, nullptr) == 0;
}

sigset_t WatchedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kWatchedSignals) sigaddset(&set, signalNumber);
  return set;
}

void RestoreDefaults() {
  for (int signalNumber : kWatchedSignals) SetHandler(signalNumber, SIG_DFL);
}

void ClosePipe() {
  for (int& end : signalPipe) {
    if (end >= 0) close(end);
    end = -1;
  }
}

}  // namespace

void TerminationSignals::HoldUntilWatched() {
  const sigset_t set = WatchedSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (signalPipe[0] >= 0) return;  // another object watches already
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (int signalNumber : kWatchedSignals) {
    if (!SetHandler(signalNumber, WriteToPipe)) {
      RestoreDefaults();
      ClosePipe();
      return;
    }
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::TakeSignals);
  const sigset_t set = WatchedSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  RestoreDefaults();
  delete notifier_;
  ClosePipe();
}

void TerminationSignals::TakeSignals() {
  unsigned char numbers[16];
  ssize_t got;
  while ((got = read(signalPipe[0], numbers, sizeof numbers)) > 0)
    for (ssize_t i = 0; i < got; ++i) emit Requested(numbers[i]);
}

}  // namespace platform
