#pragma once
#include <string>

namespace platform {

// The system's temporary directory ($TMPDIR honoured), always ending in "/".
std::string TempPath();

// path made absolute against the current folder (unchanged when it already is; "" stays ""):
// a relative path would name another file once something changes the current folder.
std::string AbsolutePath(const std::string& path);

// The folder of the running executable, ending in "/".
std::string ExecutableDir();

}  // namespace platform
