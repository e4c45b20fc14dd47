#pragma once
// The signals that ask a program to end (kill, logout, shutdown, Ctrl+C in a terminal), taken
// into the event loop: the handler only writes the signal's number into a pipe, which the loop
// watches, so whatever the program does in answer runs on the main thread between two events,
// not inside the interrupted code.
#include <QObject>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Keeps the signals waiting until an object watches them, so that one sent while the program
  // starts is answered once it can be, instead of ending it halfway. Call it on the main thread
  // before any other thread starts: threads keep the signals held for good, so they always reach
  // the main thread.
  static void HoldUntilWatched();

  // SIGTERM, SIGINT and SIGHUP from now on reach Requested instead of ending the process, those
  // held included. One object at a time, made on the main thread; destroying it gives the
  // signals their default action back.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // False when the pipe or the handlers could not be set up: the signals then end the process.
  bool Watching() const { return notifier_ != nullptr; }

 signals:
  // Once for every signal received, with its number.
  void Requested(int signalNumber);

 private:
  void TakeSignals();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
