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

enum class Buttons { Ok, OkCancel, YesNo };
// The answers carry the Windows dialog-result numbers the callers compare against.
enum Answer { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

struct MessageBoxRequest {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  Buttons buttons = Buttons::OkCancel;
};

int ShowMessageBox(const std::string& text, const std::string& caption,
                   Buttons buttons = Buttons::OkCancel);

// Tests: every box goes to the handler (on the calling thread) instead of the screen or the log.
// An empty handler restores the normal behaviour.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

int DefaultAnswer(Buttons buttons);

}  // namespace platform
