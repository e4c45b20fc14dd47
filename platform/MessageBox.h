#pragma once
// Message boxes callable from any thread. From a worker the box is shown by the main thread while
// the worker blocks until it is answered; the box is not modal, so the main window stays live and
// usable beside it. A box asked for on the main thread is modal and returns when answered.
//
// Headless runs: with LUMBRA_MSGBOX_LOG=FILE no box is shown; each box appends the line
// "caption<TAB>text" (newlines of the text written as \n) to FILE and is answered with its default
// button, or with the one named by LUMBRA_MSGBOX_ANSWER (ok, cancel, yes, no).
#include <functional>
#include <string>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
// The answers carry the Windows dialog-result numbers the callers compare against.
enum Answer { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

struct MessageBoxRequest {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  Buttons buttons = Buttons::OkCancel;
  bool waits = true;  // false: a notice, which the caller does not wait on
};

int ShowMessageBox(const std::string& text, const std::string& caption,
                   Buttons buttons = Buttons::OkCancel);

// A box with OK alone that the caller does not wait for: it is shown beside the windows, not
// modal, and the call returns at once. For what comes from outside a long step of the main thread
// (a play run), which a modal box would hold until answered. From any thread.
void ShowNotice(const std::string& text, const std::string& caption);

// Tests: every box goes to the handler (on the calling thread) instead of the screen or the log.
// An empty handler restores the normal behaviour.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

int DefaultAnswer(Buttons buttons);

}  // namespace platform
