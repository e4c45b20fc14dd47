#pragma once
// Reading whole small files with a size limit, and replacing files atomically, in the words the
// deck and the tool use; the work is done by the Qt-free layer of platform/Posix.h, so the
// libraries need nothing but the C++ runtime.
#include <cstddef>
#include <string>
#include <string_view>

namespace arvidsim {

enum class ReadResult { Ok, Missing, TooLarge, Failed };

// Reads a regular file of at most maxBytes into *out.
ReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out);

// Writes bytes beside path, syncs them, then renames over it, so readers see the old or the new
// file whole, also after a crash.
bool ReplaceFile(const std::string& path, std::string_view bytes);

// Appends one line to a file, creating it.
void AppendLine(const std::string& path, std::string_view line);

// "dir" with a "/" at its end.
std::string WithSlash(std::string dir);

}  // namespace arvidsim
