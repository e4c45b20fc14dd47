#pragma once
#include <string>

namespace platform {

// The system's temporary directory ($TMPDIR honoured), always ending in "/".
std::string TempPath();

// The folder of the running executable, ending in "/".
std::string ExecutableDir();

}  // namespace platform
