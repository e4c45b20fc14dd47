#pragma once
#include <cstddef>
#include <functional>

namespace platform {

// Starts fn on a new detached thread whose stack is at least stackBytes (and never below the
// smallest stack that the C library and the sanitizers can live in). False when the thread could
// not be started; fn is then not run.
bool StartThread(std::function<void()> fn, std::size_t stackBytes);

}  // namespace platform
