#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex handlerMutex;
MessageBoxHandler testHandler;

int AnswerNamed(const char* name, Buttons buttons) {
  const std::string answer = name ? name : "";
  if (answer == "ok") return AnswerOk;
  if (answer == "cancel") return AnswerCancel;
  if (answer == "yes") return AnswerYes;
  if (answer == "no") return AnswerNo;
  return DefaultAnswer(buttons);
}

std::string EscapedNewlines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Headless runs write the box to a log instead of the screen.
int LogMessageBox(const char* logPath, const MessageBoxRequest& request) {
  static std::mutex logMutex;
  std::lock_guard lock(logMutex);
  QFile log(QString::fromLocal8Bit(logPath));
  if (log.open(QIODevice::Append | QIODevice::WriteOnly)) {
    const std::string line = request.caption + "\t" + EscapedNewlines(request.text) + "\n";
    log.write(line.data(), static_cast<qint64>(line.size()));
  }
  return AnswerNamed(std::getenv("LUMBRA_MSGBOX_ANSWER"), request.buttons);
}

void SetUpBox(QMessageBox& box, const MessageBoxRequest& request) {
  const bool yesNo = request.buttons == Buttons::YesNo || request.buttons == Buttons::YesNoCancel;
  box.setIcon(yesNo ? QMessageBox::Question : QMessageBox::Warning);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  switch (request.buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

// What the box's result (the button that closed it) means to the caller.
int AnswerFor(int result) {
  switch (result) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
  }
}

int ShowOnThisThread(const MessageBoxRequest& request) {
  QMessageBox box;
  SetUpBox(box, request);
  return AnswerFor(box.exec());
}

// A worker's box blocks nothing but the worker: the main window stays usable (Stop and Off must
// reach a tape read that is waiting for an answer), and the main thread goes back to its own
// event loop at once. The answer is handed over when the box is closed; a box destroyed before
// that (the program ending) breaks the promise, which the worker reads as Cancel.
// The window a worker's box stays in front of: the one the user works in, else the first one shown.
QWidget* OwnerWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && qobject_cast<QMainWindow*>(window)) return window;
  return nullptr;
}

// answer: null for a notice, which nobody waits on.
void ShowWithoutBlocking(const MessageBoxRequest& request, std::shared_ptr<std::promise<int>> answer) {
  // Without an owner, a click into the main window would put the box behind it, and the worker
  // would wait for an answer the user cannot see.
  auto* box = new QMessageBox(OwnerWindow());
  SetUpBox(*box, request);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  if (answer)
    QObject::connect(
        box, &QMessageBox::finished, box,
        [answer](int result) { answer->set_value(AnswerFor(result)); }, Qt::SingleShotConnection);
  box->show();
  box->raise();
  box->activateWindow();
}

// Qt's event queue hands the job over with locks the thread sanitizer cannot see, so the worker
// posts it under a lock of ours that the main thread takes before touching the job.
void PostToMainThread(QCoreApplication* app, const MessageBoxRequest& request,
                      std::shared_ptr<std::promise<int>> answer) {
  static std::mutex handOver;
  std::lock_guard posting(handOver);
  QMetaObject::invokeMethod(
      app,
      [request, answer] {
        { std::lock_guard taking(handOver); }
        ShowWithoutBlocking(request, answer);
      },
      Qt::QueuedConnection);
}

void ShowNoticeOnMainThread(const MessageBoxRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread())
    ShowWithoutBlocking(request, nullptr);
  else
    PostToMainThread(app, request, nullptr);
}

// From a worker, the answer comes back through a future.
int ShowOnMainThread(const MessageBoxRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return DefaultAnswer(request.buttons);
  if (QThread::currentThread() == app->thread()) return ShowOnThisThread(request);
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> answered = answer->get_future();
  PostToMainThread(app, request, answer);
  try {
    return answered.get();
  } catch (const std::future_error&) {  // the program ended before the box was answered
    return AnswerCancel;
  }
}

}  // namespace

int DefaultAnswer(Buttons buttons) {
  return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? AnswerYes : AnswerOk;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(handlerMutex);
  testHandler = std::move(handler);
}

namespace {

MessageBoxHandler CurrentHandler() {
  std::lock_guard lock(handlerMutex);
  return testHandler;
}

const char* LogPath() {
  const char* logPath = std::getenv("LUMBRA_MSGBOX_LOG");
  return logPath && *logPath ? logPath : nullptr;
}

}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, Buttons buttons) {
  const MessageBoxRequest request{text, caption, buttons};
  if (const MessageBoxHandler handler = CurrentHandler()) return handler(request);
  if (const char* logPath = LogPath()) return LogMessageBox(logPath, request);
  return ShowOnMainThread(request);
}

void ShowNotice(const std::string& text, const std::string& caption) {
  const MessageBoxRequest request{text, caption, Buttons::Ok, false};
  if (const MessageBoxHandler handler = CurrentHandler()) {
    handler(request);
    return;
  }
  if (const char* logPath = LogPath()) {
    LogMessageBox(logPath, request);
    return;
  }
  ShowNoticeOnMainThread(request);
}

}  // namespace platform
